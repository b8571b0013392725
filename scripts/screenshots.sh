#!/usr/bin/env bash
# Renders every window of the desktop application under a virtual X server
# (Xvfb, 1400×1000, Fusion style, windows at fixed sizes) into docs/screenshots/,
# with the information panel filled from a photo of the sample corpus when
# ../shared/corpus is present. Look at the pictures after every change to a screen.
#   scripts/screenshots.sh [OUTPUT-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-docs/screenshots}
BUILD=${QRV_SCREENSHOT_BUILD_DIR:-build/test}
CORPUS=${QRV_CORPUS_DIR:-$PWD/../shared/corpus}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQRV_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$BUILD" -j2 --target qrv-screenshots
mkdir -p "$OUT"
# The same fonts and look on every machine: no desktop theme, no user settings.
export QT_QPA_PLATFORMTHEME= QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
xvfb-run -a -s "-screen 0 1400x1000x24" "$BUILD/tests/qrv-screenshots" "$OUT" "$CORPUS"
