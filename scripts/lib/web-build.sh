# build_web: builds the client into dist/ when it is missing or older than its sources.
build_web() {
  local root built
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  built="$root/dist/index.html"
  if [ -f "$built" ] && [ -z "$(cd "$root/web" && find index.html src public scripts vite.config.js package-lock.json \
    -newer "$built" -print -quit 2>/dev/null)" ]; then
    return 0
  fi
  (cd "$root/web" && npm run build)
}
