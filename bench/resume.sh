#!/usr/bin/env bash
# A file of 1 GiB (ZORV_BENCH_BYTES) from an nginx of its own, downloaded through the scheduler,
# stopped at about 90 % and downloaded again, with each method; nginx's access log counts the
# bytes it sent for the second request. Goal: at most 15 % of the file the second time.
#   bench/resume.sh            (after ./dev build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/nginx.sh
. "$here/bench/lib/nginx.sh"
build="${ZORV_BUILD_DIR:-$here/build}"
bench="$build/bench/zorv-bench-resume"
bytes="${ZORV_BENCH_BYTES:-1073741824}"

[ -x "$bench" ] || { echo "resume.sh: build first ($bench is missing)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "resume.sh: nginx is not installed (nginx-light)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/zorv-bench.XXXXXX")"
trap 'bench_stop_nginx; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/out"
echo "preparing a file of $bytes bytes ..."
head -c "$bytes" /dev/urandom > "$work/www/big.bin"
BENCH_NGINX_LOG=1 bench_start_nginx "$work" 1
echo "nginx (PID $nginx_pid) on 127.0.0.1:$nginx_port"

for method in 1 2; do
  : > "$work/logs/access.log"
  echo
  echo "== method $method"
  "$bench" --method "$method" --url "http://127.0.0.1:$nginx_port/big.bin" --folder "$work/out"
  sleep 0.5 # nginx writes its log line when the request ends
  awk -v size="$bytes" '{ sent[NR] = $NF; status[NR] = $(NF-1) } END {
    for (i = 1; i <= NR; i++) printf "  request %d: status %s, %d bytes sent\n", i, status[i], sent[i]
    share = NR > 1 ? sent[NR] / size * 100 : 100
    printf "  the second transfer took %.1f %% of the file (goal <= 15 %%): %s\n", share,
      share <= 15 ? "met" : "MISSED" }' "$work/logs/access.log"
done
