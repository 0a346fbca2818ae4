#!/usr/bin/env bash
# Builds (does not run) the benchmark and the timing program, so that they
# keep compiling. Running them needs the corpus and a quiet machine: see
# docs/performance.md.
set -euo pipefail

# What tools/bench_run.sh would ask a user to install.
mapfile -t missing < <(tools/bench_run.sh --missing-packages)
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

rm -rf build-bench-ci
cmake -S . -B build-bench-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVE_BUILD_BENCH=ON \
  -DKESTROVE_BUILD_TIMING=ON \
  -DKESTROVE_BUILD_TESTS=OFF -DKESTROVE_BUILD_EXAMPLES=OFF \
  -DKESTROVE_WARNINGS_AS_ERRORS=ON -Werror=dev >/dev/null
cmake --build build-bench-ci --target kestrove_bench kestrove_timing
