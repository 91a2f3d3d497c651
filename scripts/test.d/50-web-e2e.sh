. "$ROOT/scripts/lib/test-lib.sh"
. "$ROOT/scripts/lib/web-build.sh"
# The browser tests load the built client.
build_web || { record 0 1; exit 1; }
cd "$ROOT/web"
node --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$RESULTS/$STAGE.tap" e2e/*.test.js
record_tap "$RESULTS/$STAGE.tap"
