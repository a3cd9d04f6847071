#!/usr/bin/env bash
# Installs what is missing, then configures and builds.
#   ./setup.sh             the Linux build: DEPENDENCIES, into build/ (or BUILD_DIR, with extra
#                          CMake arguments from CMAKE_ARGS)
#   ./setup.sh --windows   the Windows build (mingw-w64 cross-build, run under Wine):
#                          DEPENDENCIES.windows, into build-windows/
set -euo pipefail
cd "$(dirname "$0")"

packages=DEPENDENCIES
build="${BUILD_DIR:-build}"
toolchain=()
if [ "${1:-}" = "--windows" ]; then
    packages=DEPENDENCIES.windows
    build=build-windows
    # The toolchain is the cache's from the first configure on.
    [ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
fi

missing=()
while read -r pkg; do
    [ -z "$pkg" ] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$packages"
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja "${toolchain[@]}" ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
