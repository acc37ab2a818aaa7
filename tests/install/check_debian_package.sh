#!/usr/bin/env bash
# Makes the Debian package from the build, as ./dev package does but into a temporary folder,
# and checks what apt-get would see: its name, section and maintainer, library dependencies
# found by dpkg-shlibdeps (the web engine among them) plus the platform plugins, and the
# installed tree under /usr with nothing elsewhere.
#   check_debian_package.sh CPACK BUILD_DIR APP_ID
set -euo pipefail

cpack_command="$1" build="$2" id="$3"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build" && "$cpack_command" --config CPackConfig.cmake -B "$work") >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package"
deb="${debs[0]}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qelvozorv ] || fail "package name $(field Package)"
[ "$(field Section)" = net ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
depends="$(field Depends)"
for needed in libqt6webenginewidgets6 libqt6widgets6 libqt6network6 libc6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
for path in ./usr/bin/zorv ./usr/bin/zorv-sample-site \
  "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
  "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "./usr/share/icons/hicolor/48x48/apps/$id.png"; do
  grep -qxF "$path" "$work/files" || fail "the package lacks $path"
done
outside="$(grep -v '^\./usr/' "$work/files" | grep -vx '\./' || true)"
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
echo "package in order: $(basename "$deb")"
