#!/usr/bin/env bash
# The road of scripts/run.sh without a display: the launcher (a stand-in here) runs under Xvfb in
# a bus of its own where no secret store answers, not even one the bus could start, so nothing is
# kept that needs one; the user's runtime folder is left as it was. With a display it runs as is.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/home" "$work/tmp"
failed=0
expect() {  # what, wanted, found
  [[ $2 == "$3" ]] && return 0
  echo "$1: wanted '$2', found '$3'"
  failed=1
}

# Notes what it finds, asks for what the window would (a stored secret, the accessibility bus).
cat >"$work/launcher" <<'LAUNCHER'
#!/usr/bin/env bash
{
  echo "display=${DISPLAY:-}"
  echo "runtime=${XDG_RUNTIME_DIR:-}"
  echo "settings=${GSETTINGS_BACKEND:-}"
  owner=no
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true' && owner=yes
  # The launcher's store check also counts a store the bus would start on demand.
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames 2>/dev/null |
    grep -q '"org.freedesktop.secrets"' && owner=yes
  echo "store=$owner"
  stored=no
  if command -v secret-tool >/dev/null; then
    printf secret | timeout 5 secret-tool store --label=probe varuno-headless probe 2>/dev/null &&
      stored=yes
  fi
  echo "stored=$stored"
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 || true
} >"$1"
LAUNCHER
chmod +x "$work/launcher"

said=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  TMPDIR="$work/tmp" "$here/scripts/run.sh" "$work/launcher" "$work/headless" 2>/dev/null) ||
  { echo "the headless run failed"; failed=1; }
grep -q 'without a secret store' <<<"$said" || { echo "not said: $said"; failed=1; }
report=$(cat "$work/headless" 2>/dev/null || true)
value() { sed -n "s/^$1=//p" <<<"$report"; }
[[ -n $(value display) ]] || { echo "no display under Xvfb"; failed=1; }
expect "the launcher's runtime folder" "$work/runtime" "$(value runtime)"
expect "the settings backend" memory "$(value settings)"
expect "a secret store on the bus" no "$(value store)"
expect "a secret stored" no "$(value stored)"
expect "left in the user's runtime folder" "" "$(ls -A "$work/runtime")"
expect "left in the temporary folder" "" "$(ls -A "$work/tmp")"

# Ctrl-C at the terminal reaches every process of the run's group, xvfb-run's shell too: the run
# still leaves nothing behind, as after a kill.
printf '#!/bin/sh\nexec sleep 60\n' >"$work/waiting"
chmod +x "$work/waiting"
set -m
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
  "$here/scripts/run.sh" "$work/waiting" >"$work/waiting.out" 2>/dev/null &
group=$!
set +m
for _ in $(seq 100); do grep -q 'end it with' "$work/waiting.out" && break; sleep 0.1; done
grep -q 'end it with' "$work/waiting.out" || { echo "the waiting run did not start"; failed=1; }
kill -INT -- "-$group"
wait "$group" || true
for _ in $(seq 50); do [[ -z $(ls -A "$work/tmp") ]] && break; sleep 0.1; done
expect "left in the temporary folder after Ctrl-C" "" "$(ls -A "$work/tmp")"
expect "left in the user's runtime folder after Ctrl-C" "" "$(ls -A "$work/runtime")"

# With a display nothing is wrapped.
DISPLAY=:4242 XDG_RUNTIME_DIR="$work/runtime" "$here/scripts/run.sh" "$work/launcher" "$work/shown"
report=$(cat "$work/shown")
expect "the given display" :4242 "$(value display)"
expect "the settings backend with a display" "" "$(value settings)"

(( failed == 0 )) && echo "the headless road holds"
exit "$failed"
