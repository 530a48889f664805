#!/usr/bin/env bash
# Side-by-side comparison of palettra-convert with ImageMagick, netpbm and
# Pillow on one 4000 x 3000 photograph (as BMP, and as PNG for the picture
# format row): for each operation the median wall
# time of the whole process (hyperfine, after one warm-up run), the ratio to
# palettra-convert, and the PSNR of each result against its input; for the
# dithered reductions also the PSNR after a Gaussian blur (sigma 1) and the
# mean SSIM of the luma (bench/quality.py), which tell how dithering is seen.
# All tools read and write files in the same folder. Then the converter
# against itself: -j 2 against -j 1 on the photograph for every target
# format, on a batch of 200 smaller pictures, and the peak memory of one
# conversion at each (whole process; ONLY=jobs runs just this part).
#
#   bench/compare.sh [PHOTO.bmp]
#
# Without PHOTO the photograph is made by bench/make_photo.sh. Environment:
#   RUNS=N               timed runs per command (default 5)
#   COMPARE_DIR=FOLDER   where inputs and results go (default: a new folder
#                        under $TMPDIR, removed at the end)
#   PALETTRA_CONVERT=... the converter to time (default build/cli/palettra-convert,
#                        built when missing)
#   ONLY=WORD            run only the operations whose name contains WORD
#                        (e.g. ONLY=dithered)
# Installs imagemagick, netpbm, pngquant, python3-pil, python3-numpy,
# python3-scipy and hyperfine when missing (scripts/deps.sh --compare).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" --compare

# The distribution's tools by full path: a directory earlier in PATH may hold
# other programs of the same name.
im=/usr/bin/convert-im6.q16
[[ -x "$im" ]] || im=/usr/bin/convert
python=/usr/bin/python3
export PATH="/usr/bin:/bin:$PATH"

converter="${PALETTRA_CONVERT:-$root/build/cli/palettra-convert}"
if [[ ! -x "$converter" ]]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" --target palettra-convert -j"$(nproc)" >/dev/null
  converter="$root/build/cli/palettra-convert"
fi

if [[ -n "${COMPARE_DIR:-}" ]]; then
  work="$COMPARE_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/palettra-compare-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi

photo="${1:-}"
if [[ -z "$photo" ]]; then
  photo="$work/photo.bmp"
  [[ -f "$photo" ]] || "$root/bench/make_photo.sh" "$photo" >/dev/null
fi

"$python" - "$converter" "$im" "$photo" "$work" "${RUNS:-5}" "$root/bench" "${ONLY:-}" <<'PY'
import json, math, os, shlex, subprocess, sys, time
from PIL import Image, ImageChops, ImageStat

converter, im, photo, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
only = sys.argv[7]
sys.path.insert(0, sys.argv[6])
import quality
q = shlex.quote
P = lambda name: os.path.join(work, name)

# The 215-colour halftone palette the converter renders onto: 6 red x 7 green
# x 5 blue levels and five more colours, as a 215 x 1 image for the peers.
red, green, blue = (0, 51, 102, 153, 204, 255), (0, 43, 85, 128, 171, 214, 255), (0, 64, 128, 192, 255)
palette = [(r, g, b) for r in red for g in green for b in blue]
palette += [(128, 0, 0), (128, 128, 0), (128, 0, 128), (192, 192, 192), (128, 128, 128)]
with open(P("halftone.ppm"), "wb") as f:
    f.write(b"P6\n215 1\n255\n" + bytes(c for rgb in palette for c in rgb))

with open(P("pil_octree.py"), "w") as f:
    f.write("import sys\nfrom PIL import Image\n"
            "Image.open(sys.argv[1]).quantize(256, method=Image.Quantize.FASTOCTREE).save(sys.argv[2])\n")
with open(P("pil_remap.py"), "w") as f:
    f.write("import sys\nfrom PIL import Image\n"
            "pal = Image.new('P', (1, 1)); pal.putpalette(Image.open(sys.argv[2]).convert('RGB').tobytes())\n"
            "Image.open(sys.argv[1]).convert('RGB').quantize(palette=pal, dither=Image.Dither.FLOYDSTEINBERG)"
            ".save(sys.argv[3])\n")

# The PNG input of the picture-format operation (Pillow's default compression)
# and the Pillow peer of it: open, quantize to 256 colours, save as BMP.
photo_png = P("photo.png")
Image.open(photo).save(photo_png)
with open(P("pil_png8.py"), "w") as f:
    f.write("import sys\nfrom PIL import Image\n"
            "Image.open(sys.argv[1]).quantize(256).save(sys.argv[2], 'BMP')\n")

