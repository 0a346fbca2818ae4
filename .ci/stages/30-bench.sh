#!/usr/bin/env bash
# Builds (does not run) the benchmark, so it keeps compiling. Running it needs
# the corpus and a quiet machine: see the README's Performance section.
set -euo pipefail

packages=(libbenchmark-dev libicu-dev libutfcpp-dev libboost1.74-dev libboost-nowide-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

rm -rf build-bench-ci
cmake -S . -B build-bench-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVE_BUILD_BENCH=ON \
  -DKESTROVE_BUILD_TESTS=OFF -DKESTROVE_BUILD_EXAMPLES=OFF \
  -DKESTROVE_WARNINGS_AS_ERRORS=ON -Werror=dev >/dev/null
cmake --build build-bench-ci --target kestrove_bench
