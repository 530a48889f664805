#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

# ccache speeds every rebuild; groff-base checks the manual pages, and
# bash-completion lets the completion be tested over its helpers; dpkg-dev
# and file are what CPack needs to compute the package's dependencies.
# libboost-dev: the software extended real (toolkit/core/Extended.h).
packages=(g++ cmake make pkg-config ccache libgtest-dev libbenchmark-dev
          qt6-base-dev qt6-translations-l10n qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools fonts-ipafont-gothic desktop-file-utils
          clang libclang-rt-14-dev groff-base bash-completion dpkg-dev file libboost-dev
          libspng-dev libdeflate-dev libisal-dev zlib1g-dev libturbojpeg0-dev libgif-dev libwebp-dev libtiff-dev libpng-dev)
# --cross ARCH (arm64, s390x, ...) adds a Debian cross compiler, that
# architecture's -dev packages of the picture libraries and GoogleTest, and
# qemu-user to run what it builds (scripts/cross-test.sh). Opt-in: it adds a
# foreign architecture to dpkg and downloads a few hundred megabytes.
cross_arch=""
case "${1:-}" in
  --compare)
    packages+=(imagemagick netpbm pngquant python3-pil python3-numpy python3-scipy hyperfine adwaita-icon-theme libvips-tools) ;;
  --cross)
    cross_arch="${2:?usage: deps.sh --cross ARCH (arm64, s390x)}"
    triplet=$(dpkg-architecture -a "$cross_arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
    packages+=(qemu-user "g++-${triplet}" "crossbuild-essential-${cross_arch}") ;;
esac

# The target's libraries: what the library and its tests link, as multiarch
# packages beside the host's. Multiarch needs the target's libc at exactly
# the host's version; where the archive lacks that version (here the s390x
# security updates are not served), the same packages are unpacked into a
# private root instead, /opt/palettra-cross/ARCH, which the toolchain files
# (cmake/toolchains/) use when it is there. The cross compiler brings its own
# libc and libstdc++, so they are left out of that root.
cross_libs=(libspng-dev libdeflate-dev libisal-dev zlib1g-dev libturbojpeg0-dev libgif-dev libwebp-dev libtiff-dev libpng-dev
            libgtest-dev)
install_cross_libs() {
  local arch="$1" root="/opt/palettra-cross/$1" qualified=("${cross_libs[@]/%/:$1}")
  # The private root's marker lists what was unpacked: a list grown since
  # unpacks it again.
  if [[ -e "$root/.complete" && "$(cat "$root/.complete")" == "${cross_libs[*]}" ]] ||
     dpkg-query -W -f='${Status}\n' "${qualified[@]}" 2>/dev/null |
     grep -c "install ok installed" | grep -qx "${#cross_libs[@]}"; then
    return 0
  fi
  # --no-remove: a -dev package that cannot sit beside the host's (ISA-L's
  # is not multiarch) would otherwise replace it; the private root is used.
  if "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends --no-remove "${qualified[@]}"; then
    return 0
  fi
  echo "Multiarch install of the $arch libraries failed; unpacking them into $root instead"
  local deps=(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces
              --no-enhances)
  local provided wanted
  provided=$("${deps[@]}" "libc6-dev:$arch" "libstdc++6:$arch" | grep "^[^ ].*:$arch\$" | sort -u)
  wanted=$("${deps[@]}" "${qualified[@]}" | grep "^[^ ].*:$arch\$" | sort -u | comm -23 - <(echo "$provided"))
  local download
  download=$(mktemp -d)
  (cd "$download" && apt-get download $wanted)
  "${sudo_cmd[@]}" mkdir -p "$root"
  for deb in "$download"/*.deb; do "${sudo_cmd[@]}" dpkg-deb -x "$deb" "$root"; done
  rm -rf "$download"
  echo "${cross_libs[*]}" | "${sudo_cmd[@]}" tee "$root/.complete" >/dev/null
}

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ -n "$cross_arch" ]] && ! dpkg --print-foreign-architectures | grep -qx "$cross_arch"; then
  "${sudo_cmd[@]}" dpkg --add-architecture "$cross_arch"
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ -n "$cross_arch" ]]; then install_cross_libs "$cross_arch"; fi
