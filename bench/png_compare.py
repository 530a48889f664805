#!/usr/bin/python3
"""PNG encoding and decoding, whole process, beside Pillow in the same run:
for each 4000 x 3000 picture (RGB, and reduced to 256 colours by the Normal
method), palettra-convert writing PNG at each --png-compression level with
-j 1 and -j 2 (BMP in, PNG out), Pillow's default save of the same image,
and decoding (palettra-convert PNG -> 24-bit BMP, Pillow's open and load),
best of three, with sizes; --optipng adds optipng -o2's size (slow).
Prints the load average before and after: the figures mean little on a
busy machine.

    bench/png_compare.py CONVERTER PICTURE.bmp... [--optipng]

The pictures come from bench/make_photo.sh and bench/make_screenshot.py.
Everything is written in a temporary folder (put it on tmpfs: TMPDIR=/dev/shm).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image


def best_of(runs, action):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def main():
    args = [a for a in sys.argv[1:] if a != "--optipng"]
    optipng = "--optipng" in sys.argv
    if len(args) < 2:
        sys.exit(__doc__)
    converter, pictures = os.path.abspath(args[0]), args[1:]
    print("load before: %.2f %.2f %.2f" % os.getloadavg())
    with tempfile.TemporaryDirectory() as tmp:
        print("%-32s %9s %12s" % ("picture / writer", "seconds", "bytes"))
        for picture in pictures:
            base = os.path.splitext(os.path.basename(picture))[0]
            rgb = os.path.join(tmp, base + "-rgb.bmp")
            shutil.copy(picture, rgb)
            palette = os.path.join(tmp, base + "-palette.bmp")
            run(converter, "-f", "8", "-m", "normal", "--force", picture, palette)
            for source, kind in ((rgb, "rgb"), (palette, "palette")):
                name = base + " " + kind
                out = os.path.join(tmp, "out.png")
                target = ["-f", "8", "-m", "exact"] if kind == "palette" else ["-f", "24"]
                for level in ("fast", "default", "max"):
                    for jobs in ("1", "2"):
                        seconds = best_of(1 if level == "max" else 3, lambda: run(
                            converter, *target, "--png-compression", level, "-j", jobs, "--force", source, out))
                        print("%-32s %9.3f %12d" % ("%s %s -j %s" % (name, level, jobs), seconds, os.path.getsize(out)))
                    if level == "default":
                        shutil.copy(out, os.path.join(tmp, "default.png"))
                image = Image.open(source)
                image.load()
                pil = os.path.join(tmp, "pillow.png")
                seconds = best_of(3, lambda: image.save(pil))
                print("%-32s %9.3f %12d" % (name + " Pillow save", seconds, os.path.getsize(pil)))
                if optipng:
                    opt = os.path.join(tmp, "optipng.png")
                    shutil.copy(pil, opt)
                    run("optipng", "-quiet", "-o2", opt)
                    print("%-32s %9s %12d" % (name + " optipng -o2", "-", os.path.getsize(opt)))
                png = os.path.join(tmp, "default.png")
                decoded = os.path.join(tmp, "decoded.bmp")
                for jobs in ("1", "2"):
                    seconds = best_of(3, lambda: run(converter, "-f", "24", "-j", jobs, "--force", png, decoded))
                    print("%-32s %9.3f" % (name + " decode -j " + jobs, seconds))
                seconds = best_of(3, lambda: Image.open(png).load())
                print("%-32s %9.3f" % (name + " decode Pillow", seconds))
    print("load after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
