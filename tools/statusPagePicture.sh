#!/usr/bin/env bash
# Makes docs/status-page.png: the status page of the Linux build in headless Chromium, at a
# phone's width, with a sample frame from frameSender.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGETS="lumeto-bridge frameSender" ./setup.sh >/dev/null
tools/statusPageBrowser.sh picture build/src/app/lumeto-bridge build/tools/frameSender/frameSender docs/status-page.png
