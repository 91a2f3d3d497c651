. "$ROOT/scripts/lib/test-lib.sh"
cd "$ROOT/web"
if npx eslint . && npx prettier --check . >/dev/null; then record 1 0; else record 0 1; fi
