#!/usr/bin/env bash
# Fuzzes every target of a fuzz build for a set time and prints, per target,
# the executions, the corpus it grew and what it found. Not a test: findings
# are for a person to turn into fixes and regression tests.
#
# usage: run_fuzzers.sh FUZZ_BUILD_DIR [SECONDS_EACH] [TARGET...]
# FUZZ_JOBS (default 2) targets run at a time, each on one core. Found inputs
# are kept in FUZZ_BUILD_DIR/fuzz-work/findings/<target>/, the grown corpus in
# .../grown/<target>/ (the seeds stay as made).
set -euo pipefail
BUILD=$(cd "${1:?usage: run_fuzzers.sh FUZZ_BUILD_DIR [SECONDS_EACH] [TARGET...]}" && pwd)
SECONDS_EACH=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
JOBS=${FUZZ_JOBS:-2}
WORK="$BUILD/fuzz-work"
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$ROOT/fuzz/make_corpus.sh" "$WORK"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$BUILD/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -executable -printf '%f\n' | sed 's/^fuzz_//' | sort)
fi

run_one() {
  local name=$1
  local grown="$WORK/grown/$name" findings="$WORK/findings/$name" log="$WORK/logs/$name.log"
  mkdir -p "$grown" "$findings" "$WORK/logs"
  : >"$log"
  # libFuzzer stops at its first finding: start it again until the time is
  # spent, so that one run can report several. (Its fork mode would keep
  # going, but starts the targets' costly set-up over and over.)
  local end=$(( $(date +%s) + SECONDS_EACH )) left
  while left=$(( end - $(date +%s) )); [ "$left" -gt 0 ]; do
    "$BUILD/fuzz/fuzz_$name" "$grown" "$WORK/corpus/$name" \
      -max_total_time="$left" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" >>"$log" 2>&1 || true
  done
}
export -f run_one
export BUILD WORK SECONDS_EACH

printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}'

printf '%-22s %12s %10s %8s %9s\n' target executions exec/s corpus findings
for name in "${targets[@]}"; do
  log="$WORK/logs/$name.log"
  execs=$(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | awk '{n += $2} END {print n + 0}')
  corpus=$(find "$WORK/grown/$name" -type f | wc -l)
  found=$(find "$WORK/findings/$name" -type f | wc -l)
  printf '%-22s %12s %10s %8s %9s\n' "$name" "$execs" "$(( execs / (SECONDS_EACH > 0 ? SECONDS_EACH : 1) ))" "$corpus" "$found"
done
echo
for name in "${targets[@]}"; do
  for f in "$WORK/findings/$name"/*; do
    [ -e "$f" ] || continue
    echo "== $name: $f"
  done
done
# What the sanitizers said, one line each, for the findings above.
grep -hE '^SUMMARY|fuzz check failed|ERROR: libFuzzer' "$WORK"/logs/*.log | sort | uniq -c | sort -rn | head -40 || true
