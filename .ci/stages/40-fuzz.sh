#!/usr/bin/env bash
# Each libFuzzer target (ASan+UBSan) for a bounded time, starting from the
# seed corpus in fuzz/corpus. A finding fails the stage; its input is saved
# under build-fuzz/artifacts and printed here in hex and base64.
set -euo pipefail

seconds=${KESTROVE_FUZZ_SECONDS:-50}
out=build-fuzz
flags='-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all'
rm -rf "$out"
cmake -S . -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_SHARED_LIBS=OFF -DKESTROVE_BUILD_FUZZERS=ON -DKESTROVE_BUILD_EXAMPLES=OFF \
  -DKESTROVE_WARNINGS_AS_ERRORS=ON -DCMAKE_CXX_FLAGS="$flags" -Werror=dev >/dev/null

targets=(bytes_to_text text_to_bytes database_strings)
cmake --build "$out" --target "${targets[@]/#/kestrove_fuzz_}"

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$out/artifacts"
run() {
  local name=$1 corpus=$out/corpus/$1
  mkdir -p "$corpus"
  # The seeds are read, never written: new inputs go to the work corpus.
  { time "$out/fuzz/kestrove_fuzz_$name" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" \
      "$corpus" "fuzz/corpus/$name" >"$out/$name.log" 2>&1; } 2>"$out/$name.time"
}

# At most one target per core, so each gets its time in CPU.
pids=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run "$name" &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log")
  cpu=$(awk '/^(user|sys)/ { split($2, t, /[ms]/); s += t[1] * 60 + t[2] } END { printf "%.0f", s }' \
    "$out/$name.time")
  printf '%-18s %s: %s runs, %s s CPU\n' "$name" "$status" "${runs:-?}" "$cpu"
  if [ "$status" = FAILED ]; then
    tail -n 40 "$out/$name.log"
  fi
done
shopt -s nullglob
for artifact in "$out"/artifacts/*; do
  echo "--- saved input $artifact"
  od -A x -t x1 "$artifact" | head -n 64
  echo "base64: $(base64 -w0 "$artifact")"
done
exit "$failed"
