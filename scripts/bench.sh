#!/usr/bin/env bash
# Builds everything (scripts/build.sh, into build/), then runs the benchmark
# ombrel-bench: the engine's conversion of a 720p clip against a bare
# decode-scale-encode loop over the same libraries. The clip is written once
# into build/bench/. Arguments go to ombrel-bench (--runs N, --seconds N,
# --only CODEC:THREADS[:same], --single SIDE CODEC THREADS[:same]).
# OMBREL_BENCH_BUILD_DIR=DIR builds only the benchmark, in DIR instead of
# build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${OMBREL_BENCH_BUILD_DIR:-build}"
if [ "$build_dir" = build ]; then
  scripts/build.sh
else
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" --parallel --target ombrel-bench
fi
exec "$build_dir/bin/ombrel-bench" "$@"
