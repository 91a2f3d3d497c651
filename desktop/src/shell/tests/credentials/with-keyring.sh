#!/bin/sh
# Runs a command beside a Secret Service of its own: a private D-Bus session
# with a fresh gnome-keyring, unlocked with a throw-away password, and private
# home and runtime folders, so runs side by side never share a keyring.
set -eu
root=$(mktemp -d)
# A web process may still be writing its caches while it ends.
trap 'rm -rf "$root" 2>/dev/null || { sleep 1; rm -rf "$root"; } || true' EXIT
mkdir -m 700 "$root/run"
export HOME="$root" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" NO_AT_BRIDGE=1
# The bus and what it starts run without a display, so an unlock prompt fails
# at once instead of waiting for someone; the command gets the display back.
env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- sh -c '
  printf %s throwaway-unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  [ -z "$0" ] || export DISPLAY="$0"
  status=0
  "$@" || status=$?
  # The daemon would outlive the bus: end it with the session.
  pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null |
    sed -n "s/.*uint32 \([0-9]*\).*/\1/p")
  [ -z "$pid" ] || kill "$pid"
  exit $status' "${DISPLAY:-}" "$@"
