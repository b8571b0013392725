#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and benchmarking
# QRV Image Converter need. Only missing packages are installed; the package
# lists are refreshed once, and only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain (libclang-rt-dev: clang's sanitizer and libFuzzer runtimes, for fuzz/;
  # clang-format: the layout check of .ci/run)
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev clang-format
  # Qt 6 (qt6-base-dev: Core, Gui, Widgets, DBus, Test) and its image-format plugins
  # (TIFF, WebP, TGA, ICNS, ...); libqt6svg6: the SVG icon and image plugins that
  # draw the desktop application's icons and pictures
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6 libgl-dev
  # codecs and metadata
  libexiv2-dev libraw-dev libmagick++-6.q16-dev libtiff-dev libgif-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libimagequant-dev
  # colour conversion of CMYK sources through their profiles
  liblcms2-dev
  # HEIF/HEIC/AVIF (libheif1 brings its HEVC and AV1 decoders: libde265, dav1d, aom)
  libheif-dev libheif1 libde265-0 libdav1d6 libaom3
  # definition files, PDF, desktop integration (later steps)
  libplist-dev libqpdf-dev libglib2.0-dev
  # tests
  libgtest-dev libgmock-dev libimage-exiftool-perl libtiff-tools
  fonts-dejavu-core fonts-liberation2 fontconfig xvfb xauth tesseract-ocr tesseract-ocr-eng
  # rendering written PDF pages (pdftoppm) to check where their pixels land, and
  # checking every written PDF whole (qpdf --check)
  poppler-utils qpdf
  # benchmarks (peer tools and the input generator)
  imagemagick libvips-tools python3-pil python3-numpy time dpkg-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
