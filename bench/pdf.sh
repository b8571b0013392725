#!/usr/bin/env bash
# PDF export against peer tools, in one run on the same inputs: the 40
# twelve-megapixel JPEGs of the bench corpus gathered into one A4 document by
# `qrv-convert pdf` (without and with a password), by img2pdf (lossless: the
# JPEG bytes go in as they are, like ours) and by ImageMagick
# (`convert *.jpg out.pdf`); then 400 pages (the 40 files ten times) by
# qrv-convert and img2pdf. Every command runs under /usr/bin/time -v, in
# round-robin rounds (order reversed every other round) so machine noise hits
# all alike; the medians of wall time, user+sys time, peak resident memory and
# the file size are printed with the goals:
#   - with a password, at most 1.2x img2pdf's time and 1.05x its file size
#     (img2pdf cannot encrypt: it is measured without);
#   - peak memory of qrv-convert below 100 MB at 40 and at 400 pages.
# ImageMagick decodes every page into memory at once (8 bytes a pixel), so it
# gets its limits raised for the run (in a private mount namespace: the system
# policy file is not changed) and is left out of the 400-page round, which
# would need some 38 GB.
#
#   bench/pdf.sh     (ROUNDS=3 by default; BENCH_DIR=/tmp/bench; QRV=path to
#                     measure another build of qrv-convert)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${QRV_SHARED:-$ROOT/../shared}
export BENCH_DIR=${BENCH_DIR:-/tmp/bench}
B=$BENCH_DIR
ROUNDS=${ROUNDS:-3}
PY=/usr/bin/python3

# The peers are installed here, when the benchmark runs, not with the project's dependencies.
missing=()
for p in img2pdf imagemagick time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
"$ROOT/scripts/install-deps.sh"
[ -f "$B/jpg/img_39.jpg" ] || bash "$SHARED/bench/make_corpus.sh"

if [ -z "${QRV:-}" ]; then
  BUILD=$ROOT/build/release
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRV_SANITIZE=OFF -DQRV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target qrv-convert >/dev/null
  QRV=$BUILD/qrv-convert
fi

O=$B/out-pdf-bench
rm -rf "$O"
mkdir -p "$O"
CFG=$O/bench.conf
PASSWORD_FILE=$O/password
printf 'correct horse battery staple\n' >"$PASSWORD_FILE"

# ImageMagick 6 with the PDF coder allowed and room for 40 decoded pages.
IM_POLICY=$O/im-policy.xml
sed -e 's/rights="none" pattern="PDF"/rights="read|write" pattern="PDF"/' \
  -e 's/name="memory" value="[^"]*"/name="memory" value="8GiB"/' \
  -e 's/name="map" value="[^"]*"/name="map" value="16GiB"/' \
  -e 's/name="area" value="[^"]*"/name="area" value="2GP"/' \
  -e 's/name="disk" value="[^"]*"/name="disk" value="32GiB"/' \
  /etc/ImageMagick-6/policy.xml >"$IM_POLICY"
IM="unshare -m sh -c 'mount --bind $IM_POLICY /etc/ImageMagick-6/policy.xml && exec /usr/bin/convert \"\$@\"' sh"

cd "$B/jpg"
FILES40="img_*.jpg"
FILES400=""
for _ in 1 2 3 4 5 6 7 8 9 10; do FILES400="$FILES400 $FILES40"; done
QRV_PDF="$QRV pdf --config $CFG --quiet --paper A4 --fit"
ENC="--encrypt --password-file $PASSWORD_FILE"

# name | pages | password (for reading the result back) | command ({} = output file)
COMMANDS=(
  "qrv-convert|40||$QRV_PDF $FILES40 -o {}"
  "qrv-convert-password|40|yes|$QRV_PDF $ENC $FILES40 -o {}"
  "img2pdf|40||img2pdf --pagesize A4 --fit into -o {} $FILES40"
  "imagemagick|40||$IM $FILES40 {}"
  "qrv-convert-400|400||$QRV_PDF $FILES400 -o {}"
  "qrv-convert-400-password|400|yes|$QRV_PDF $ENC $FILES400 -o {}"
  "img2pdf-400|400||img2pdf --pagesize A4 --fit into -o {} $FILES400"
)

