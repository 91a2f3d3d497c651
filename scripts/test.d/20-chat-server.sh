. "$ROOT/scripts/lib/test-lib.sh"
cd "$ROOT/testing/chat-server"
node --test --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$RESULTS/$STAGE.tap" test/*.test.js
record_tap "$RESULTS/$STAGE.tap"
