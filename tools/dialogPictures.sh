#!/usr/bin/env bash
# Makes the Outputs dialog's pictures in docs/ from both builds, with the sample setup of
# tests/app/outputsDialogPicture.cpp: docs/outputs-dialog.png from the Linux build (Qt, drawn
# offscreen) and docs/outputs-dialog-windows.png from the Windows build under Wine, of PAGE; and
# docs/outputs-dialog-sources.png and docs/outputs-dialog-sources-windows.png of the Sources page.
#   tools/dialogPictures.sh [PAGE]   PAGE 0 USB, 1 sACN (the default), 2 Art-Net, 3 Status page
set -euo pipefail
cd "$(dirname "$0")/.."
page="${1:-1}"
sources=4
BUILD_TARGETS=outputsDialogPicture ./setup.sh >/dev/null
BUILD_TARGETS=outputsDialogPicture ./setup.sh --windows >/dev/null
QT_QPA_PLATFORM=offscreen build/tests/app/outputsDialogPicture docs/outputs-dialog.png "$page"
QT_QPA_PLATFORM=offscreen build/tests/app/outputsDialogPicture docs/outputs-dialog-sources.png "$sources"
source tools/wineSession.sh
wine build-windows/tests/app/outputsDialogPicture.exe docs/outputs-dialog-windows.png "$page"
wine build-windows/tests/app/outputsDialogPicture.exe docs/outputs-dialog-sources-windows.png "$sources"
echo "docs/outputs-dialog{,-windows}.png and docs/outputs-dialog-sources{,-windows}.png written"
