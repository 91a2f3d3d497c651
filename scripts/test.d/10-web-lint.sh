. "$ROOT/scripts/lib/test-lib.sh"
cd "$ROOT"
bin=web/node_modules/.bin
# The stand-in server follows the web client's code style.
server=(testing/chat-server/src testing/chat-server/bin testing/chat-server/test)
if (cd web && npx eslint . && npx prettier --check . >/dev/null) &&
  "$bin/eslint" -c web/eslint.config.js "${server[@]}" &&
  "$bin/prettier" --config web/.prettierrc.json --check "${server[@]}" >/dev/null; then
  record 1 0
else
  record 0 1
fi
