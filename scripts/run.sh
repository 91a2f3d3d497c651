#!/usr/bin/env bash
# Installs what is missing, builds the client, starts the stand-in chat server
# with its demo account and serves the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
(cd web && npm run build)
echo "run: not wired yet" >&2
