#!/usr/bin/env bash
# The desktop application's library browser under load: qrv-gui-bench starts
# the application offscreen with a folder of 2,000 twelve-megapixel JPEGs
# (hard links, under names of their own, to the 40 JPEGs of the bench corpus;
# the thumbnail cache keys by URI, so each name is a thumbnail of its own) and
# measures from inside: time to the first painted thumbnail and to a screen
# of them, the import's time, the longest event-loop stall during the import
# and while scrolling through the library, and peak memory. Run twice: with
# an empty thumbnail cache (cold), then with the cache the first run filled
# (warm). Goals: first thumbnails within 0.5 s warm, no stall over 50 ms,
# under 300 MB.
#
#   bench/gui.sh   (COUNT=2000; BENCH_DIR=/tmp/bench; QRV_BENCH_BUILD_DIR=build/release)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${QRV_SHARED:-$ROOT/../shared}
export BENCH_DIR=${BENCH_DIR:-/tmp/bench}
B=$BENCH_DIR
COUNT=${COUNT:-2000}

[ -f "$B/jpg/img_39.jpg" ] || bash "$SHARED/bench/make_corpus.sh"

BUILD=${QRV_BENCH_BUILD_DIR:-$ROOT/build/release}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRV_SANITIZE=OFF -DQRV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target qrv-gui-bench >/dev/null

T=$B/thumbs$COUNT
mkdir -p "$T"
SOURCES=("$B"/jpg/img_*.jpg)
for ((i = 0; i < COUNT; i++)); do
  f=$(printf '%s/photo_%04d.jpg' "$T" "$i")
  [ -f "$f" ] || ln "${SOURCES[i % ${#SOURCES[@]}]}" "$f"
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
echo "qrv-gui-bench, $COUNT photos, $(nproc) cores, build: $(grep -m1 CMAKE_BUILD_TYPE: "$BUILD/CMakeCache.txt" | cut -d= -f2)"
for run in cold warm; do
  printf '%-5s ' "$run"
  "$BUILD/qrv-gui-bench" "$T"
done
