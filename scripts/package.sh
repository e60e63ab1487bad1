#!/usr/bin/env bash
# Builds the Debian package of the panel and the simulator from a plain (uninstrumented)
# build: <build-dir>/package/tcpanel_<version>_<arch>.deb. Install it with
#   sudo apt install ./build/package/tcpanel_<version>_<arch>.deb
# Usage: scripts/package.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}

TC_TARGETS="tcpanel tcsim tcpanel-verify tcpanel_package_files" \
  bash "$here/scripts/setup.sh" "$build" -DTCPANEL_SANITIZE=OFF -DTCPANEL_FUZZ=OFF
out="$build/package"
rm -f "$out"/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$out"
ls "$out"/*.deb
