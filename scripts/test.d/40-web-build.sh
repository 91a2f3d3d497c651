. "$ROOT/scripts/lib/test-lib.sh"
cd "$ROOT/web"
if npm run build; then record 1 0; else record 0 1; fi
