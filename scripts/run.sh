#!/usr/bin/env bash
# Opens the launcher. Without a display (a server, a container) it runs under Xvfb.
set -euo pipefail
bin=$1; shift
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$bin" "$@"
fi
echo "No display found; starting the launcher under Xvfb."
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$bin" "$@"
