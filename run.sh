#!/usr/bin/env bash
# Installs what is missing, builds, and starts the bridge.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting on Qt's offscreen platform. The bridge works without a screen;"
    echo "stop it with Ctrl+C or SIGTERM."
    export QT_QPA_PLATFORM=offscreen
fi
exec build/src/app/lumeto-bridge
