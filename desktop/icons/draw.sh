#!/usr/bin/env bash
# Redraws the committed pictures in this folder and in web/public/icons.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++20 -O2 -o "$tmp/draw_icons" "$here/../tools/draw_icons.cpp" $(pkg-config --cflags --libs libpng)
"$tmp/draw_icons" "$here" "$root/web/public/icons"
