. "$ROOT/scripts/lib/test-lib.sh"
cd "$ROOT/web"
# The browser tests load the built client: build it when it is missing or older than its sources.
built="$ROOT/dist/index.html"
if [ ! -f "$built" ] || [ -n "$(find index.html src public vite.config.js package-lock.json \
  -newer "$built" -print -quit 2>/dev/null)" ]; then
  npm run build || { record 0 1; exit 1; }
fi
node --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$RESULTS/$STAGE.tap" e2e/*.test.js
record_tap "$RESULTS/$STAGE.tap"
