#!/usr/bin/env bash
# Thumbnail speed and memory of the library browser against vipsthumbnail,
# measured in one run on the same inputs: 2,000 twelve-megapixel JPEGs (hard
# links, under names of their own, to the 40 JPEGs of the bench corpus; the
# thumbnail cache keys by URI, so each name is a thumbnail of its own) asked
# for in order through ThumbnailLoader by qrv-thumbnail-bench, with an empty
# thumbnail cache (cold) and with the cache the cold run filled (warm), and
# `vipsthumbnail -s 256` over the same files in two processes on half the
# files each. Times to the first 50 thumbnails and to all of them, and peak
# memory. The source files stay in the page cache throughout (40 files).
#
#   bench/thumbnails.sh   (ROUNDS=3, COUNT=2000, FIRST=50; BENCH_DIR=/tmp/bench)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${QRV_SHARED:-$ROOT/../shared}
export BENCH_DIR=${BENCH_DIR:-/tmp/bench}
B=$BENCH_DIR
ROUNDS=${ROUNDS:-3}
COUNT=${COUNT:-2000}
FIRST=${FIRST:-50}
PY=/usr/bin/python3

"$ROOT/scripts/install-deps.sh"
[ -f "$B/jpg/img_39.jpg" ] || bash "$SHARED/bench/make_corpus.sh"

BUILD=$ROOT/build/release
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRV_SANITIZE=OFF -DQRV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target qrv-thumbnail-bench >/dev/null

O=$B/out-qrv-thumbnails
T=$B/thumbs$COUNT
mkdir -p "$O" "$T"
LIST=$O/list.txt
: >"$LIST"
SOURCES=("$B"/jpg/img_*.jpg)
for ((i = 0; i < COUNT; i++)); do
  f=$(printf '%s/photo_%04d.jpg' "$T" "$i")
  [ -f "$f" ] || ln "${SOURCES[i % ${#SOURCES[@]}]}" "$f"
  echo "$f" >>"$LIST"
done

echo "== $COUNT JPEG 4000x3000 -> thumbnails of 256 pixels ($ROUNDS interleaved rounds)"
echo "(machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg))"
"$PY" "$ROOT/bench/thumbnails.py" "$ROUNDS" "$LIST" "$BUILD/qrv-thumbnail-bench" "$O" "$FIRST"
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"
