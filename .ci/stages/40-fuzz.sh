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
run() { # name seconds
  local name=$1 corpus=$out/corpus/$1
  mkdir -p "$corpus"
  # The seeds are read, never written: new inputs go to the work corpus,
  # where a later turn of the same target goes on from them.
  { time "$out/fuzz/kestrove_fuzz_$name" -max_total_time="$2" -timeout=10 \
      -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" \
      "$corpus" "fuzz/corpus/$name" >>"$out/$name.log" 2>&1; } 2>>"$out/$name.time" ||
    touch "$out/$name.failed"
}

# Each target gets its time in CPU, one target a core. Where there are fewer
# cores than targets, each runs in turns of a part of its time, round robin,
# so that every core is busy to the end and no target runs twice at once.
cores=$(nproc)
turns=1
if [ "$cores" -lt "${#targets[@]}" ]; then
  a=$cores b=${#targets[@]}
  while [ "$b" -ne 0 ]; do read -r a b <<<"$b $((a % b))"; done
  turns=$((cores / a))
fi
slice=$(((seconds + turns - 1) / turns))
((turns == 1)) || echo "${#targets[@]} targets on $cores cores: each fuzzes in $turns turns of $slice s"
for ((turn = 0; turn < turns; turn++)); do
  for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
    run "$name" "$slice" &
  done
done
wait
failed=0
for name in "${targets[@]}"; do
  status=ok
  if [ -e "$out/$name.failed" ]; then
    status=FAILED
    failed=1
  fi
  runs=$(awk '/^stat::number_of_executed_units:/ { s += $2 } END { print s }' "$out/$name.log")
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
