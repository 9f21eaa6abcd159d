#!/usr/bin/env bash
# Runs a fuzz target once over every file of its corpus folder (no fuzzing):
# a crash, a leak or a sanitizer report fails the run.
set -euo pipefail
target=${1:?usage: run_corpus.sh TARGET CORPUS_DIR}
corpus=${2:?usage: run_corpus.sh TARGET CORPUS_DIR}
mapfile -d '' files < <(find "$corpus" -type f -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
  echo "no inputs in $corpus" >&2
  exit 1
fi
# libFuzzer runs the files it is given one by one when none is a folder.
exec "$target" -rss_limit_mb=4096 "${files[@]}"
