#!/usr/bin/python3
"""Makes a synthetic 4000 x 3000 screenshot as a 24-bit BMP: windows with
title bars, toolbars of buttons, lists of text lines and flat panels, drawn
in about two hundred colours with no anti-aliasing, as user interfaces are.
The benchmarks use it beside the photographs: a picture whose colours fit a
256-colour palette exactly.

    bench/make_screenshot.py [OUTPUT]    default OUTPUT: screenshot-4000x3000.bmp
"""
import os
import random
import sys

from PIL import Image, ImageDraw

out = sys.argv[1] if len(sys.argv) > 1 else "screenshot-4000x3000.bmp"
rng = random.Random(20)
W, H = 4000, 3000
# A theme of greys and a few accent colours, each with lighter and darker shades.
accents = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(30)]
shade = lambda c, k: tuple(max(0, min(255, int(v * k))) for v in c)
colours = [(g, g, g) for g in range(0, 256, 8)]
colours += [shade(c, k) for c in accents for k in (0.6, 0.8, 1.0, 1.15, 1.3)]

img = Image.new("RGB", (W, H), (0x3A, 0x6E, 0xA5))
d = ImageDraw.Draw(img)
for _ in range(40):  # windows
    x0, y0 = rng.randrange(-200, W - 400), rng.randrange(-100, H - 300)
    w, h = rng.randrange(600, 1800), rng.randrange(400, 1400)
    face, title = rng.choice(colours), rng.choice(accents)
    d.rectangle([x0, y0, x0 + w, y0 + h], fill=face, outline=(0, 0, 0))
    d.rectangle([x0 + 1, y0 + 1, x0 + w - 1, y0 + 28], fill=title)
    d.text((x0 + 8, y0 + 8), "Window %d - Palettra" % rng.randrange(1000), fill=(255, 255, 255))
    for b in range(rng.randrange(3, 12)):  # toolbar buttons
        bx = x0 + 8 + b * 70
        if bx + 64 > x0 + w:
            break
        d.rectangle([bx, y0 + 36, bx + 64, y0 + 60], fill=rng.choice(colours), outline=shade(face, 0.6))
        d.text((bx + 6, y0 + 42), "Btn%d" % b, fill=(0, 0, 0))
    ink = rng.choice(colours[:8])
    for line in range(y0 + 72, y0 + h - 16, 18):  # a list of text lines
        if rng.random() < 0.1:
            d.rectangle([x0 + 6, line - 2, x0 + w - 6, line + 14], fill=rng.choice(accents))
        d.text((x0 + 12, line), "item %05d  %s" % (rng.randrange(99999), "x" * rng.randrange(5, 60)), fill=ink)
img.save(out + ".part", "BMP")
os.replace(out + ".part", out)
print(f"{out}: {W} x {H}, {len(img.getcolors(1 << 24))} colours")
