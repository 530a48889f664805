#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

# ccache speeds every rebuild; groff-base checks the manual pages, and
# bash-completion lets the completion be tested over its helpers; dpkg-dev
# and file are what CPack needs to compute the package's dependencies.
packages=(g++ cmake make pkg-config ccache libgtest-dev libbenchmark-dev
          qt6-base-dev qt6-translations-l10n qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools fonts-ipafont-gothic desktop-file-utils
          clang libclang-rt-14-dev groff-base bash-completion dpkg-dev file
          libspng-dev libdeflate-dev zlib1g-dev libturbojpeg0-dev libgif-dev libwebp-dev libtiff-dev libpng-dev)
if [[ "${1:-}" == "--compare" ]]; then
  packages+=(imagemagick netpbm pngquant python3-pil python3-numpy python3-scipy hyperfine adwaita-icon-theme)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
