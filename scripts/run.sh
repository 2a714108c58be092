#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop program. Files
# given as arguments are added to its job list.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/ombrel "$@"
