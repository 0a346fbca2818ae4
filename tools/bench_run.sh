#!/usr/bin/env bash
# Builds and runs the benchmark, then rewrites the README's Performance tables
# and docs/perf.svg from that one run. Takes about 15 minutes; run it on a
# quiet machine.
#
#   tools/bench_run.sh [CORPUS_DIR] [extra benchmark flags]
#
# CORPUS_DIR defaults to ../shared/corpus. The run is pinned to one CPU
# (KESTROVE_BENCH_CPU, default 2) when taskset is there.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-../shared/corpus}
shift || true

# A build-bench left by another generator is made again.
cmake --preset bench >/dev/null 2>&1 || { rm -rf build-bench && cmake --preset bench >/dev/null; }
cmake --build --preset bench

pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "${KESTROVE_BENCH_CPU:-2}")
fi
"${pin[@]}" build-bench/bench/kestrove_bench --corpus="$corpus" \
  --benchmark_min_time=0.05 --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out=build-bench/bench.json --benchmark_out_format=json "$@"
mkdir -p docs
python3 tools/bench_report.py build-bench/bench.json --readme README.md --svg docs/perf.svg
