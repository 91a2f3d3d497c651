# Helpers for the stages of scripts/test.sh: each stage records "passed failed"
# in $RESULTS/$STAGE.count.

record() { echo "$1 $2" > "$RESULTS/$STAGE.count"; }

# Counts from a TAP stream written by node's test runner.
record_tap() {
  local p f
  p=$(grep -E '^# pass [0-9]+' "$1" | tail -1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$1" | tail -1 | awk '{print $3}')
  record "${p:-0}" "${f:-1}"
}

# Counts from vitest's JSON report.
record_vitest() {
  node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const failedSuites = r.testResults.filter((s) => s.status === "failed" && s.assertionResults.length === 0).length;
    console.log(r.numPassedTests, r.numFailedTests + failedSuites);
  ' "$1" > "$RESULTS/$STAGE.count" 2>/dev/null || record 0 1
}

# Counts from a JUnit file written by ctest --output-junit.
record_junit() {
  node -e '
    const x = require("fs").readFileSync(process.argv[1], "utf8");
    const cases = (x.match(/<testcase\b/g) || []).length;
    const bad = (x.match(/<failure\b|<error\b/g) || []).length;
    console.log(cases - bad, bad);
  ' "$1" > "$RESULTS/$STAGE.count" 2>/dev/null || record 0 1
}

# Chromium on PATH (or $CHROMIUM) for the browser tests.
export CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
