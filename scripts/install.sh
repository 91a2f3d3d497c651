#!/usr/bin/env bash
# Installs what this machine lacks: Debian packages for the desktop half and
# the browser tests, then the web client's npm packages. Quick when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev libsecret-1-dev
  libcurl4-openssl-dev libsodium-dev libssl-dev nlohmann-json3-dev libbrotli-dev libpng-dev libgumbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-x11 at-spi2-core webkit2gtk-driver
  chromium chromium-driver imagemagick python3-dbusmock
  gnome-keyring libsecret-tools haskell-status-notifier-item-utils
  webp libvips-tools
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
for dir in web testing/chat-server; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.install-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
