. "$ROOT/scripts/lib/test-lib.sh"
cd "$ROOT/web"
npx vitest run --passWithNoTests --reporter=default --reporter=json --outputFile.json="$RESULTS/$STAGE.json"
record_vitest "$RESULTS/$STAGE.json"
