#!/usr/bin/env bash
# The download list kept in its database: 10,000 rows added (ZORV_BENCH_ADD) to an empty saved
# list and to one of 100,000 rows (ZORV_BENCH_ROWS), and opening the download session and the
# download window with 100,000 saved rows. Goals: under 0.5 s of writes for the added rows,
# under 1 s to open. Everything in a temporary folder; no server.
#   bench/liststore.sh            (after ./dev build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZORV_BUILD_DIR:-$here/build}"
bench="$build/bench/zorv-bench-liststore"

[ -x "$bench" ] || { echo "liststore.sh: build first ($bench is missing)" >&2; exit 1; }
exec "$bench" --rows "${ZORV_BENCH_ROWS:-100000}" --add "${ZORV_BENCH_ADD:-10000}" \
  --rounds "${ZORV_BENCH_ROUNDS:-3}"
