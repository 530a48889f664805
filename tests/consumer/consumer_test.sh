#!/usr/bin/env bash
# consumer_test.sh BUILD_DIR SAMPLE_PHOTO CMAKE CPACK CXX
# Builds the Debian packages of the build, checks how they are split, and
# unpacks both into a scratch root (dpkg-deb -x, as dpkg would lay them out
# under /). Builds the program in this folder against libpalettra-dev's
# contents, once through find_package(Palettra CONFIG) and once through
# `pkg-config --cflags --libs palettra`, and checks that what it writes,
# through a file and in memory, is byte for byte what the packaged
# palettra-convert writes.
set -euo pipefail
build=$1
sample_photo=$2
cmake=$3
cpack=$4
cxx=$5
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
multiarch=$("$cxx" -print-multiarch)
failures=0
fail() {
  fail "$*"
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; exit 1; }
dev=$(echo "$scratch"/packages/libpalettra-dev_*.deb)
programs=$(echo "$scratch"/packages/palettra_*.deb)
for deb in "$dev" "$programs"; do
  [[ -f $deb ]] || { echo "FAIL: cpack wrote no $deb: $(ls "$scratch/packages")"; exit 1; }
  dpkg-deb -x "$deb" "$root"
done

# The split: the programs and what goes with them in palettra, the library
# for building in libpalettra-dev (its libraries in the multiarch folder),
# nothing in both, and neither depending on the other.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's@^\./@@' | sort; }
files "$dev" >"$scratch/dev.txt"
files "$programs" >"$scratch/programs.txt"
grep -vE "^usr/include/palettra/|^usr/lib/$multiarch/(libpalettra(_toolkit)?\.a|cmake/Palettra/|pkgconfig/palettra\.pc)" \
  "$scratch/dev.txt" | sed 's/^/  /' >"$scratch/stray.txt" || true
[[ -s $scratch/stray.txt ]] && fail "libpalettra-dev holds files that are no headers, libraries or build files:
$(cat "$scratch/stray.txt")"
grep -vE '^usr/bin/palettra(-convert)?$|^usr/share/(man/man1|bash-completion/completions|applications|icons)/' \
  "$scratch/programs.txt" | sed 's/^/  /' >"$scratch/stray.txt" || true
[[ -s $scratch/stray.txt ]] && fail "palettra holds files that are not the programs' own:
$(cat "$scratch/stray.txt")"
grep -q "^usr/lib/$multiarch/pkgconfig/palettra.pc$" "$scratch/dev.txt" || fail "no palettra.pc in usr/lib/$multiarch/pkgconfig"
grep -q '^usr/bin/palettra-convert$' "$scratch/programs.txt" || fail "no palettra-convert in palettra"
depends_dev=$(dpkg-deb -f "$dev" Depends)
depends_programs=$(dpkg-deb -f "$programs" Depends)
[[ $depends_dev == *libspng-dev* && $depends_dev == *libtiff-dev* ]] ||
  fail "libpalettra-dev does not depend on the picture libraries' -dev packages: $depends_dev"
[[ $depends_programs == *libc6* && $depends_programs == *libspng0* ]] ||
  fail "palettra's Depends miss the libraries the programs link: $depends_programs"
[[ $depends_dev != *palettra* && $depends_programs != *palettra* ]] ||
  fail "the packages depend on each other: '$depends_dev' / '$depends_programs'"
convert=$root/usr/bin/palettra-convert
"$sample_photo" "$scratch/photo.bmp" 150 100

"$cmake" -S "$here" -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$scratch/with-cmake" >/dev/null

# palettra.pc names /usr, as a Debian -dev package's .pc does: plain
# -I/usr/include. Under the scratch root pkg-config prefixes it with the root.
pcdir=$root/usr/lib/$multiarch/pkgconfig
for variable in includedir libdir; do
  value=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=$variable palettra)
  expected=/usr/include
  [[ $variable == libdir ]] && expected=/usr/lib/$multiarch
  [[ $value == "$expected" ]] || fail "palettra.pc's $variable is $value, not $expected"
