#!/usr/bin/env python3
"""A sprite sheet for the transparency benchmarks.

    bench/make_sprite_sheet.py OUTPUT.png

Tiles the first 16 of Adwaita's 512 x 512 device icons (Debian's
adwaita-icon-theme, sorted by name) four by four into a 2048 x 2048 RGBA
PNG: anti-aliased edges, soft shadows and wide fully transparent areas, as
icon and UI sheets have. Needs Pillow.
"""
import glob
import sys

from PIL import Image

if len(sys.argv) != 2:
    raise SystemExit(__doc__)
icons = sorted(glob.glob("/usr/share/icons/Adwaita/512x512/devices/*.png"))[:16]
if len(icons) < 16:
    raise SystemExit("needs adwaita-icon-theme (16 icons in /usr/share/icons/Adwaita/512x512/devices)")
sheet = Image.new("RGBA", (2048, 2048), (0, 0, 0, 0))
for i, path in enumerate(icons):
    with Image.open(path) as icon:
        sheet.paste(icon.convert("RGBA"), ((i % 4) * 512, (i // 4) * 512))
sheet.save(sys.argv[1], optimize=False)
