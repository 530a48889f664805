#!/usr/bin/env bash
# consumer_test.sh BUILD_DIR PALETTRA_CONVERT SAMPLE_PHOTO CMAKE CXX
# Installs the build into a scratch prefix, builds the program in this
# folder against it, once through find_package(Palettra CONFIG) and once
# with -I PREFIX/include and `pkg-config --libs palettra` (only the installed
# tree is on its include path), and checks that what it writes, through a
# file and in memory, is byte for byte what palettra-convert writes.
set -euo pipefail
build=$1
convert=$2
sample_photo=$3
cmake=$4
cxx=$5
here=$(cd "$(dirname "$0")" && pwd)

source=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
"$sample_photo" "$scratch/photo.bmp" 150 100

"$cmake" -S "$here" -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$scratch/with-cmake" >/dev/null

pcdir=$(dirname "$(find "$prefix" -name palettra.pc)")
libs=$(PKG_CONFIG_PATH="$pcdir" pkg-config --libs palettra)
# shellcheck disable=SC2086
"$cxx" -std=c++20 -O2 "$here/main.cpp" -o "$scratch/with-pkg-config" -I"$prefix/include" $libs

failures=0

# Every public header of the source is installed, and every installed header
# compiles on its own with -I PREFIX/include alone.
(cd "$source" && find dib/include toolkit/core/include -name '*.h' | sed 's@^.*/include/@@') | sort >"$scratch/public.txt"
(cd "$prefix/include" && find palettra -name '*.h' ! -name version.h) | sort >"$scratch/installed.txt"
if ! diff "$scratch/public.txt" "$scratch/installed.txt" >"$scratch/headers.diff"; then
  echo "FAIL: the installed headers are not the public ones (< public only, > installed only):"
  grep '^[<>]' "$scratch/headers.diff"
  failures=$((failures + 1))
fi
while read -r name; do
  printf '#include <%s>\n' "$name" >"$scratch/header.cpp"
  if ! "$cxx" -std=c++20 -fsyntax-only "$scratch/header.cpp" -I"$prefix/include" 2>"$scratch/header.err"; then
    echo "FAIL: <$name> does not compile with -I PREFIX/include alone: $(head -3 "$scratch/header.err")"
    failures=$((failures + 1))
  fi
done < <(cd "$prefix/include" && find palettra -name '*.h' | sort)

check() {  # PROGRAM FORMAT METHOD
  local program=$1 format=$2 method=$3
  rm -f "$scratch"/out-*.bmp
  "$convert" -q --fallback -f "$format" -m "$method" "$scratch/photo.bmp" "$scratch/out-convert.bmp"
  "$program" "$scratch/photo.bmp" "$scratch/out-file.bmp" "$scratch/out-memory.bmp" "$format" "$method" >/dev/null
  for kind in file memory; do
    if ! cmp -s "$scratch/out-convert.bmp" "$scratch/out-$kind.bmp"; then
      echo "FAIL: $(basename "$program") -f $format -m $method: the $kind output differs from palettra-convert's"
      failures=$((failures + 1))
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
  echo "FAIL: TLuDIB read the 150 x 100 24-bit photograph as '$size'"
  failures=$((failures + 1))
fi

# A failure reaches the program as palettra::Error with the library's message.
printf 'not a picture' >"$scratch/bad.bmp"
rm -f "$scratch"/out-*.bmp
if "$scratch/with-cmake/consumer" "$scratch/bad.bmp" "$scratch/out-file.bmp" "$scratch/out-memory.bmp" 8 fine \
    2>"$scratch/err.txt"; then
  echo "FAIL: a file that is no picture converted"
  failures=$((failures + 1))
elif [[ -e $scratch/out-file.bmp ]] || ! grep -q '^consumer: ' "$scratch/err.txt"; then
  echo "FAIL: a refused file left an output or no message: $(cat "$scratch/err.txt")"
  failures=$((failures + 1))
fi

[[ $failures -eq 0 ]] && echo "consumer output equals palettra-convert's (CMake package and pkg-config)"
exit $((failures != 0))
