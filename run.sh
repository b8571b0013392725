#!/usr/bin/env bash
# Installs what is missing, builds QRV Image Converter optimised, and runs it:
# the desktop application when a display is present and the application is
# built; otherwise a demonstration conversion of the bundled sample photos.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$BUILD/qrv-image-converter" ]; then
  exec "$BUILD/qrv-image-converter" "$@"
fi

OUT=${QRV_DEMO_OUTPUT:-$PWD/out/demo}
CONFIG=$(mktemp -d)/demo.conf   # a throw-away preferences file: the demo never touches yours
echo
echo "Converting the bundled sample photos with the default settings"
echo "(upright, fit into 1024x768, JPEG quality 75, metadata kept) into $OUT"
echo
"$BUILD/qrv-convert" convert --config "$CONFIG" --yes --on-duplicate replace -o "$OUT" resources/samples/*.jpg
echo
echo "And with the bundled \"Gallery Print\" preset (a mat and a caption from each photo's EXIF) into $OUT/gallery"
echo
"$BUILD/qrv-convert" convert --config "$CONFIG" --yes --on-duplicate replace --preset "Gallery Print" \
  -o "$OUT/gallery" resources/samples/*.jpg
echo
echo "Convert your own photos the same way, for example:"
echo "  $BUILD/qrv-convert convert --size 1600x1200 -q 85 -o ~/Pictures/Converted ~/Pictures/*.jpg"
echo "  $BUILD/qrv-convert convert -f tiff --tiff-bits 16 --tiff-compression lzw -o out photo.jpg"
echo "  $BUILD/qrv-convert convert --frame \"White Border\" --watermark \"Shot Info\" -o out *.jpg"
echo "  $BUILD/qrv-convert convert --help"
