#!/usr/bin/env bash
# Builds and runs every test: a normal build; the end-to-end journeys (label e2e) on Xvfb; AddressSanitizer +
# UndefinedBehaviorSanitizer with leak checks; ThreadSanitizer over the test programs labelled "threads"; every
# libFuzzer target for a bounded time.
# One function per step (step_NAME), run in the order main() lists; each step's duration is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${LUMIDESK_JOBS:-$(nproc)}  # cores to use; a shared machine may ask for fewer
fuzz_seconds=${LUMIDESK_FUZZ_SECONDS:-30}
timings=()
declare -A closing=()

# Runs ctest in DIR with the given arguments; keeps its closing lines for the end of the script.
run_ctest() { # label, dir, ctest args...
  local label=$1 dir=$2 rc=0
  shift 2
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$dir/ctest-$label.log" || rc=$?
  closing[$label]=$(sed -n '/^[0-9]*% tests passed/,$p' "$dir/ctest-$label.log")
  return $rc
}

# The unit tests: every test not labelled e2e, all cores, under the offscreen Qt platform.
run_unit_tests() { # label, dir, ctest args...
  local label=$1 dir=$2
  shift 2
  QT_QPA_PLATFORM=offscreen run_ctest "$label" "$dir" -j "$jobs" --timeout 600 -LE e2e "$@"
}

# Sanitizer reports go to files, so that those of the programs the tests start are seen too; any file
# fails the step.
check_sanitizer_logs() { # dir
  local f found=0
  for f in "$1"/report.*; do
    [ -e "$f" ] || continue
    echo "---- $f"
    cat "$f"
    found=1
  done
  [ $found = 0 ] || echo "sanitizer reports above"
  return $found
}

configure_and_build() { # dir, target, cmake args...
  local dir=$1 target=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs" --target "$target"
}

step_deps() {
  bash scripts/deps.sh
}

step_tests() {
  configure_and_build build/test all -DCMAKE_BUILD_TYPE=RelWithDebInfo
  run_unit_tests tests build/test
}

# The end-to-end journeys of the normal build, each on its own Xvfb display. A journey that fails is run once
# more: window-manager timing under load can lose one synthetic click; a real fault fails both runs.
step_e2e() {
  local rc=0
  run_ctest e2e build/test -L e2e --timeout 300 --repeat until-pass:2 || rc=$?
  echo "failed journeys keep screenshots in build/test/e2e-artefacts"
  return $rc
}

step_asan() {
  configure_and_build build/asan all -DCMAKE_BUILD_TYPE=Debug -DLUMIDESK_SANITIZE=ON -DLUMIDESK_BENCH=OFF
  local logs=$root/build/asan/sanitizer-logs rc=0
  rm -rf "$logs" && mkdir -p "$logs"
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:log_path=$logs/report \
  LSAN_OPTIONS=suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$logs/report \
    run_unit_tests asan build/asan || rc=$?
  check_sanitizer_logs "$logs" || rc=1
  return $rc
}

# Only the programs labelled "threads" (LABELS threads in lumi_add_test) are built and run.
step_tsan() {
  configure_and_build build/tsan tests_threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIDESK_TSAN=ON \
    -DLUMIDESK_BENCH=OFF
  local logs=$root/build/tsan/sanitizer-logs rc=0
  rm -rf "$logs" && mkdir -p "$logs"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$logs/report \
suppressions=$root/scripts/sanitizers/tsan.supp" \
    run_unit_tests tsan build/tsan -L threads || rc=$?
  check_sanitizer_logs "$logs" || rc=1
  return $rc
}

# Only the fuzzers (lumi_add_fuzz) and what they link.
step_fuzz_build() {
  CC=clang CXX=clang++ configure_and_build build/fuzz fuzz_targets -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMIDESK_FUZZ=ON -DLUMIDESK_TESTS=OFF -DLUMIDESK_BENCH=OFF
}

# Every fuzzer the build lists runs for $fuzz_seconds over its committed corpus, as many at once as there
# are cores. New inputs land in build/fuzz/found/NAME (scripts/fuzz-merge.sh folds them into the corpus);
# a crash, leak, time-out or memory blow-up fails the step and leaves its input in build/fuzz/crashes.
# A target with its own maximum length is tried at that length from the start: libFuzzer would
# otherwise start at its largest seed and raise the cap only slowly, so the cap hardly acts in a short run.
step_fuzz() {
  local dir=$root/build/fuzz exe corpus max_len name failed=0
  mkdir -p "$dir/found" "$dir/crashes" "$dir/logs"
  rm -f "$dir"/logs/* "$dir"/crashes/*
  while IFS=$'\t' read -r exe corpus max_len; do
    name=$(basename "$exe")
    mkdir -p "$dir/found/$name"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    (
      rc=0
      LSAN_OPTIONS=suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0 \
        "$exe" ${max_len:+-max_len="$max_len" -len_control=0} -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/crashes/$name-" "$dir/found/$name" "$corpus" >"$dir/logs/$name.log" 2>&1 || rc=$?
      echo $rc >"$dir/logs/$name.status"
    ) &
  done <"$dir/fuzz/targets.txt"
  wait
  while IFS=$'\t' read -r exe corpus _; do
    name=$(basename "$exe")
    if [ "$(cat "$dir/logs/$name.status")" != 0 ]; then
      echo "---- $name failed:"
      tail -n 60 "$dir/logs/$name.log"
      failed=1
    else
      echo "$name: $(grep -E '^#[0-9]+.*DONE' "$dir/logs/$name.log" | tail -n 1)"
    fi
  done <"$dir/fuzz/targets.txt"
  return $failed
}

run_step() { # step name (the function is step_NAME)
  local start=$SECONDS
  echo "== $1"
  "step_$1"
  timings+=("$(printf '%-12s %5d s' "$1" $((SECONDS - start)))")
}

# With arguments, only the steps named (e.g. "fuzz_build fuzz").
main() {
  local start=$SECONDS step
  local steps=("$@")
  [ ${#steps[@]} -gt 0 ] || steps=(deps tests e2e asan tsan fuzz_build fuzz)
  for step in "${steps[@]}"; do run_step "$step"; done
  echo "== step durations (fuzz: ${fuzz_seconds} s per target)"
  printf '%s\n' "${timings[@]}"
  printf '%-12s %5d s\n' "total" $((SECONDS - start))
  # ctest's own closing lines, the full suite's last.
  local label
  for label in e2e asan tsan tests; do
    [ -n "${closing[$label]:-}" ] || continue
    echo "== ctest: $label"
    echo "${closing[$label]}"
  done
}

main "$@"
