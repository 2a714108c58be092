#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds, and runs every
# test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check_format.sh
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
