#!/usr/bin/env bash
# Installs what is missing, then configures and builds.
#   ./setup.sh             the Linux build: DEPENDENCIES, into build/ (or BUILD_DIR, with extra
#                          CMake arguments from CMAKE_ARGS)
# BUILD_TARGETS, when set, builds only those targets (the release's programs, say).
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

source tools/installMissing.sh
mapfile -t wanted < <(grep -v '^[[:space:]]*$' "$packages")
install_missing "${wanted[@]}"

cmake -S . -B "$build" -G Ninja "${toolchain[@]}" ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
