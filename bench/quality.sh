#!/usr/bin/env bash
# Resampling quality against peer tools, measured in one run on the same
# inputs: PSNR of each tool's 1024x768 fit against a linear-light Lanczos-3
# reference made from the full-resolution decode, and the energy a zone plate
# keeps beyond the output's Nyquist frequency (moiré). Outputs are PNG, so
# that resampling is compared without the noise of a lossy encoder.
#
#   bench/quality.sh [IMAGE...]   (default: five of the benchmark JPEGs and
#                                  three camera photos of the sample corpus)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${QRV_SHARED:-$ROOT/../shared}
export BENCH_DIR=${BENCH_DIR:-/tmp/bench}
B=$BENCH_DIR
BOX=${BOX:-1024x768}
PY=/usr/bin/python3

"$ROOT/scripts/install-deps.sh"
[ -f "$B/jpg/img_39.jpg" ] || bash "$SHARED/bench/make_corpus.sh"

BUILD=$ROOT/build/release
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target qrv-convert >/dev/null
QRV=${QRV:-$BUILD/qrv-convert}
CFG=$(mktemp -d)/bench.conf
O=$B/out-qrv-quality
mkdir -p "$O"

if [ $# -gt 0 ]; then
  IMAGES=("$@")
else
  IMAGES=("$B"/jpg/img_00.jpg "$B"/jpg/img_05.jpg "$B"/jpg/img_11.jpg "$B"/jpg/img_16.jpg "$B"/jpg/img_22.jpg)
  for f in "Sony DSC-H9.jpg" "FujiFilm FinePix F40fd.jpg" "Sigma DP1.jpg"; do
    [ -f "$SHARED/corpus/exif/cameras/mei/$f" ] && IMAGES+=("$SHARED/corpus/exif/cameras/mei/$f")
  done
fi

"$PY" "$ROOT/bench/quality.py" "$O" "$BOX" \
  "qrv-convert=$QRV convert --config $CFG --yes --quiet --size $BOX --format png -o {out} {in}" \
  "vipsthumbnail=vipsthumbnail -s $BOX -o '{out}/%s.png' {in}" \
  "vips-linear=vipsthumbnail --linear -s $BOX -o '{out}/%s.png' {in}" \
  "imagemagick=/usr/bin/convert {in} -auto-orient -resize $BOX {out}/out.png" \
  -- "${IMAGES[@]}"
