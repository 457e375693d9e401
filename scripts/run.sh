#!/usr/bin/env bash
# Opens the launcher. Without a display (a server, a container) it runs under Xvfb, inside a
# D-Bus session of its own with a throw-away secret store, so accounts and friends work for
# that run; nothing of that store is kept.
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); shift
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$bin" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session-bus.sh
. "$here/session-bus.sh"
store=$(mktemp -d)
trap 'rm -rf "$store"' EXIT
chmod 700 "$store"
write_session_bus_config "$store"
# The keyring lives in the throw-away folder under a random password nobody keeps.
cat > "$store/session.sh" <<'SESSION'
set -euo pipefail
here=$1; store=$2; bin=$3; shift 3
. "$here/session-bus.sh"
if start_throwaway_keyring "$store" <<<"$(head -c 32 /dev/urandom | base64)"; then
  kept="with a secret store for this run only (accounts and friends keep their secrets in a desktop session's store)"
else
  kept="without a secret store (the throw-away keyring did not start), so accounts and friends say they cannot keep secrets"
fi
echo "No display: the launcher runs under Xvfb (display $DISPLAY) $kept; end it with: kill $$"
exec "$bin" "$@"
SESSION

status=0
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session --config-file="$store/bus.conf" -- \
  bash "$store/session.sh" "$here" "$store" "$bin" "$@" || status=$?
# Ended by a signal (the kill above, or a logout's SIGHUP): an orderly end, not a failure.
case $status in 129|130|143) status=0 ;; esac
exit "$status"
