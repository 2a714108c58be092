#!/usr/bin/env bash
# Builds the component's tests with ThreadSanitizer into build-threads/ and
# runs them there: the component is where threads meet.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-threads -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOMBREL_SANITIZE_THREAD=ON -DOMBREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-threads --parallel --target test_component
ctest --test-dir build-threads --output-on-failure --parallel "$(nproc)" -R '^Component|^TaskRecords|^HeadlessExample'
