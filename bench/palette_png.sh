#!/usr/bin/env bash
# The job most people bring to a colour reducer: a PNG in (the 4000 x 3000
# photograph, and the 2048 x 2048 sheet of Adwaita icons with
# transparency), a palette PNG out, at 256 and 16 colours, undithered and
# dithered, beside pngquant and libvips (whose palette saving is
# libimagequant's, dithered). For each run: the median wall time of the
# whole process (hyperfine, one warm-up), the output's bytes, and
# bench/quality.py's figures (PSNR, blurred PSNR, luma SSIM); for the
# sheet, PSNR composited over white and over black.
#
#   bench/palette_png.sh [PHOTO.bmp]
#
# Environment: RUNS (timed runs, default 5), PALETTRA_CONVERT (default
# build/cli/palettra-convert), COMPARE_DIR (where files go; default a new
# folder under $TMPDIR, removed at the end). Installs the comparison tools
# when missing (scripts/deps.sh --compare).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" --compare
export PATH="/usr/bin:/bin:$PATH"
python=/usr/bin/python3
converter="${PALETTRA_CONVERT:-$root/build/cli/palettra-convert}"
[[ -x "$converter" ]] || "$root/scripts/build.sh" palettra-convert >/dev/null
converter="${PALETTRA_CONVERT:-$root/build/cli/palettra-convert}"

if [[ -n "${COMPARE_DIR:-}" ]]; then
  work="$COMPARE_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/palettra-png-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
photo="${1:-$work/photo.bmp}"
[[ -f "$photo" ]] || "$root/bench/make_photo.sh" "$photo" >/dev/null
[[ -f "$work/photo.png" ]] || "$converter" -q --force "$photo" "$work/photo.png"
[[ -f "$work/sheet.png" ]] || "$python" "$root/bench/make_sprite_sheet.py" "$work/sheet.png"

runs="${RUNS:-5}"
printf '%-10s %-38s %8s %10s  %s\n' picture command seconds bytes quality
for picture in photo sheet; do
  in="$work/$picture.png"
  for colours in 256 16; do
    bits=8
    [[ $colours == 16 ]] && bits=4
    declare -A commands=(
      ["palettra -f $bits -m best"]="$converter -q --force -f $bits -m best $in OUT"
      ["palettra -f $bits -m best --dither fs"]="$converter -q --force -f $bits -m best --dither fs $in OUT"
      ["pngquant --nofs $colours"]="pngquant --force --nofs --output OUT $colours $in"
      ["pngquant $colours"]="pngquant --force --output OUT $colours $in"
      ["pngquant --speed 10 $colours"]="pngquant --force --speed 10 --output OUT $colours $in"
      ["vips pngsave --palette --bitdepth $bits"]="vips pngsave $in OUT --palette --bitdepth $bits"
    )
    for name in "palettra -f $bits -m best" "pngquant --nofs $colours" "palettra -f $bits -m best --dither fs" \
                "pngquant $colours" "pngquant --speed 10 $colours" "vips pngsave --palette --bitdepth $bits"; do
      out="$work/out.png"
      command="${commands[$name]//OUT/$out}"
      hyperfine -N -w 1 -r "$runs" --export-json "$work/t.json" "$command" >/dev/null 2>&1
      seconds=$("$python" -c "import json,sys; print('%.3f' % json.load(open(sys.argv[1]))['results'][0]['median'])" "$work/t.json")
      if [[ $picture == sheet ]]; then
        quality="over white $("$python" "$root/bench/quality.py" --over FFFFFF "$in" "$out"), over black $("$python" "$root/bench/quality.py" --over 000000 "$in" "$out")"
      else
        quality=$("$python" "$root/bench/quality.py" "$in" "$out")
      fi
      printf '%-10s %-38s %8s %10s  %s\n' "$picture" "$name" "$seconds" "$(stat -c %s "$out")" "$quality"
    done
    unset commands
  done
done
