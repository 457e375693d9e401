#!/usr/bin/env bash
# Runs every test: front-end unit tests, then CTest. Tests that need a display get a
# private Xvfb, and the secret-store tests a private D-Bus session with a throw-away keyring.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)

(cd "$here/frontend" && npx vitest run --reporter=dot)

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<INNER
set -euo pipefail
export HOME=\$(mktemp -d) XDG_DATA_HOME=\$(mktemp -d)
if command -v gnome-keyring-daemon >/dev/null; then
  eval "\$(printf 'varuno-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
fi
cd "$build"
ctest --output-on-failure -j "\$(nproc)" --timeout 600
INNER
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash "$inner"
