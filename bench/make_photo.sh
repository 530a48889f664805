#!/usr/bin/env bash
# Makes the photograph the reduction benchmark runs on: a natural 4000 x 3000
# photo (a nuthatch on bark before a smooth blurred background, from Debian's
# lomiri-wallpapers-20.04 package) cut from the middle of its 6028 x 3391
# original and written as a 24-bit BMP with a 40-byte header (netpbm).
# With "painting" as second argument, a detailed one instead: the middle of
# the same package's 6000 x 4000 picture of paint in many colours.
# Installs the two packages with apt only when they are missing.
#
#   bench/make_photo.sh [OUTPUT [kleiber|painting]]    default OUTPUT: photo-4000x3000.bmp
# then run the benchmark with PALETTRA_PHOTO=OUTPUT (or from OUTPUT's folder).
set -euo pipefail

out="${1:-photo-4000x3000.bmp}"
photo=/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg
left=1014 top=195  # centre cut: (6028 - 4000) / 2 and (3391 - 3000) / 2
if [ "${2:-kleiber}" = painting ]; then
  photo=/usr/share/backgrounds/Painting-Colors_by__herobrine7gamer.jpg
  left=1000 top=500
fi

missing=()
[ -f "$photo" ] || missing+=(lomiri-wallpapers-20.04)
for tool in jpegtopnm pamcut ppmtobmp; do
  if ! command -v "$tool" >/dev/null; then
    missing+=(netpbm)
    break
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
    { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

jpegtopnm "$photo" 2>/dev/null |
  pamcut -left "$left" -top "$top" -width 4000 -height 3000 |
  ppmtobmp -windows -bpp 24 >"$out.part" 2>/dev/null
mv "$out.part" "$out"
echo "$out: 4000 x 3000, 24 bits per pixel"
