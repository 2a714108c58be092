#!/usr/bin/env bash
# Installs what is needed, fetches the real media files some tests convert
# (outside the repository), checks the formatting and that every include of
# src/ goes the way of the layers' arrows, builds, and runs every
# test; then builds the tests again with the address and undefined-behaviour
# sanitizers and runs them once more, and the component's tests under the
# thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/fetch_real_media.sh
scripts/check_format.sh
scripts/check_layers.sh
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
scripts/test_sanitized.sh
scripts/test_threads.sh
