. "$ROOT/scripts/lib/test-lib.sh"
cd "$ROOT/web"
node --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$RESULTS/$STAGE.tap" e2e/
record_tap "$RESULTS/$STAGE.tap"