RESULTS=$O/results.tsv
printf 'name\tround\twall_s\tcpu_s\tpeak_kb\tbytes\tload1\n' >"$RESULTS"
echo "== 40 JPEG 4000x3000 -> one A4 PDF, and 400 pages ($ROUNDS rounds; $(nproc) cores)"
echo "(load before: $(cut -d' ' -f1-3 /proc/loadavg))"
for round in $(seq 1 "$ROUNDS"); do
  order=("${COMMANDS[@]}")
  if [ $((round % 2)) -eq 0 ]; then
    order=()
    for ((i = ${#COMMANDS[@]} - 1; i >= 0; i--)); do order+=("${COMMANDS[$i]}"); done
  fi
  for entry in "${order[@]}"; do
    IFS='|' read -r name pages password cmd <<<"$entry"
    out=$O/$name.pdf
    rm -f "$out"
    load=$(cut -d' ' -f1 /proc/loadavg)
    if ! /usr/bin/time -v -o "$O/time.txt" bash -c "${cmd//\{\}/$out}" >"$O/log.txt" 2>&1; then
      echo "FAILED: $name (round $round)"
      tail -5 "$O/log.txt"
      continue
    fi
    # The document must hold every page (and open with the password).
    info_args=()
    [ -n "$password" ] && info_args=(-upw "$(head -1 "$PASSWORD_FILE")")
    got=$(pdfinfo "${info_args[@]}" "$out" 2>/dev/null | awk '/^Pages:/{print $2}')
    [ "$got" = "$pages" ] || echo "WRONG: $name has ${got:-no} pages instead of $pages"
    awk -F': ' -v n="$name" -v r="$round" -v bytes="$(stat -c %s "$out")" -v load="$load" '
      /Maximum resident/ { rss = $2 }
      /User time/ { u = $2 }
      /System time/ { s = $2 }
      /Elapsed/ { k = split($2, a, ":"); e = 0; for (i = 1; i <= k; i++) e = e * 60 + a[i] }
      END { printf "%s\t%d\t%.2f\t%.2f\t%d\t%d\t%s\n", n, r, e, u + s, rss, bytes, load }' "$O/time.txt" >>"$RESULTS"
  done
  echo "(round $round done; load $(cut -d' ' -f1-3 /proc/loadavg))"
done
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"

"$PY" - "$RESULTS" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter='\t'))
by = {}
for r in rows:
    by.setdefault(r['name'], []).append(r)
med = lambda name, key: statistics.median(float(r[key]) for r in by[name])
print()
print('%-26s %9s %9s %10s %10s %6s' % ('command', 'wall s', 'cpu s', 'peak MB', 'PDF MB', 'runs'))
for name, runs in by.items():
    print('%-26s %9.2f %9.2f %10.1f %10.1f %6d' % (name, med(name, 'wall_s'), med(name, 'cpu_s'),
          med(name, 'peak_kb') / 1024, med(name, 'bytes') / 1e6, len(runs)))

def ratio(a, b, key):
    """Median of the per-round ratios a/b (same round, same load)."""
    ra = {r['round']: float(r[key]) for r in by.get(a, [])}
    rb = {r['round']: float(r[key]) for r in by.get(b, [])}
    common = [k for k in ra if k in rb and rb[k] > 0]
    return statistics.median(ra[k] / rb[k] for k in common) if common else float('nan')

print()
for q, peer in (('qrv-convert-password', 'img2pdf'), ('qrv-convert', 'img2pdf'),
                ('qrv-convert-400-password', 'img2pdf-400')):
    if q in by and peer in by:
        t, c, s = ratio(q, peer, 'wall_s'), ratio(q, peer, 'cpu_s'), ratio(q, peer, 'bytes')
        goal = '  (goal with a password: time <= 1.2x, size <= 1.05x)' if q == 'qrv-convert-password' else ''
        print('%s / %s: time %.2fx, cpu %.2fx, size %.3fx%s' % (q, peer, t, c, s, goal))
if 'qrv-convert' in by and 'imagemagick' in by:
    print('imagemagick / qrv-convert: time %.1fx, peak memory %.1fx' % (
        ratio('imagemagick', 'qrv-convert', 'wall_s'), ratio('imagemagick', 'qrv-convert', 'peak_kb')))
for name in ('qrv-convert', 'qrv-convert-password', 'qrv-convert-400', 'qrv-convert-400-password'):
    if name in by:
        peak = max(float(r['peak_kb']) for r in by[name]) / 1024
        print('%s: highest peak memory %.1f MB (goal: below 100 MB)' % (name, peak))
PY
