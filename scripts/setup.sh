#!/usr/bin/env bash
# Installs what the build, the tests and a first run need, then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
shift || true

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgtest-dev libbenchmark-dev libmodbus-dev
  libqcustomplot-dev libqcustomplot2.1-qt6
  fontconfig fonts-dejavu-core fonts-noto-cjk
  xvfb xauth imagemagick dbus
  clang libclang-rt-14-dev clang-format-16 locales
  dpkg-dev file lintian desktop-file-utils appstream man-db
  libmosquitto-dev mosquitto mosquitto-clients openssl
  faketime heaptrack ser2net
  python3-jsonschema qt6-translations-l10n
  libsodium-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" = 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

# A decimal-comma locale for the tests that check the panel's numbers under one.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: could not generate de_DE.UTF-8"
fi

# TC_INSTALL_ONLY=1 stops here: the packages and the locale, no build.
[ "${TC_INSTALL_ONLY:-0}" = 1 ] && exit 0

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# TC_TARGETS (space-separated) limits the build to those targets.
if [ -n "${TC_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $TC_TARGETS
else
  cmake --build "$build" -j "$(nproc)"
fi
