#!/usr/bin/env bash
# Builds and runs the benchmark, then rewrites the tables of
# docs/performance.md, their summary in the README and docs/perf.svg from that
# one run. Takes about 15 minutes; run it on a quiet machine.
#
#   tools/bench_run.sh [CORPUS_DIR] [extra benchmark flags]
#   tools/bench_run.sh --missing-packages   (lists what is not installed)
#
# CORPUS_DIR, a folder of UTF-8 text files, defaults to ../shared/corpus. The
# run is pinned to one CPU (KESTROVE_BENCH_CPU, default 2) when taskset is there.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Debian packages of the peers and of Google Benchmark.
packages=(cmake ninja-build g++ python3 libbenchmark-dev libicu-dev libutfcpp-dev libboost1.74-dev
  libboost-nowide-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${1:-} == --missing-packages ]]; then
  ((${#missing[@]} == 0)) || printf '%s\n' "${missing[@]}"
  exit 0
fi
if ((${#missing[@]})); then
  echo "tools/bench_run.sh needs these Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

corpus=${1:-../shared/corpus}
shift || true
[[ -d $corpus ]] || {
  echo "tools/bench_run.sh: no corpus folder $corpus (give one: tools/bench_run.sh DIR)" >&2
  exit 1
}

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
python3 tools/bench_report.py build-bench/bench.json --tables docs/performance.md \
  --summary README.md --svg docs/perf.svg