# The 8-bit input of the run-length operation: the converter's own Normal reduction.
photo8 = P("photo8.bmp")
subprocess.run([converter, "-q", "--force", "-f", "8", photo, photo8], check=True)

pc = q(converter)
def pal(args, src, out): return f"{pc} -q --force {args} {q(src)} {q(out)}"
def magick(args, src, out): return f"{q(im)} {q(src)} {args} BMP3:{q(out)}"
def pnm(filters, src, out): return f"bmptopnm {q(src)} 2>/dev/null | {filters} 2>/dev/null | ppmtobmp -windows > {q(out)} 2>/dev/null"
def pil(script, args): return f"{q(sys.executable)} {q(P(script))} {args}"
def pngquant(n, out): return f"/usr/bin/pngquant {n} --force --output {q(out)} {q(photo_png)}"

# (operation, input, [(tool, command, output)], goal: (peer tool, factor), a list of them, or None)
ops = [
    ("24 -> 8 bits, Normal", photo, [
        ("palettra-convert -f 8 -m normal", pal("-f 8 -m normal", photo, P("n8.bmp")), P("n8.bmp")),
        ("Pillow quantize FASTOCTREE", pil("pil_octree.py", f"{q(photo)} {q(P('pil8.bmp'))}"), P("pil8.bmp")),
        ("ImageMagick +dither -colors 256", magick("+dither -colors 256 -type Palette", photo, P("im8.bmp")), P("im8.bmp")),
        ("netpbm pnmquant 256", pnm("pnmquant 256", photo, P("nq8.bmp")), P("nq8.bmp")),
    ], ("Pillow quantize FASTOCTREE", 10)),
    ("24 -> 8 bits, Fine", photo, [
        ("palettra-convert -f 8 -m fine", pal("-f 8 -m fine", photo, P("f8.bmp")), P("f8.bmp")),
        ("ImageMagick +dither -colors 256", magick("+dither -colors 256 -type Palette", photo, P("im8.bmp")), P("im8.bmp")),
        ("netpbm pnmquant 256", pnm("pnmquant 256", photo, P("nq8.bmp")), P("nq8.bmp")),
    ], ("ImageMagick +dither -colors 256", 10)),
    ("24 -> 4 bits, Normal", photo, [
        ("palettra-convert -f 4 -m normal", pal("-f 4 -m normal", photo, P("n4.bmp")), P("n4.bmp")),
        ("ImageMagick +dither -colors 16", magick("+dither -colors 16 -type Palette", photo, P("im4.bmp")), P("im4.bmp")),
        ("netpbm pnmquant 16", pnm("pnmquant 16", photo, P("nq4.bmp")), P("nq4.bmp")),
    ], None),
    ("24 -> 4 bits, Fine", photo, [
        ("palettra-convert -f 4 -m fine", pal("-f 4 -m fine", photo, P("f4.bmp")), P("f4.bmp")),
        ("ImageMagick +dither -colors 16", magick("+dither -colors 16 -type Palette", photo, P("im4.bmp")), P("im4.bmp")),
    ], None),
    ("8 bits -> 8-bit RLE", photo8, [
        ("palettra-convert -f 8rle", pal("-f 8rle --fallback", photo8, P("rle8.bmp")), P("rle8.bmp")),
        ("ImageMagick -compress RLE", magick("-compress RLE", photo8, P("imrle8.bmp")), P("imrle8.bmp")),
    ], ("ImageMagick -compress RLE", 6)),
    ("24 -> 215-colour halftone", photo, [
        ("palettra-convert -f halftone", pal("-f halftone", photo, P("ht.bmp")), P("ht.bmp")),
        ("Pillow Floyd-Steinberg remap", pil("pil_remap.py", f"{q(photo)} {q(P('halftone.ppm'))} {q(P('pilht.bmp'))}"), P("pilht.bmp")),
        ("ImageMagick -dither FloydSteinberg -remap", magick(f"-dither FloydSteinberg -remap {q(P('halftone.ppm'))} -type Palette", photo, P("imht.bmp")), P("imht.bmp")),
        ("netpbm pnmremap -fs", pnm(f"pnmremap -fs -mapfile={q(P('halftone.ppm'))}", photo, P("nqht.bmp")), P("nqht.bmp")),
    ], ("Pillow Floyd-Steinberg remap", 5)),
    ("PNG photo -> 8-bit BMP", photo_png, [
        ("palettra-convert photo.png -f 8", pal("-f 8", photo_png, P("png8.bmp")), P("png8.bmp")),
        ("ImageMagick -colors 256", magick("-colors 256", photo_png, P("impng8.bmp")), P("impng8.bmp")),
        ("Pillow open, quantize 256, save BMP", pil("pil_png8.py", f"{q(photo_png)} {q(P('pilpng8.bmp'))}"),
         P("pilpng8.bmp")),
    ], [("ImageMagick -colors 256", 4), ("Pillow open, quantize 256, save BMP", 4)]),
    ("24 -> 8 bits, dithered", photo, [
        ("palettra-convert -f 8 -m fine --dither fs", pal("-f 8 -m fine --dither fs", photo, P("fd8.bmp")), P("fd8.bmp")),
        ("palettra-convert -f 8 -m normal --dither fs", pal("-f 8 -m normal --dither fs", photo, P("nd8.bmp")), P("nd8.bmp")),
        ("pngquant 256 (PNG in and out)", pngquant(256, P("pq8.png")), P("pq8.png")),
        ("ImageMagick -colors 256", magick("-colors 256 -type Palette", photo, P("imd8.bmp")), P("imd8.bmp")),
    ], [("pngquant 256 (PNG in and out)", 10), ("ImageMagick -colors 256", 4)]),
    ("24 -> 4 bits, dithered", photo, [
        ("palettra-convert -f 4 -m fine --dither fs", pal("-f 4 -m fine --dither fs", photo, P("fd4.bmp")), P("fd4.bmp")),
        ("palettra-convert -f 4 -m normal --dither fs", pal("-f 4 -m normal --dither fs", photo, P("nd4.bmp")), P("nd4.bmp")),
        ("pngquant 16 (PNG in and out)", pngquant(16, P("pq4.png")), P("pq4.png")),
        ("ImageMagick -colors 16", magick("-colors 16 -type Palette", photo, P("imd4.bmp")), P("imd4.bmp")),
    ], [("pngquant 16 (PNG in and out)", 10), ("ImageMagick -colors 16", 4)]),
    ("24 -> black and white halftone", photo, [
        ("palettra-convert -f halftone-bw", pal("-f halftone-bw", photo, P("bw.bmp")), P("bw.bmp")),
        ("ImageMagick -monochrome", magick("-monochrome", photo, P("imbw.bmp")), P("imbw.bmp")),
        ("netpbm pamditherbw -fs", pnm("ppmtopgm | pamditherbw -fs | pamtopnm", photo, P("nqbw.bmp")), P("nqbw.bmp")),
    ], None),
]

