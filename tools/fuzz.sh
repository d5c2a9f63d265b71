#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and fuzzes them side
# by side, each for the given number of seconds (default 60). A crash, leak,
# hang or disagreement is written to tests/fuzz/corpus/<target>/ to be kept
# as a regression case, and makes the script fail.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build/fuzz
# One target per tests/fuzz/fuzz_<name>.cpp, as the build makes them.
targets=()
for source in tests/fuzz/fuzz_*.cpp; do
  name=${source##*/}
  targets+=("${name%.cpp}")
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DZORVEK_FUZZ=ON -DZORVEK_WERROR=ON || exit 1
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}" || exit 1

max_len() {
  case $1 in
    fuzz_format_single) echo 4 ;;
    fuzz_parse_number) echo 300 ;;
    *) echo 400 ;;
  esac
}

# One process a target, each on a core of its own; their reports follow in
# order once all are done.
declare -A fuzzing=()
for target in "${targets[@]}"; do
  kept=tests/fuzz/corpus/$target
  # New coverage inputs go to a scratch corpus; only findings are kept.
  scratch=$build/corpus/$target
  mkdir -p "$scratch"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="$kept/" "$scratch" "$kept" >"$build/$target.log" 2>&1 &
  fuzzing[$target]=$!
done
failed=()
for target in "${targets[@]}"; do
  wait "${fuzzing[$target]}" || failed+=("$target")
  echo "== fuzzing $target for ${seconds}s"
  cat "$build/$target.log"
done

if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]} (inputs kept in tests/fuzz/corpus/)" >&2
  exit 1
fi
echo "fuzzing found nothing"
