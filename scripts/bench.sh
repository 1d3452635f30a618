#!/usr/bin/env bash
# Builds the benchmarks in Release (build/bench) and runs every one, then prints one table of every goal row
# they report (figure, value, goal, met or not) with the machine's load. The stroke benchmarks run once pinned
# to one core and once to two, since the pump thread and the GUI thread share them.
# Arguments go to every benchmark program (e.g. --benchmark_filter=...); the table is also written to
# build/bench/goals.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${LUMIDESK_JOBS:-$(nproc)}
dir=build/bench
bash scripts/deps.sh
# The engine's own command line is the OCR benchmarks' yardstick.
if ! command -v tesseract >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends tesseract-ocr
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIDESK_TESTS=OFF -DLUMIDESK_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs"

logs=$dir/logs
mkdir -p "$logs"
rm -f "$logs"/*.log
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

run() { # log name, command...
  local name=$1
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$logs/$name.log"
}

for b in capture liveview stillshot book ocr; do
  [ -x "$dir/bench/${b}_bench" ] || { echo "== ${b}_bench was not built" | tee "$logs/$b.log"; continue; }
  run "$b" "$dir/bench/${b}_bench" "$@"
done
# The OCR reader over the whole set of camera frames against the engine's own program: the table of
# scores and the speed rows.
run ocr-camera /usr/bin/python3 bench/ocr/camera_set.py "$dir/programfiles/Quorin/OCR/Reader.exe"
# The same over the held-out frames, which no decision of the reader is tuned on, apart.
run ocr-held-out /usr/bin/python3 bench/ocr/camera_set.py "$dir/programfiles/Quorin/OCR/Reader.exe" \
  "$(mktemp -d)" --held-out
# The canvas: everything once, then the stroke paths pinned to one and to two cores.
run canvas "$dir/bench/canvas_bench" "$@"
first=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
run canvas-1core taskset -c "$first" "$dir/bench/canvas_bench" --benchmark_filter='Stroke100|OneRecordOnScreen'
run canvas-2cores taskset -c "$first,$((first + 1))" "$dir/bench/canvas_bench" \
  --benchmark_filter='Stroke100|OneRecordOnScreen'

{
  echo "== goals (Release; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after; $(nproc) cores)"
  for f in "$logs"/*.log; do grep -h "^goal |" "$f" || true; done
} | tee "$dir/goals.txt"