done
flags=$(PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs palettra)
[[ " $flags " == *" -I$root/usr/include "* && $flags != *"-I$root/usr/include/palettra"* ]] ||
  fail "pkg-config gives '$flags', not -I/usr/include under the root"
# shellcheck disable=SC2086
"$cxx" -std=c++20 -O2 "$here/main.cpp" -o "$scratch/with-pkg-config" $flags

# cmake --install elsewhere writes that prefix into palettra.pc.
"$cmake" --install "$build" --prefix "$scratch/prefix" --component dev >/dev/null
prefix=$(PKG_CONFIG_PATH="$scratch/prefix/lib/$multiarch/pkgconfig" pkg-config --variable=prefix palettra)
[[ $prefix == "$scratch/prefix" ]] || fail "cmake --install --prefix $scratch/prefix wrote prefix=$prefix into palettra.pc"


# Every public header of the source is installed, and every installed header
# compiles on its own with -I PREFIX/include (here the root's usr/include) alone.
(cd "$source" && find dib/include toolkit/core/include -name '*.h' | sed 's@^.*/include/@@') | sort >"$scratch/public.txt"
(cd "$root/usr/include" && find palettra -name '*.h' ! -name version.h) | sort >"$scratch/installed.txt"
if ! diff "$scratch/public.txt" "$scratch/installed.txt" >"$scratch/headers.diff"; then
  fail "the installed headers are not the public ones (< public only, > installed only):
$(grep '^[<>]' "$scratch/headers.diff")"
fi
while read -r name; do
  printf '#include <%s>\n' "$name" >"$scratch/header.cpp"
  if ! "$cxx" -std=c++20 -fsyntax-only "$scratch/header.cpp" -I"$root/usr/include" 2>"$scratch/header.err"; then
    fail "<$name> does not compile with -I PREFIX/include alone: $(head -3 "$scratch/header.err")"
  fi
done < <(cd "$root/usr/include" && find palettra -name '*.h' | sort)

check() {  # PROGRAM FORMAT METHOD
  local program=$1 format=$2 method=$3
  rm -f "$scratch"/out-*.bmp
  "$convert" -q --fallback -f "$format" -m "$method" "$scratch/photo.bmp" "$scratch/out-convert.bmp"
  "$program" "$scratch/photo.bmp" "$scratch/out-file.bmp" "$scratch/out-memory.bmp" "$format" "$method" >/dev/null
  for kind in file memory; do
    if ! cmp -s "$scratch/out-convert.bmp" "$scratch/out-$kind.bmp"; then
      fail "$(basename "$program") -f $format -m $method: the $kind output differs from palettra-convert's"
    fi
  done
}
for method in normal fine; do
  for format in 1 4 4rle 8 8rle 24 halftone halftone-bw; do
    check "$scratch/with-cmake/consumer" "$format" "$method"
  done
done
check "$scratch/with-pkg-config" 8 fine
check "$scratch/with-pkg-config" 4rle normal

# The library's image class, through <palettra/LuDIB.h>, reads the picture.
size=$("$scratch/with-pkg-config" "$scratch/photo.bmp" "$scratch/out-file.bmp" "$scratch/out-memory.bmp" 8 fine)
if [[ $size != *": 150 x 100, 24 bits" ]]; then
  fail "TLuDIB read the 150 x 100 24-bit photograph as '$size'"
fi

# A failure reaches the program as palettra::Error with the library's message.
printf 'not a picture' >"$scratch/bad.bmp"
rm -f "$scratch"/out-*.bmp
if "$scratch/with-cmake/consumer" "$scratch/bad.bmp" "$scratch/out-file.bmp" "$scratch/out-memory.bmp" 8 fine \
    2>"$scratch/err.txt"; then
  fail "a file that is no picture converted"
elif [[ -e $scratch/out-file.bmp ]] || ! grep -q '^consumer: ' "$scratch/err.txt"; then
  fail "a refused file left an output or no message: $(cat "$scratch/err.txt")"
fi

[[ $failures -eq 0 ]] && echo "packages split as they should; the consumer's output equals palettra-convert's (CMake package and pkg-config)"
exit $((failures != 0))
