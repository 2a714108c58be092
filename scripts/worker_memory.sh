#!/usr/bin/env bash
# Converts a 4K clip through every video preset with --jobs equal to the
# processors, under the workers' memory limit, and prints for each preset
# how many copies converted and the largest resident size a worker kept:
# the measure the limit is sized by (src/cli/memory_limit.h). Far too slow
# for the test command; run it by hand after a change of the presets, the
# encoders or the limit.
#
#   scripts/worker_memory.sh [--copies N] [--jobs N] [--seconds N] [--size WxH]
#                            [--presets "N N ..."]
#
# One copy of the clip by default: a worker among --jobs others gets the
# codec threads of one of them and needs the same memory whether the others
# run or not. --copies N converts N copies at once, which needs N times the
# memory (a 4K AV1 worker keeps 5 GB).
# The clip (the benchmark's content in H.264 with AAC, written by
# ombrel-bench --write-clip) is kept in the build tree's bench/ folder; the
# outputs go to a temporary folder that is removed at the end. The
# conversions run at the lowest priority, so that the machine stays usable;
# the figures do not depend on it. OMBREL_BENCH_BUILD_DIR=DIR builds in DIR
# instead of build/. Exit status 1 when a copy did not convert.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

copies=1
jobs=$(nproc)
seconds=10
size=3840x2160
presets=""
while (($#)); do
  case $1 in
    --copies) copies=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --presets) presets=$2; shift 2 ;;
    *)
      echo "usage: $0 [--copies N] [--jobs N] [--seconds N] [--size WxH] [--presets \"N N ...\"]" >&2
      exit 2
      ;;
  esac
done

build_dir="${OMBREL_BENCH_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --parallel --target ombrel-bench ombrel-convert
convert="$build_dir/bin/ombrel-convert"

clip="$build_dir/bench/clip_${size}_${seconds}s.mp4"
if [ ! -e "$clip" ]; then
  echo "Writing the clip $clip ..."
  "$build_dir/bin/ombrel-bench" --write-clip "$clip" "$size" --seconds "$seconds"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/sources"
cp "$root/data/Kestrune.ini" "$root/data/VideoFormat.dat" "$work/config/"
sources=()
for ((copy = 1; copy <= copies; copy++)); do
  ln -s "$(realpath "$clip")" "$work/sources/copy$copy.mp4"
  sources+=("$work/sources/copy$copy.mp4")
done

if [ -z "$presets" ]; then
  presets=$("$convert" --config-dir "$work/config" --list-presets |
    awk -F'\t' '$3 !~ /^Audio only/ { print $1 }' | tr '\n' ' ')
fi

echo "$copies copies of $size, $seconds s, --jobs $jobs; $(nproc) processors," \
  "$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1e6 }' /proc/meminfo)"
printf '%-7s %-10s %-14s %-8s %s\n' preset converted "peak worker" "wall s" title
missed=0
for preset in $presets; do
  title=$("$convert" --config-dir "$work/config" --list-presets | awk -F'\t' -v p="$preset" '$1 == p { print $3 }')
  out="$work/out$preset"
  mkdir -p "$out"
  started=$(date +%s.%N)
  set +e
  nice -n 19 "$convert" --config-dir "$work/config" --json --log-level debug --jobs "$jobs" \
    --preset "$preset" --output-folder "$out" "${sources[@]}" >"$work/run.jsonl"
  set -e
  ended=$(date +%s.%N)
  converted=$(grep -c '"event":"result".*"result":"converted"' "$work/run.jsonl" || true)
  peak=$(grep -o '"message":"the conversion process kept at most [0-9]* MB resident"' "$work/run.jsonl" |
    grep -o '[0-9]\+' | sort -n | tail -1)
  printf '%-7s %-10s %-14s %-8.0f %s\n' "$preset" "$converted/$copies" "${peak:-?} MB" \
    "$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')" "$title"
  if [ "$converted" -ne "$copies" ]; then
    missed=1
    grep '"event":"result"' "$work/run.jsonl" | grep -v '"result":"converted"' | head -3 >&2
  fi
  rm -rf "$out"
done
exit $missed
