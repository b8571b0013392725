#!/usr/bin/env bash
# Conversion speed and memory against peer tools, measured in one run on the
# same inputs: 40 twelve-megapixel camera-like JPEGs fitted into 1024x768 at
# quality 75 by qrv-convert (on every core, and on one with --jobs 1),
# ImageMagick (mogrify) and vipsthumbnail (one process, and two processes on
# half the files each), run round-robin so machine noise hits all alike. Then
# the peak memory of qrv-convert on one 50-megapixel JPEG against twice its
# decoded RGBA size.
#
#   bench/convert.sh            (ROUNDS=5 by default; BENCH_DIR=/tmp/bench)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${QRV_SHARED:-$ROOT/../shared}
export BENCH_DIR=${BENCH_DIR:-/tmp/bench}
B=$BENCH_DIR
ROUNDS=${ROUNDS:-5}
PY=/usr/bin/python3

"$ROOT/scripts/install-deps.sh"
[ -f "$B/jpg/img_39.jpg" ] && [ -f "$B/big/big_50mp.jpg" ] || bash "$SHARED/bench/make_corpus.sh"

BUILD=$ROOT/build/release
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target qrv-convert >/dev/null
QRV=$BUILD/qrv-convert
CFG=$(mktemp -d)/bench.conf
O=$B/out-qrv-bench
mkdir -p "$O"

echo "== 40 JPEG 4000x3000 -> fit 1024x768, quality 75 ($ROUNDS interleaved rounds; ratios are row/column wall time)"
cd "$B/jpg"
CORES=$(nproc)
echo "(machine: $CORES cores; load before: $(cut -d' ' -f1-3 /proc/loadavg))"
"$PY" "$SHARED/bench/interleave.py" "$ROUNDS" "$O/interleave.json" \
  qrv-convert "rm -rf $O/qrv && $QRV convert --config $CFG --yes --quiet --size 1024x768 -q 75 -o $O/qrv $B/jpg" \
  qrv-convert-1core "rm -rf $O/qrv1 && $QRV convert --config $CFG --yes --quiet --jobs 1 --size 1024x768 -q 75 -o $O/qrv1 $B/jpg" \
  imagemagick "rm -rf $O/im && mkdir -p $O/im && /usr/bin/mogrify -path $O/im -resize 1024x768 -quality 75 *.jpg" \
  vipsthumbnail "rm -rf $O/vips && mkdir -p $O/vips && vipsthumbnail -s 1024x768 -o '$O/vips/%s.jpg[Q=75]' *.jpg" \
  vipsthumbnail-2proc "rm -rf $O/vips2 && mkdir -p $O/vips2 && ls *.jpg | xargs -P 2 -n 20 vipsthumbnail -s 1024x768 -o '$O/vips2/%s.jpg[Q=75]'"
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"

"$PY" - "$O/interleave.json" "$CORES" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))['results']
cores = int(sys.argv[2])
q = r['qrv-convert']['median_wall']
q1 = r['qrv-convert-1core']['median_wall']
im = r['imagemagick']['median_wall']
vips = r['vipsthumbnail']['median_wall']
vips2 = r['vipsthumbnail-2proc']['median_wall']
print()
print('qrv-convert is %.2fx faster than ImageMagick   (goal: at least 3x)' % (im / q))
print('qrv-convert takes %.2fx the time of vipsthumbnail (goal: at most 1.3x)' % (q / vips))
print('qrv-convert on %d cores takes %.2fx its time on one core (goal on 2 cores: at most 0.6x)' % (cores, q / q1))
print('qrv-convert on %d cores takes %.2fx the time of vipsthumbnail in two processes (goal on 2 cores: about 0.55x)'
      % (cores, q / vips2))
print('qrv-convert on one core takes %.2fx the time of vipsthumbnail in two processes' % (q1 / vips2))
PY

echo
echo "== peak memory, one image (/usr/bin/time -v)"
mem() { # label command...
  local label=$1; shift
  mkdir -p "$O/m"
  /usr/bin/time -v -o "$O/time.txt" "$@" >/dev/null 2>&1 || { echo "FAILED: $*"; return; }
  awk -F': ' -v l="$label" '/Maximum resident/{rss=$2/1024} /Elapsed/{e=$2} END{printf "%-28s %8.1f MB  %s s\n", l, rss, e}' "$O/time.txt"
}
mem qrv-convert-12mp "$QRV" convert --config "$CFG" --yes --on-duplicate replace --size 1024x768 -q 75 -o "$O/m" "$B/jpg/img_00.jpg"
mem qrv-convert-50mp "$QRV" convert --config "$CFG" --yes --on-duplicate replace --size 1024x768 -q 75 -o "$O/m" "$B/big/big_50mp.jpg"
mem qrv-convert-50mp-full "$QRV" convert --config "$CFG" --yes --on-duplicate replace --percent 100 -q 75 -o "$O/m" "$B/big/big_50mp.jpg"
mem vipsthumbnail-50mp vipsthumbnail -s 1024x768 -o "$O/m/v.jpg[Q=75]" "$B/big/big_50mp.jpg"
mem imagemagick-50mp /usr/bin/convert "$B/big/big_50mp.jpg" -resize 1024x768 -quality 75 "$O/m/i.jpg"
echo "(the 50-megapixel JPEG decodes to $((8000 * 6250 * 4 / 1048576)) MB of RGBA; the goal is below twice that)"
