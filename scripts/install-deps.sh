#!/usr/bin/env bash
# Installs the Debian packages the build, the window and the tests need, then the
# front end's npm packages. Safe to run again: it installs only what is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libfmt-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev
  libzip-dev zlib1g-dev libssl-dev openssl libre2-dev libboost1.81-dev
  libgtk-3-dev libfontconfig-dev libwebkit2gtk-4.1-dev libsecret-1-dev libpng-dev libsodium-dev
  libbrotli-dev libcpp-httplib-dev libatspi2.0-dev
  libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev
  libgtest-dev libgmock-dev libbenchmark-dev minisign
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools fonts-nanum xdg-utils
  openjdk-17-jdk-headless curl
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# A machine may carry its own node and npm outside Debian's packages; keep those.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  kept=()
  for p in "${missing[@]}"; do
    [[ $p == nodejs || $p == npm ]] || kept+=("$p")
  done
  missing=("${kept[@]+"${kept[@]}"}")
fi
# Likewise a javac already on PATH serves the test stand-ins.
if command -v javac >/dev/null 2>&1; then
  kept=()
  for p in "${missing[@]+"${missing[@]}"}"; do
    [[ $p == openjdk-17-jdk-headless ]] || kept+=("$p")
  done
  missing=("${kept[@]+"${kept[@]}"}")
fi

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Front-end packages, exactly as the lock file records them.
if [[ -f $here/frontend/package-lock.json ]]; then
  stamp=$here/frontend/node_modules/.varuno-lock
  if [[ ! -f $stamp ]] || ! cmp -s "$here/frontend/package-lock.json" "$stamp"; then
    (cd "$here/frontend" && npm ci --no-audit --no-fund)
    cp "$here/frontend/package-lock.json" "$stamp"
  fi
fi
