#!/usr/bin/env python3
"""How close a colour-reduced picture is to its original.

    bench/quality.py [--over RRGGBB] ORIGINAL RESULT

Prints three figures on one line: plain PSNR (dB, over red, green and blue),
PSNR after a Gaussian blur of sigma 1 pixel of both pictures (how dithering
is seen from a normal distance: the eye averages neighbouring pixels), and
the mean SSIM of the luma (Gaussian window, sigma 1.5, the usual constants),
which punishes the grain that dithering adds. Needs Pillow and numpy; uses
scipy's filters when present (python3-scipy), else the same Gaussian done
with numpy. With --over, both pictures are first composited over that
colour (their alpha, if any, applied), as a picture with transparency is
seen on a page of that colour.
"""
import math
import sys

import numpy as np
from PIL import Image

try:
    from scipy.ndimage import gaussian_filter as _scipy_gaussian
except ImportError:
    _scipy_gaussian = None


def gaussian(a, sigma):
    """Gaussian blur of a 2-D array, edges reflected, truncated at 4 sigma."""
    if _scipy_gaussian is not None:
        return _scipy_gaussian(a, sigma, mode="reflect", truncate=4.0)
    radius = int(4.0 * sigma + 0.5)
    x = np.arange(-radius, radius + 1, dtype=np.float64)
    k = np.exp(-0.5 * (x / sigma) ** 2)
    k /= k.sum()
    out = a
    for axis in (0, 1):
        padded = np.pad(out, [(radius, radius) if i == axis else (0, 0) for i in range(2)], mode="symmetric")
        acc = np.zeros_like(out)
        for i, w in enumerate(k):
            acc += w * (padded[i:i + out.shape[0], :] if axis == 0 else padded[:, i:i + out.shape[1]])
        out = acc
    return out


def psnr(a, b):
    mse = float(np.mean((a - b) ** 2))
    return float("inf") if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def blurred_psnr(a, b):
    blur = lambda img: np.stack([gaussian(img[..., c], 1.0) for c in range(3)], axis=-1)
    return psnr(blur(a), blur(b))


def ssim_luma(a, b):
    luma = lambda img: img[..., 0] * 0.299 + img[..., 1] * 0.587 + img[..., 2] * 0.114
    x, y = luma(a), luma(b)
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mx, my = gaussian(x, 1.5), gaussian(y, 1.5)
    sxx = gaussian(x * x, 1.5) - mx * mx
    syy = gaussian(y * y, 1.5) - my * my
    sxy = gaussian(x * y, 1.5) - mx * my
    s = ((2 * mx * my + c1) * (2 * sxy + c2)) / ((mx * mx + my * my + c1) * (sxx + syy + c2))
    return float(np.mean(s))


def load(path, over=None):
    with Image.open(path) as im:
        if over is None:
            return np.asarray(im.convert("RGB"), dtype=np.float64)
        rgba = np.asarray(im.convert("RGBA"), dtype=np.float64)
        alpha = rgba[..., 3:4] / 255.0
        return rgba[..., :3] * alpha + np.array(over, dtype=np.float64) * (1.0 - alpha)


def measure(original, result, over=None):
    a, b = load(original, over), load(result, over)
    if a.shape != b.shape:
        raise SystemExit(f"{result}: size {b.shape[1]} x {b.shape[0]} differs from {a.shape[1]} x {a.shape[0]}")
    return psnr(a, b), blurred_psnr(a, b), ssim_luma(a, b)


if __name__ == "__main__":
    args = sys.argv[1:]
    over = None
    if len(args) == 4 and args[0] == "--over":
        colour = int(args[1].lstrip("#"), 16)
        over = (colour >> 16 & 255, colour >> 8 & 255, colour & 255)
        args = args[2:]
    if len(args) != 2:
        raise SystemExit(__doc__)
    p, bp, s = measure(args[0], args[1], over)
    print(f"{p:.2f} {bp:.2f} {s:.3f}")
