#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) to build, run and test the project:
# Debian packages, the native runtime files in spike/, the test-only npm
# packages and the development models. Safe to run again: every step checks
# what is already in place, and downloads are cached outside the checkout.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ROOT
export CACHE=${NUVREL_SETUP_CACHE:-/var/cache/nuvrel-setup}
export SPIKE="$ROOT/spike"
mkdir -p "$CACHE" "$SPIKE"

# shellcheck source=scripts/setup-lib.sh
. "$ROOT/scripts/setup-lib.sh"

# Each step lives in its own file under setup.d/, run in name order, so that
# adding a runtime file never means editing another step.
for step in "$ROOT"/scripts/setup.d/*.sh; do
  # shellcheck disable=SC1090
  . "$step"
done
say "set-up complete"
