#!/usr/bin/env bash
# Builds the program and takes pictures of the main window (rows in every
# status, the log, a row's menu) and of both settings dialogs, on a virtual
# display (Xvfb).
# Usage: scripts/screenshots.sh [folder]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
folder="${1:-build/screenshots}"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb build/bin/ombrel-screenshots "$folder"
