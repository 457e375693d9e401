#!/usr/bin/env bash
# Opens the launcher. Without a display (a server, a container, a session over SSH) it runs under
# Xvfb, inside a D-Bus session of its own with no secret store at all: a secret kept for one run
# would be lost with it while the data folder, which points at it, stays. So nothing that needs
# one is kept, and the user's instances and settings are what a desktop session finds.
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
# The bus starts no secret store; the services it starts (the accessibility bus, settings) keep
# their runtime files here, not in the user's runtime folder.
write_session_bus_config "$store"
mkdir -m 700 "$store/runtime"
cat > "$store/session.sh" <<'SESSION'
set -euo pipefail
bin=$1; shift
if [[ -n $USER_RUNTIME_DIR ]]; then export XDG_RUNTIME_DIR=$USER_RUNTIME_DIR; else unset XDG_RUNTIME_DIR; fi
unset USER_RUNTIME_DIR
# Settings the window's toolkit writes stay in memory for the run.
export GSETTINGS_BACKEND=memory
echo "No display: the launcher runs under Xvfb (display $DISPLAY) without a secret store, so accounts and friends keep no secrets in this run and say so; end it with: kill $$"
exec "$bin" "$@"
SESSION

status=0
# The display's cookie in our folder: xvfb-run's own would stay behind when Ctrl-C ends it, as
# its shell then never runs its clean-up.
USER_RUNTIME_DIR=${XDG_RUNTIME_DIR:-} XDG_RUNTIME_DIR="$store/runtime" \
  xvfb-run -a -f "$store/Xauthority" -s "-screen 0 1600x1000x24" dbus-run-session --config-file="$store/bus.conf" -- \
  bash "$store/session.sh" "$bin" "$@" || status=$?
# Ended by a signal (the kill above, or a logout's SIGHUP): an orderly end, not a failure.
case $status in 129|130|143) status=0 ;; esac
exit "$status"
