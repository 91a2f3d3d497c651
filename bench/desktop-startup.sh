#!/usr/bin/env bash
# Benchmarks of the desktop program's start-up against a minimal WebKitGTK
# program that shows a tiny page from a custom scheme, measured in one run:
#   (a) exec to first paint of the sign-in page, (b) PSS of the process tree
#   after load. Medians of several alternating runs, fresh user folders each.
# Two more rows compare against the same minimal program serving the same
# build output from disk: the shell's own cost without the page's weight.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
RUNS=${RUNS:-7}

(cd web && npm run build >/dev/null)
build="$ROOT/desktop/build"
generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
cmake -S desktop -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zelta_messenger >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/minimal_webview" bench/desktop-startup/minimal_webview.c $(pkg-config --cflags --libs webkit2gtk-4.1)
c++ -O2 -std=c++20 -o "$work/startup_probe" bench/desktop-startup/startup_probe.cpp $(pkg-config --cflags --libs x11)

measure() {  # program [args] -> "paint_ms pss_kib", with user folders of its own
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    "$work/startup_probe" "$@"
}

cat > "$work/runs.sh" <<RUNS
set -euo pipefail
$(declare -f measure)
work=$work
for i in \$(seq $RUNS); do
  echo "subject \$(measure "$build/src/main/zelta_messenger")"
  echo "reference \$(measure "$work/minimal_webview")"
  echo "same_page \$(measure "$work/minimal_webview" "$ROOT/dist")"
done
RUNS
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$work/runs.sh" 2>/dev/null > "$work/results"

node - "$work/results" "$RUNS" <<'JS'
const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\n')
  .filter((l) => /^(subject|reference|same_page) [\d.]+ \d+$/.test(l))
const by = {}
for (const who of ['subject', 'reference', 'same_page']) by[who] = { paint: [], pss: [] }
for (const l of lines) {
  const [who, paint, pss] = l.split(' ')
  by[who].paint.push(Number(paint))
  by[who].pss.push(Number(pss))
}
// A run whose window never painted leaves no line; it must not pass unseen.
for (const [who, { paint }] of Object.entries(by)) {
  if (paint.length < Number(process.argv[3])) {
    console.log(`${who}: ${paint.length} of ${process.argv[3]} runs painted a window`)
    process.exit(1)
  }
}
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] }
const rows = [
  ['startup: exec to first paint', median(by.subject.paint), median(by.reference.paint), 'ms', 1.15],
  ['memory: PSS after load', median(by.subject.pss) / 1024, median(by.reference.pss) / 1024, 'MiB', 1.15],
  ['(same page from disk) paint', median(by.subject.paint), median(by.same_page.paint), 'ms', 1.15],
  ['(same page from disk) PSS', median(by.subject.pss) / 1024, median(by.same_page.pss) / 1024, 'MiB', 1.15],
]
const pad = (s, n) => String(s).padEnd(n)
console.log(pad('benchmark', 31) + pad('subject', 12) + pad('reference', 12) + pad('ratio', 8) + 'target')
let over = false
for (const [name, s, r, unit, target] of rows) {
  const mark = s / r > target ? '  OVER' : ''
  over = over || mark !== ''
  console.log(pad(name, 31) + pad(`${s.toFixed(1)} ${unit}`, 12) + pad(`${r.toFixed(1)} ${unit}`, 12) +
    pad((s / r).toFixed(2), 8) + `<= ${target.toFixed(2)}${mark}`)
}
process.exit(over ? 1 : 0)
JS