# One untimed run first: it writes the result the PSNR is taken from and warms
# the caches. Commands that take longer than SLOW seconds are then timed 3
# times rather than RUNS times, so that the slowest peers do not take an hour.
SLOW = 5.0
timed = {}
def median_seconds(command):
    if command not in timed:
        start = time.perf_counter()
        subprocess.run(command, shell=True, check=True)
        n = runs if time.perf_counter() - start < SLOW else min(runs, 3)
        out = P("hyperfine.json")
        # hyperfine's own notes (outlier warnings) are left out of the table;
        # they are shown only when it fails.
        r = subprocess.run(["hyperfine", "--style", "none", "--runs", str(n), "--export-json", out, command],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit(f"hyperfine failed on: {command}\n{r.stderr}")
        with open(out) as f:
            timed[command] = (json.load(f)["results"][0]["median"], n)
    return timed[command]

def psnr(reference, result):
    a = Image.open(reference).convert("RGB")
    b = Image.open(result).convert("RGB")
    if a.size != b.size:
        return float("nan")
    sum2 = ImageStat.Stat(ImageChops.difference(a, b)).sum2
    mse = sum(sum2) / (3 * a.size[0] * a.size[1])
    return float("inf") if mse == 0 else 10 * math.log10(255 ** 2 / mse)

with Image.open(photo) as im0:
    print(f"photo: {photo} ({im0.size[0]} x {im0.size[1]}); results in {work}")
print(f"whole process, median of {runs} runs after one warm-up (3 runs for commands slower than {SLOW:g} s); "
      f"ratio = tool time / palettra-convert time; {os.cpu_count()} CPUs, load average "
      + " ".join(f"{x:.2f}" for x in os.getloadavg()))
goals = []
for name, source, tools, goal in ops:
    if only and only not in name:
        continue
    dithered = "dithered" in name
    print(f"\n{name}", flush=True)
    print(f"  {'tool':44} {'median s':>9} {'runs':>4} {'ratio':>7} {'PSNR dB':>8}"
          + (f" {'blurred':>8} {'SSIM':>6}" if dithered else ""))
    base = None
    for tool, command, output in tools:
        t, n = median_seconds(command)
        base = base or t
        if dithered:
            p, bp, ss = quality.measure(source, output)
            figures = f"{p:8.2f} {bp:8.2f} {ss:6.3f}"
        else:
            figures = f"{psnr(source, output):8.2f}"
        print(f"  {tool:44} {t:9.3f} {n:4} {t / base:6.2f}x {figures}", flush=True)
        for peer, factor in (goal if isinstance(goal, list) else [goal] if goal else []):
            if tool == peer:
                goals.append((name, peer, factor, t / base))

# -j 2 against -j 1: one file uses the threads inside its conversion, a
# batch converts two files at once.
jobs_goals = []
if not only or only in "jobs":
    cases = [("-f 1", photo), ("-f 4", photo), ("-f 4rle --fallback", photo), ("-f 8", photo),
             ("-f 8 -m normal", photo), ("-f 8rle --fallback", photo), ("-f 24", photo8),
             ("-f halftone", photo), ("-f halftone-bw", photo)]
    print(f"\n-j 2 against -j 1 on {os.path.basename(photo)}")
    print(f"  {'options':30} {'-j 1 s':>8} {'-j 2 s':>8} {'speed-up':>8} {'-j 1 MB':>8} {'-j 2 MB':>8} {'memory':>7}")
    peak = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True); "
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    for args, source in cases:
        t = {}
        mb = {}
        for j in (1, 2):
            command = pal(f"-j {j} {args}", source, P(f"j{j}.bmp"))
            t[j], _ = median_seconds(command)
            r = subprocess.run([sys.executable, "-c", peak] + shlex.split(command), capture_output=True, text=True,
                               check=True)
            mb[j] = int(r.stdout.split()[-1]) / 1024
        print(f"  {args:30} {t[1]:8.3f} {t[2]:8.3f} {t[1] / t[2]:7.2f}x {mb[1]:8.1f} {mb[2]:8.1f} {mb[2] / mb[1]:6.2f}x",
              flush=True)
        jobs_goals.append((f"one file {args}", 1.5, t[1] / t[2]))
        jobs_goals.append((f"memory {args} (-j 2 / -j 1, at most)", 1.3, mb[2] / mb[1]))
    # 200 pictures of 800 x 600 cut from the photograph.
    batch = P("batch")
    os.makedirs(batch, exist_ok=True)
    with Image.open(photo) as big:
        for i in range(200):
            x, y = (i * 97) % (big.size[0] - 800), (i * 61) % (big.size[1] - 600)
            big.crop((x, y, x + 800, y + 600)).save(os.path.join(batch, f"p{i:03}.bmp"))
    files = " ".join(q(os.path.join(batch, f"p{i:03}.bmp")) for i in range(200))
    for args in ("-f 8", "-f halftone"):
        t = {}
        for j in (1, 2):
            out = P(f"batch-out{j}")
            os.makedirs(out, exist_ok=True)
            t[j], _ = median_seconds(f"{pc} -q --force -j {j} {args} {files} --out-dir {q(out)}")
        print(f"  batch of 200, {args:16} {t[1]:8.3f} {t[2]:8.3f} {t[1] / t[2]:7.2f}x", flush=True)
        jobs_goals.append((f"batch of 200 {args}", 1.7, t[1] / t[2]))

print("\ngoals (palettra-convert at least N times faster than the peer):")
for name, peer, factor, ratio in goals:
    print(f"  {name:32} vs {peer:32} >= {factor}x: {ratio:5.2f}x {'met' if ratio >= factor else 'NOT met'}")
if jobs_goals:
    print("\ngoals for -j 2 against -j 1 (speed-up at least, memory at most):")
    for name, factor, ratio in jobs_goals:
        met = ratio <= factor if name.startswith("memory") else ratio >= factor
        print(f"  {name:50} {factor}x: {ratio:5.2f}x {'met' if met else 'NOT met'}")
PY
