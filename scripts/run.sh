#!/usr/bin/env bash
# Installs what is missing, builds the client, starts the stand-in chat server
# with its demo world on port 7474 and serves the client. With a display and a
# built desktop program, the desktop program is started instead of serving.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CHAT_PORT=${CHAT_PORT:-7474}
CLIENT_PORT=${CLIENT_PORT:-4173}

scripts/install.sh
. scripts/lib/web-build.sh
build_web

node testing/chat-server/bin/serve.js --port "$CHAT_PORT" &
chat_pid=$!
trap 'kill "$chat_pid" 2>/dev/null || true' EXIT INT TERM
# Wait until the server listens (or has died).
for _ in $(seq 50); do
  kill -0 "$chat_pid" 2>/dev/null || { echo "the chat server did not start" >&2; exit 1; }
  (exec 3<>"/dev/tcp/127.0.0.1/$CHAT_PORT") 2>/dev/null && break
  sleep 0.1
done

desktop=""
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -d desktop/build ]; then
  desktop=$(find desktop/build -type f -name zelta_messenger -perm -u+x -print -quit 2>/dev/null || true)
fi

if [ -n "$desktop" ]; then
  echo "starting the desktop program: $desktop (server address ws://localhost:$CHAT_PORT/ws)"
  "$ROOT/$desktop"
else
  echo "client: http://127.0.0.1:$CLIENT_PORT/ (server address ws://127.0.0.1:$CHAT_PORT/ws); Ctrl+C stops both"
  cd web
  npx vite preview --host 127.0.0.1 --port "$CLIENT_PORT" --strictPort
fi
