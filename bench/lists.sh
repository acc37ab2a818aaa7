#!/usr/bin/env bash
# Long lists in the program's windows under a real X server: a page of 5,000 titles added and
# 10,000 entries analysed and handed over (ZORV_BENCH_TITLES, ZORV_BENCH_ENTRIES), once without
# and once with the accessibility bus and a screen reader's load on it. Starts and stops its
# own Xvfb, session bus and accessibility bus.
#   bench/lists.sh            (after ./dev build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZORV_BUILD_DIR:-$here/build}"
bench="$build/bench/zorv-bench-lists"
titles="${ZORV_BENCH_TITLES:-5000}"
entries="${ZORV_BENCH_ENTRIES:-10000}"
launcher=/usr/libexec/at-spi-bus-launcher

[ -x "$bench" ] || { echo "lists.sh: build first ($bench is missing)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "lists.sh: Xvfb is not installed (xvfb)" >&2; exit 1; }

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "lists.sh: no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

run() { DISPLAY="$display" "$bench" --titles "$titles" --entries "$entries" "$@" 2>/dev/null; }

echo "== without the accessibility bus (X server $display)"
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS QT_ACCESSIBILITY=0 \
  DISPLAY="$display" "$bench" --titles "$titles" --entries "$entries" 2>/dev/null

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
