#!/usr/bin/env bash
# Makes the Outputs dialog's pictures in docs/ from both builds, with the sample setup of
# tests/app/outputsDialogPicture.cpp: docs/outputs-dialog.png from the Linux build (Qt, drawn
# offscreen) and docs/outputs-dialog-windows.png from the Windows build under Wine.
#   tools/dialogPictures.sh [PAGE]   PAGE 0 USB, 1 sACN (the default), 2 Art-Net
set -euo pipefail
cd "$(dirname "$0")/.."
page="${1:-1}"
BUILD_TARGETS=outputsDialogPicture ./setup.sh >/dev/null
BUILD_TARGETS=outputsDialogPicture ./setup.sh --windows >/dev/null
QT_QPA_PLATFORM=offscreen build/tests/app/outputsDialogPicture docs/outputs-dialog.png "$page"
source tools/wineSession.sh
wine build-windows/tests/app/outputsDialogPicture.exe docs/outputs-dialog-windows.png "$page"
echo "docs/outputs-dialog.png and docs/outputs-dialog-windows.png written"
