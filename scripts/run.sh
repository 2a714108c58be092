#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program. Arguments are
# passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/ombrel-convert "$@"
