#!/usr/bin/env bash
# Builds and runs every test: once in a normal build, once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

run_suite() { # build-dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 600 -LE e2e)
}

run_e2e() { # build-dir: the end-to-end journeys (label e2e) on their own Xvfb displays
  local dir=$1 start=$SECONDS
  (cd "$dir" && ctest --output-on-failure -L e2e --timeout 300)
  echo "end-to-end journeys: $((SECONDS - start)) s; failed journeys keep screenshots in $dir/e2e-artefacts"
}

echo "== tests (RelWithDebInfo)"
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== end-to-end journeys"
run_e2e build/test
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DLUMIDESK_SANITIZE=ON -DLUMIDESK_BENCH=OFF
