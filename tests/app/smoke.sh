#!/usr/bin/env bash
# Start-up smoke test of the desktop application: the real program, under a
# virtual X server, opens a folder of three corpus photos given on its command
# line, paints their thumbnails and quits by itself (QRV_SMOKE_QUIT_AFTER_MS,
# described in src/app/main.cpp). Passes when it ends with exit code 0 after
# saying it painted the three thumbnails.
#   smoke.sh PROGRAM CORPUS-FOLDER
# Exits with 77 (skipped) when xvfb-run or the corpus is missing.
set -euo pipefail
PROGRAM=$1
CORPUS=$2
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: skipped"
  exit 77
fi
PHOTOS="$CORPUS/exif/cameras/exif-org"
if [ ! -d "$PHOTOS" ]; then
  echo "corpus not found at $CORPUS: skipped"
  exit 77
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/photos" "$WORK/home"
cp "$PHOTOS/canon-ixus.jpg" "$PHOTOS/kodak-dc240.jpg" "$PHOTOS/nikon-e950.jpg" "$WORK/photos/"

# A home of its own: no preferences, thumbnails or saved library of the user's.
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= QRV_SMOKE_QUIT_AFTER_MS=${QRV_SMOKE_QUIT_AFTER_MS:-60000}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

set +e
xvfb-run -a -s "-screen 0 1280x1024x24" "$PROGRAM" "$WORK/photos" >"$WORK/output.txt" 2>&1
code=$?
set -e
cat "$WORK/output.txt"
if [ "$code" -ne 0 ]; then
  echo "FAILED: the program ended with exit code $code"
  exit 1
fi
if ! grep -q "^qrv-smoke: 3 thumbnails painted" "$WORK/output.txt"; then
  echo "FAILED: the program did not report the three thumbnails painted"
  exit 1
fi
echo "passed"
