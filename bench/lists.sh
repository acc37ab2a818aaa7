#!/usr/bin/env bash
# Long lists in the program's windows under a real X server: a page of 5,000 titles added and
# 10,000 entries analysed and handed over (ZORV_BENCH_TITLES, ZORV_BENCH_ENTRIES), once without
# and once with the accessibility bus and a screen reader's load on it; in the first run also
# 200 PDFs of 1 MiB (ZORV_BENCH_FILES) from an nginx of its own through the download window,
# against "aria2c -j6 -x1 -s1". Starts and stops its own Xvfb, nginx, session bus and
# accessibility bus.
#   bench/lists.sh            (after ./dev build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/nginx.sh
. "$here/bench/lib/nginx.sh"
build="${ZORV_BUILD_DIR:-$here/build}"
bench="$build/bench/zorv-bench-lists"
titles="${ZORV_BENCH_TITLES:-5000}"
entries="${ZORV_BENCH_ENTRIES:-10000}"
files="${ZORV_BENCH_FILES:-200}"
launcher=/usr/libexec/at-spi-bus-launcher

[ -x "$bench" ] || { echo "lists.sh: build first ($bench is missing)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "lists.sh: Xvfb is not installed (xvfb)" >&2; exit 1; }

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "lists.sh: no free display" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/zorv-bench.XXXXXX")"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  bench_stop_nginx
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

download=()
if [ "$files" -gt 0 ] && command -v nginx >/dev/null && command -v aria2c >/dev/null; then
  mkdir -p "$work/www" "$work/aria2"
  for i in $(seq 1 "$files"); do
    { printf '%%PDF-1.4\n'; head -c 1048560 /dev/urandom; printf '\n%%%%EOF\n'; } > "$work/www/a$i.pdf"
  done
  cat "$work"/www/*.pdf > /dev/null
  bench_start_nginx "$work" 2
  for i in $(seq 1 "$files"); do echo "http://127.0.0.1:$nginx_port/a$i.pdf"; done > "$work/urls"
  download=(--download-urls "$work/urls")
fi

echo "== without the accessibility bus (X server $display)"
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS QT_ACCESSIBILITY=0 \
  DISPLAY="$display" "$bench" --titles "$titles" --entries "$entries" "${download[@]}" \
  2>"$work/first.err" | tee "$work/first.out" | grep -v '^window-seconds'
if [ "${#download[@]}" -gt 0 ]; then
  start=$(date +%s.%N)
  aria2c -q -j6 -x1 -s1 --allow-overwrite=true -d "$work/aria2" -i "$work/urls"
  end=$(date +%s.%N)
  window=$(sed -n 's/^window-seconds //p' "$work/first.out")
  awk -v w="$window" -v a="$(echo "$end - $start" | bc)" 'BEGIN {
    printf "  aria2c -j6 -x1 -s1, the same files: %.3f s; ratio window / aria2c %.2f (goal <= 1.5)\n", a, w / a }'
fi

echo
if [ ! -x "$launcher" ] || ! command -v dbus-run-session >/dev/null; then
  echo "== with the accessibility bus: skipped (at-spi2-core and dbus are needed)"
  exit 0
fi
reader=""
if /usr/bin/python3 -c "import pyatspi" 2>/dev/null; then
  reader="$here/bench/lists/reader.py"
  echo "== with the accessibility bus and a screen reader's queries (bench/lists/reader.py)"
else
  echo "== with the accessibility bus (python3-pyatspi is missing: no screen reader's queries)"
fi
# A session bus of its own; in it the accessibility bus, the reader, then the program with
# accessibility on as when a screen reader runs. The session ends with the bench.
dbus-run-session -- bash -c '
  "$1" --launch-immediately >/dev/null 2>&1 &
  launcher_pid=$!
  sleep 1
  reader_pid=""
  if [ -n "$2" ]; then DISPLAY="$3" /usr/bin/python3 "$2" >/dev/null 2>&1 & reader_pid=$!; sleep 1; fi
  DISPLAY="$3" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$4" --titles "$5" --entries "$6" \
    --add-goal 3 2>/dev/null
  status=$?
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null
  kill "$launcher_pid" 2>/dev/null
  exit $status
' lists "$launcher" "$reader" "$display" "$bench" "$titles" "$entries"
