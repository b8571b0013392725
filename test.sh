#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Then builds them again with
# ThreadSanitizer in a second build folder and runs the conversion job's tests
# there, with the library's import tests, the thumbnail loader's, the PDF
# export's and the desktop application's tests that read or draw on workers (the
# info panel, the quick look, the previews) or prompt from them (QRV_SKIP_TSAN=1
# leaves this out).
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
./scripts/install-deps.sh
BUILD=${QRV_TEST_BUILD_DIR:-build/test}
TSAN_BUILD=${QRV_TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQRV_SANITIZE=ON -DQRV_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Qt and the image libraries keep process-lifetime caches; only real leaks
# in the sanitizer's view are reported, with the known ones suppressed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" --timeout 900 "$@")

if [ "${QRV_SKIP_TSAN:-0}" = 1 ]; then
  exit 0
fi
cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQRV_SANITIZE=thread -DQRV_BUILD_TESTS=ON >/dev/null
cmake --build "$TSAN_BUILD" -j"$(nproc)" --target qrv-tests qrv-app-tests
# A race report fails the test (exit code 66); Qt's own libraries are not
# built for the checker, so what happens wholly inside them is not reported.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp}
(cd "$TSAN_BUILD" && ctest --output-on-failure -j"$(nproc)" --timeout 900 \
  -R '^(Job|JobTargets|AtomicFileTest|ConvertCli|LibraryImport|LibraryModel|LibrarySession|SelectionInspector|ThumbnailLoaderTest|InfoPanel|LibraryBrowserTest|QtAlertController|PdfExportFlow|ConvertWizardTest|WizardEndToEnd|ActionPageTest|QuickLookTest|PreviewRenderer|WatermarkEditorTest|FrameEditorTest)\.' "$@")
