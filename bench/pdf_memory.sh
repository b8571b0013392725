#!/usr/bin/env bash
# Peak memory of `qrv-convert pdf` against the number of pages: the same
# 6-megapixel PNG (decoded, Flate-compressed while the file is written) and
# JPEG (embedded as is) photos gathered into documents of 4, 16 and 64 pages.
# Pages are made one at a time while the document is written, so the peak
# should stay near that of the first pages instead of growing with the count;
# printed beside it is the decoded size of one image for scale.
#
#   bench/pdf_memory.sh     (QRV=path/to/qrv-convert to measure another build;
#                            BENCH_DIR=/tmp/bench)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BENCH_DIR=${BENCH_DIR:-/tmp/bench}
B=$BENCH_DIR/pdf
PY=/usr/bin/python3

"$ROOT/scripts/install-deps.sh"
if [ -z "${QRV:-}" ]; then
  BUILD=$ROOT/build/release
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target qrv-convert >/dev/null
  QRV=$BUILD/qrv-convert
fi
CFG=$(mktemp -d)/bench.conf

mkdir -p "$B/png" "$B/jpg" "$B/out"
if [ ! -f "$B/png/p63.png" ] || [ ! -f "$B/jpg/p63.jpg" ]; then
  "$PY" - "$B" <<'EOF'
import sys
import numpy as np
from PIL import Image
b = sys.argv[1]
w, h = 3000, 2000
y, x = np.mgrid[0:h, 0:w]
for i in range(64):
    rng = np.random.default_rng(i)
    base = np.stack([(x * 255 // w + 3 * i) % 256, (y * 255 // h) % 256, ((x + y) // 23 + i) % 256], axis=-1)
    noise = rng.integers(0, 24, size=(h, w, 3))
    img = Image.fromarray(((base + noise) % 256).astype(np.uint8))
    img.save(f"{b}/png/p{i:02d}.png", compress_level=1)
    img.save(f"{b}/jpg/p{i:02d}.jpg", quality=90)
EOF
fi

echo "== peak resident memory of qrv-convert pdf (one decoded 3000x2000 RGB image: $((3000 * 2000 * 3 / 1048576)) MiB as 8-bit samples)"
printf '%-6s %6s %12s %10s %12s\n' kind pages "peak MiB" seconds "PDF MiB"
for kind in png jpg; do
  for n in 4 16 64; do
    files=$(ls "$B/$kind"/*."$kind" | head -n "$n")
    out=$B/out/$kind-$n.pdf
    # shellcheck disable=SC2086
    /usr/bin/time -f '%M %e' -o "$B/out/time" "$QRV" pdf --config "$CFG" --quiet --fit $files -o "$out"
    read -r kb secs <"$B/out/time"
    awk -v k="$kind" -v n="$n" -v kb="$kb" -v s="$secs" -v bytes="$(stat -c %s "$out")" \
      'BEGIN { printf "%-6s %6d %12.1f %10s %12.1f\n", k, n, kb / 1024, s, bytes / 1048576 }'
  done
done
