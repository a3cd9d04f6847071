#!/usr/bin/env bash
# Installs what is missing, builds, and starts the bridge with the options given.
#   ./run.sh [OPTION...]             the Linux program (./run.sh --sacn --interface lo)
#   ./run.sh --windows [OPTION...]   the Windows program, under Wine
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--windows" ]; then
    shift
    ./setup.sh --windows
    source tools/wineSession.sh
    [ -n "${wine_session_note:-}" ] && echo "$wine_session_note"
    wine build-windows/src/app/lumeto-bridge.exe "$@"
    exit
fi
./setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting on Qt's offscreen platform. The bridge works without a screen;"
    echo "stop it with Ctrl+C or SIGTERM."
    export QT_QPA_PLATFORM=offscreen
fi
exec build/src/app/lumeto-bridge "$@"
