#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   ./test.sh                    the normal build, in build/
#   ./test.sh --sanitize address AddressSanitizer + UndefinedBehaviorSanitizer, in build-address/
#   ./test.sh --sanitize thread  ThreadSanitizer, in build-thread/
#   ./test.sh --windows          the Windows build, in build-windows/, each test under Wine; then
#                                the Linux build drives the Windows program under Wine
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--windows" ]; then
    ./setup.sh --windows
    ./setup.sh
    source tools/wineSession.sh
    ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
    WINDOWS_BUILD_DIR="$PWD/build-windows" ctest --test-dir build -L windows-build --output-on-failure
    exit
fi
if [ "${1:-}" = "--sanitize" ]; then
    export BUILD_DIR="build-${2:?address or thread}"
    export CMAKE_ARGS="-DSANITIZE=$2 -DCMAKE_BUILD_TYPE=Debug"
    export UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=second_deadlock_stack=1
fi
./setup.sh
export QT_QPA_PLATFORM=offscreen
# The tests labelled windows-build need the Windows build: ./test.sh --windows runs them.
ctest --test-dir "${BUILD_DIR:-build}" -LE windows-build --output-on-failure -j "$(nproc)"
