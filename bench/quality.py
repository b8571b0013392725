#!/usr/bin/python3
"""Resampling quality of qrv-convert against peer tools, in one run on the same inputs.

1. PSNR of each tool's fit-into-box result against a reference made from the
   full-resolution decode by a Lanczos-3 filter in linear light (per channel,
   float), encoded back to sRGB at the size the tool produced.
2. A zone plate (rings whose frequency grows to the source's Nyquist frequency
   at the corners) fitted into the same box: the energy left where the rings
   exceed the output's Nyquist frequency (an ideal filter leaves flat grey
   there) and, as a check that nothing is blurred away, the contrast kept in
   the rings the output can show.

    quality.py OUTDIR BOX TOOL=COMMAND... -- IMAGE...
COMMAND is a shell command with {in} and {out} (a folder) in it, writing a PNG; the tool's
single output file in {out} is read back.
"""
import glob
import os
import shlex
import subprocess
import sys

import numpy as np
from PIL import Image, ImageOps


def to_linear(a):
    return np.where(a <= 0.04045, a / 12.92, ((a + 0.055) / 1.055) ** 2.4)


def to_srgb(l):
    l = np.clip(l, 0.0, 1.0)
    return np.where(l <= 0.0031308, l * 12.92, 1.055 * np.power(l, 1 / 2.4) - 0.055)


def load_rgb(path):
    im = Image.open(path)
    im = ImageOps.exif_transpose(im)
    return np.asarray(im.convert('RGB'), dtype=np.float32) / 255.0


_linear_cache = {}


def reference(path, size):
    if path not in _linear_cache:
        _linear_cache.clear()
        _linear_cache[path] = to_linear(load_rgb(path)).astype(np.float32)
    lin = _linear_cache[path]
    chans = [np.asarray(Image.fromarray(np.ascontiguousarray(lin[..., c]), 'F').resize(size, Image.LANCZOS))
             for c in range(3)]
    return to_srgb(np.stack(chans, axis=-1)) * 255.0


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return float('inf') if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def run_tool(command, src, outdir):
    subprocess.run(['rm', '-rf', outdir], check=True)
    os.makedirs(outdir)
    cmd = command.replace('{in}', shlex.quote(src)).replace('{out}', shlex.quote(outdir))
    r = subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    files = sorted(glob.glob(os.path.join(outdir, '*')))
    if r.returncode != 0 or len(files) != 1:
        sys.stderr.write('FAILED (%d): %s\n%s\n' % (r.returncode, cmd, r.stderr[-2000:]))
        return None
    return np.asarray(Image.open(files[0]).convert('RGB'), dtype=np.float32)


def zone_plate(path, w=4000, h=3000):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    rmax = np.hypot(w / 2, h / 2)
    r2 = (xx + 0.5 - w / 2) ** 2 + (yy + 0.5 - h / 2) ** 2
    a = 127.5 + 127.5 * np.cos(np.pi * r2 / (2 * rmax))
    Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8), 'L').save(path)
    return w, h


def ring_energy(out, sw, sh):
    """Variance (8-bit units squared) where the rings pass the output's Nyquist frequency."""
    g = out[..., 1].astype(np.float64)
    oh, ow = g.shape
    scale = ow / sw
    yy, xx = np.mgrid[0:oh, 0:ow].astype(np.float64)
    r = np.hypot(xx + 0.5 - ow / 2, yy + 0.5 - oh / 2) / scale  # in source pixels
    cutoff = scale * np.hypot(sw / 2, sh / 2)  # ring frequency r / (2 rmax) = scale / 2
    above = g[r > cutoff]
    far = g[r > 1.25 * cutoff]
    kept = g[r < 0.5 * cutoff]
    return above.var(), far.var(), kept.var()


def main():
    outdir, box = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    sep = rest.index('--')
    tools = [t.split('=', 1) for t in rest[:sep]]
    images = rest[sep + 1:]
    names = [t[0] for t in tools]
    width = max(14, max(len(n) for n in names) + 2)

    print('== PSNR (dB) against linear-light Lanczos-3 from the full-resolution decode; fit into %s, PNG output'
          % box)
    print('%-22s' % 'image' + ''.join('%*s' % (width, n) for n in names))
    sums = {n: [] for n in names}
    for src in images:
        row = '%-22s' % os.path.basename(src)[:21]
        for name, cmd in tools:
            out = run_tool(cmd, src, os.path.join(outdir, name))
            if out is None:
                row += '%*s' % (width, 'failed')
                continue
            ref = reference(src, (out.shape[1], out.shape[0]))
            v = psnr(out, ref)
            sums[name].append(v)
            row += '%*.2f' % (width, v)
        print(row, flush=True)
    print('%-22s' % 'mean' + ''.join('%*.2f' % (width, np.mean(sums[n])) if sums[n] else '%*s' % (width, '-')
                                     for n in names))
    first, peer = names[0], 'vipsthumbnail'
    if peer in sums and sums[first] and len(sums[first]) == len(sums[peer]):
        d = [a - b for a, b in zip(sums[first], sums[peer])]
        print('%s against %s: %+.2f dB on average, %+.2f dB on the worst image (goal: no worse than -0.50)'
              % (first, peer, np.mean(d), min(d)))

    print()
    print('== zone plate 4000x3000 (rings up to the source Nyquist frequency) fitted into %s' % box)
    print('   variance in 8-bit units^2: aliased = beyond the output Nyquist frequency (ideal: 0),')
    print('   far = beyond 1.25x that, kept = rings below half of it (the contrast that should stay)')
    zp = os.path.join(outdir, 'zoneplate.png')
    sw, sh = zone_plate(zp)
    print('%-22s%12s%12s%12s' % ('tool', 'aliased', 'far', 'kept'))
    energies = {}
    for name, cmd in tools:
        out = run_tool(cmd, zp, os.path.join(outdir, name))
        if out is None:
            print('%-22s%12s' % (name, 'failed'))
            continue
        above, far, kept = ring_energy(out, sw, sh)
        energies[name] = above
        print('%-22s%12.2f%12.1f%12.1f' % (name, above, far, kept), flush=True)
    if names[0] in energies and len(energies) > 1:
        best = min((v, n) for n, v in energies.items() if n != names[0])
        print('%s leaves %.2fx the aliased energy of the cleanest peer (%s)'
              % (names[0], energies[names[0]] / best[0], best[1]))


if __name__ == '__main__':
    main()
