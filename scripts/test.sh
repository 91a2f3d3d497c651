#!/usr/bin/env bash
# Installs what is missing, builds, runs every test stage in scripts/test.d
# and ends with one plain total line.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export ROOT
scripts/install.sh || { echo "0 passed, 1 failed"; exit 1; }

RESULTS=$ROOT/.test-results
rm -rf "$RESULTS" && mkdir -p "$RESULTS"
export RESULTS
. scripts/lib/test-lib.sh

for stage in scripts/test.d/*.sh; do
  name=$(basename "$stage" .sh)
  echo "=== $name"
  STAGE=$name bash "$stage"
  rc=$?
  # A stage that dies before recording anything counts as one failure.
  [ -f "$RESULTS/$name.count" ] || echo "0 1" > "$RESULTS/$name.count"
  [ $rc -eq 0 ] || echo "--- $name exited with $rc"
done

passed=0; failed=0
for f in "$RESULTS"/*.count; do
  read -r p fl < "$f"
  printf '%-28s %5d passed %5d failed\n' "$(basename "$f" .count)" "$p" "$fl"
  passed=$((passed + p)); failed=$((failed + fl))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
