#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree the way a desktop
# sees it: the menu entry and the metainfo pass their validators and name each other, the icon
# is there in every size, and the installed program starts with nobody at the screen, ends,
# and writes nothing into the installed tree (its files go to the user's folders).
#   check_installed_tree.sh CMAKE BUILD_DIR APP_ID ICON_SIZE...
set -euo pipefail

cmake_command="$1" build="$2" id="$3"
shift 3
sizes=("$@")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./dev installs it)"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
"$cmake_command" --install "$build" --prefix "$prefix" >"$work/install.log" \
  || { cat "$work/install.log" >&2; fail "cmake --install"; }

for program in zorv zorv-sample-site; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

desktop="$prefix/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no desktop entry $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Icon)" = "$id" ] || fail "the desktop entry's icon is not $id"
[ -n "$(entry 'Name\[zh_CN\]')" ] && [ -n "$(entry Name)" ] \
  || fail "the desktop entry needs a Chinese name and an English one"
exec_program="$(entry Exec | cut -d' ' -f1)"
[ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry runs $exec_program, not installed"
case "$(entry Categories)" in
  *Network\;*FileTransfer\;*) ;;
  *) fail "the desktop entry is not in Network;FileTransfer;" ;;
esac

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $id.desktop"

icons="$prefix/share/icons/hicolor"
[ -s "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in "${sizes[@]}"; do
  png="$icons/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "no ${size} px icon"
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done

# The installed program, started as from the menu, in a home of its own.
home="$work/home"
mkdir -p "$home"
mkdir -m 700 "$work/runtime"
touch "$work/before-start"
status=0
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  timeout 120 "$prefix/bin/$exec_program" --quit-when-shown >"$work/run.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/run.log" >&2
  fail "the installed program ended with $status"
fi
written="$(find "$prefix" -newer "$work/before-start")"
[ -z "$written" ] || fail "the program wrote into the installed tree: $written"
[ -d "$home/.local/share/Qelvo/QelvoZORV" ] || fail "the program made no per-user data folder"
echo "installed tree in order: $prefix"
