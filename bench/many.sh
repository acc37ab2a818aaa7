#!/usr/bin/env bash
# Many files through the scheduler against peers: 200 PDFs of 1 MiB and 2,000 files of 20 KiB
# (ZORV_BENCH_BIG_COUNT, ZORV_BENCH_SMALL_COUNT) served by an nginx of its own on a free port of
# 127.0.0.1 with keep-alive; method 2 at six threads against "aria2c -j6 -x1 -s1" on both sets,
# method 1 against "wget -i" on the 1 MiB set.
#   bench/many.sh            (after ./dev build; ZORV_BUILD_DIR names another build folder)
# ZORV_BENCH_OUT names the folder the copies go to (default: a temporary folder).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/nginx.sh
. "$here/bench/lib/nginx.sh"
build="${ZORV_BUILD_DIR:-$here/build}"
bench="$build/bench/zorv-bench-many"
big_count="${ZORV_BENCH_BIG_COUNT:-200}"
small_count="${ZORV_BENCH_SMALL_COUNT:-2000}"
rounds="${ZORV_BENCH_ROUNDS:-2}"

[ -x "$bench" ] || { echo "many.sh: build first ($bench is missing)" >&2; exit 1; }
for tool in nginx aria2c wget; do
  command -v "$tool" >/dev/null || { echo "many.sh: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/zorv-bench.XXXXXX")"
out=""
cleanup() {
  bench_stop_nginx
  [ -n "$out" ] && rm -rf "$out"
  rm -rf "$work"
}
trap cleanup EXIT

# A document: the PDF header, random bytes, the end-of-file marker.
make_pdf() { # path bytes
  { printf '%%PDF-1.4\n'; head -c "$(($2 - 16))" /dev/urandom; printf '\n%%%%EOF\n'; } > "$1"
}

mkdir -p "$work/www/big" "$work/www/small"
echo "preparing $big_count PDFs of 1 MiB and $small_count of 20 KiB ..."
for i in $(seq 1 "$big_count"); do make_pdf "$work/www/big/a$i.pdf" 1048576; done
for i in $(seq 1 "$small_count"); do make_pdf "$work/www/small/s$i.pdf" 20480; done
cat "$work"/www/big/*.pdf "$work"/www/small/*.pdf > /dev/null # into the page cache

bench_start_nginx "$work" 2
echo "nginx (PID $nginx_pid) on 127.0.0.1:$nginx_port; $rounds rounds"
base="http://127.0.0.1:$nginx_port"
for i in $(seq 1 "$big_count"); do echo "$base/big/a$i.pdf"; done > "$work/big.urls"
for i in $(seq 1 "$small_count"); do echo "$base/small/s$i.pdf"; done > "$work/small.urls"

out="${ZORV_BENCH_OUT:-$work/out}"
out="$(mkdir -p "$out" && mktemp -d "$out/zorv-bench-out.XXXXXX")"

echo
echo "== $big_count x 1 MiB, method 2 at six threads against aria2c -j6 -x1 -s1"
"$bench" --method 2 --threads 6 --urls "$work/big.urls" --folder "$out" --rounds "$rounds" --goal 1.2
echo
echo "== $small_count x 20 KiB, method 2 at six threads against aria2c -j6 -x1 -s1"
"$bench" --method 2 --threads 6 --urls "$work/small.urls" --folder "$out" --rounds "$rounds" --goal 1.5
echo
echo "== $big_count x 1 MiB, method 1 against wget -i"
"$bench" --method 1 --urls "$work/big.urls" --folder "$out" --rounds "$rounds" --goal 1.5
