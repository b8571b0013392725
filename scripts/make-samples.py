#!/usr/bin/python3
"""Draws the sample photos bundled with the program (resources/samples/).

They are painted here, not taken from anywhere: a few landscapes with sky,
sun, hills and water, with sensor-like grain, saved as camera JPEGs carrying
full EXIF (make, model, exposure, ISO, dates, lens, GPS) - one of them stored
sideways with orientation 6, as a camera held upright writes it.
Run with Debian's python3-pil and python3-numpy; the output is deterministic.
"""
import os
import numpy as np
from PIL import Image, ImageDraw, ImageFilter, TiffImagePlugin

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'samples')
R = TiffImagePlugin.IFDRational


def landscape(w, h, seed, sky_top, sky_bottom, sun, hills, water):
    rng = np.random.default_rng(seed)
    y = np.linspace(0, 1, h, dtype=np.float32)[:, None]
    sky = (np.array(sky_top, np.float32) * (1 - y[..., None]) + np.array(sky_bottom, np.float32) * y[..., None])
    img = np.broadcast_to(sky, (h, w, 3)).copy()
    im = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    d = ImageDraw.Draw(im)
    sx, sy, sr = sun
    for k in range(12, 0, -1):  # halo
        c = tuple(int(255 - (255 - v) * k / 14) for v in (255, 214, 150))
        d.ellipse((sx - sr * (1 + k / 6), sy - sr * (1 + k / 6), sx + sr * (1 + k / 6), sy + sr * (1 + k / 6)),
                  fill=c + (0,) if False else c)
    im = im.filter(ImageFilter.GaussianBlur(w / 60))
    d = ImageDraw.Draw(im)
    d.ellipse((sx - sr, sy - sr, sx + sr, sy + sr), fill=(255, 246, 214))
    for i, (base, amp, colour) in enumerate(hills):
        xs = np.arange(0, w + 8, 8)
        ys = base * h + amp * h * (np.sin(xs / w * (3 + i) * np.pi + seed + i) * 0.6
                                   + np.sin(xs / w * (7 + 2 * i) * np.pi + i * 1.7) * 0.4)
        d.polygon([(0, h)] + list(zip(xs.tolist(), ys.tolist())) + [(w, h)], fill=colour)
    if water:
        top = int(h * water)
        d.rectangle((0, top, w, h), fill=(40, 78, 112))
        for k in range(0, h - top, 6):
            d.line((0, top + k, w, top + k), fill=(60 + k % 30, 100, 138), width=1)
    a = np.asarray(im.filter(ImageFilter.GaussianBlur(1.2)), dtype=np.float32)
    a += rng.standard_normal((h, w, 1), dtype=np.float32) * 3.0
    a += rng.standard_normal((h, w, 3), dtype=np.float32) * 1.2
    return Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8))


def exif(make, model, when, exposure, fnumber, iso, focal, lens, orientation, gps, w, h):
    ex = Image.Exif()
    ex[0x010F] = make
    ex[0x0110] = model
    ex[0x0112] = orientation
    ex[0x011A] = R(300, 1)
    ex[0x011B] = R(300, 1)
    ex[0x0128] = 2
    ex[0x0131] = 'QRV sample painter 1.0'
    ex[0x0132] = when
    ex[0x013B] = 'QRV Image Converter samples'
    sub = ex.get_ifd(0x8769)
    sub[0x829A] = R(*exposure)
    sub[0x829D] = R(*fnumber)
    sub[0x8822] = 3
    sub[0x8827] = iso
    sub[0x9000] = b'0232'
    sub[0x9003] = when
    sub[0x9004] = when
    sub[0x9207] = 5
    sub[0x9209] = 16
    sub[0x920A] = R(*focal)
    sub[0xA002] = w
    sub[0xA003] = h
    sub[0xA402] = 0
    sub[0xA403] = 0
    sub[0xA406] = 1
    sub[0xA434] = lens
    ex[0x8769] = sub
    if gps:
        g = ex.get_ifd(0x8825)
        lat, lon = gps
        def dms(v):
            v = abs(v)
            d = int(v); m = int((v - d) * 60); s = (v - d - m / 60) * 3600
            return (R(d, 1), R(m, 1), R(int(s * 100), 100))
        g[1] = 'N' if lat >= 0 else 'S'
        g[2] = dms(lat)
        g[3] = 'E' if lon >= 0 else 'W'
        g[4] = dms(lon)
        ex[0x8825] = g
    return ex


def save(im, name, **kw):
    w, h = im.size
    ex = exif(w=w, h=h, **kw)
    im.save(os.path.join(OUT, name), 'JPEG', quality=88, subsampling=2, exif=ex.tobytes())
    print('wrote', name, os.path.getsize(os.path.join(OUT, name)))


os.makedirs(OUT, exist_ok=True)
lake = landscape(1600, 1200, 3, (70, 120, 200), (245, 200, 150), (1150, 430, 70),
                 [(0.55, 0.05, (92, 110, 140)), (0.66, 0.04, (60, 90, 70))], 0.74)
save(lake, 'lake-evening.jpg', make='Nikon', model='Nikon D700', when='2024:08:17 19:42:05',
     exposure=(1, 250), fnumber=(56, 10), iso=200, focal=(35, 1), lens='24-70mm f/2.8',
     orientation=1, gps=(46.4983, 11.3548))

hills = landscape(1600, 1200, 11, (120, 170, 230), (225, 235, 245), (320, 250, 55),
                  [(0.5, 0.07, (120, 150, 110)), (0.62, 0.05, (80, 120, 60)), (0.8, 0.04, (50, 90, 40))], None)
save(hills, 'green-hills.jpg', make='Canon', model='Canon EOS 5D Mark III', when='2024:05:02 10:15:33',
     exposure=(1, 500), fnumber=(80, 10), iso=100, focal=(50, 1), lens='EF50mm f/1.4 USM',
     orientation=1, gps=None)

# A portrait scene, stored as the sensor saw it (turned on its side) with orientation 6.
tower = landscape(1200, 1600, 29, (30, 40, 90), (230, 120, 90), (600, 520, 80),
                  [(0.7, 0.03, (40, 40, 60)), (0.82, 0.03, (25, 25, 35))], None)
d = ImageDraw.Draw(tower)
d.rectangle((540, 700, 660, 1400), fill=(30, 30, 40))
d.polygon([(530, 700), (600, 560), (670, 700)], fill=(30, 30, 40))
stored = tower.transpose(Image.ROTATE_90)  # what a camera held upright stores
save(stored, 'tower-portrait.jpg', make='FUJIFILM', model='X-T3', when='2023:11:24 17:03:48',
     exposure=(1, 60), fnumber=(28, 10), iso=800, focal=(23, 1), lens='XF23mmF1.4 R',
     orientation=6, gps=(48.8584, 2.2945))
