#!/usr/bin/env bash
# Folds the inputs the last fuzzing run of scripts/test.sh found (build/fuzz/found/NAME) into the committed
# corpora: only inputs that reach code the corpus does not reach yet (edges, not hit counts, so the corpus
# stays small), and only small ones. Files already in a corpus (the named regression inputs among them)
# stay. Run by hand, look, then commit.
set -euo pipefail
cd "$(dirname "$0")/.."
max_bytes=${1:-1024}
dir=build/fuzz
while IFS=$'\t' read -r exe corpus _; do
  name=$(basename "$exe")
  [ -d "$dir/found/$name" ] || continue
  small=$(mktemp -d)
  find "$dir/found/$name" -type f -size -"$((max_bytes + 1))"c -exec cp {} "$small" \;
  before=$(find "$corpus" -type f | wc -l)
  "$exe" -merge=1 -use_counters=0 -max_len="$max_bytes" "$corpus" "$small" >"$dir/logs/$name.merge.log" 2>&1
  rm -rf "$small"
  echo "$name: $before -> $(find "$corpus" -type f | wc -l) files in $corpus"
done <"$dir/fuzz/targets.txt"
