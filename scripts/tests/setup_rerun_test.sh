#!/usr/bin/env bash
# A second run of the set-up on a prepared machine changes nothing: every
# file under spike/ keeps its bytes and its modification time.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

snapshot() {
  (cd "$ROOT" && find spike -type f -printf '%p %s %T@\n' | sort && find spike -type f -print0 | sort -z | xargs -0 sha256sum)
}

before=$(snapshot)
start=$(date +%s%N)
bash "$ROOT/scripts/setup.sh" 2>/tmp/setup-rerun.$$.log || { cat /tmp/setup-rerun.$$.log >&2; exit 1; }
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
after=$(snapshot)
rm -f /tmp/setup-rerun.$$.log

if [ "$before" != "$after" ]; then
  echo "the second set-up run changed spike/:" >&2
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
  exit 1
fi
echo "second set-up run changed nothing (${elapsed_ms} ms)"
