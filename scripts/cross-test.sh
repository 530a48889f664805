#!/usr/bin/env bash
# Builds the library, the converter and their tests for another Debian
# architecture with Debian's cross compiler, and runs the library and
# converter tests under qemu-user:
#
#   scripts/deps.sh --cross arm64     # once, as root: compiler, libraries, qemu
#   scripts/cross-test.sh arm64 [CTEST OPTION...]
#
# ARCH is arm64 (little-endian) or s390x (big-endian); cmake/toolchains/
# holds one file for each. The build folder is build-ARCH in the source tree
# (BUILD_DIR to change it) and is reused, so a second run builds only what
# changed. JOBS (default 2) compile and test jobs; TARGETS limits the build
# to the named targets (the tests of programs not built are not run). Not
# part of ./test: the first build compiles everything again with a second
# compiler, and emulated tests run several times slower than native ones.
#
# The desktop program is not built (PALETTRA_QT=OFF): Qt's multiarch -dev
# packages pull in the target's whole graphics stack and need a host Qt of
# the same version for moc, rcc and uic, and every byte it shows or saves
# comes from the library tested here.
set -euo pipefail
arch="${1:?usage: scripts/cross-test.sh arm64|s390x [CTEST OPTION...]}"
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$source_dir/cmake/toolchains/$arch.cmake"
if [[ ! -f "$toolchain" ]]; then
  echo "cross-test.sh: no toolchain file for '$arch' in cmake/toolchains/" >&2
  exit 2
fi
build="${BUILD_DIR:-$source_dir/build-$arch}"
jobs="${JOBS:-2}"

SECONDS=0
cmake -S "$source_dir" -B "$build" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release -DPALETTRA_QT=OFF \
  -DPALETTRA_BENCH=OFF >/dev/null
read -r -a targets <<<"${TARGETS:-all}"
nice cmake --build "$build" -j "$jobs" --target "${targets[@]}"
echo "cross-test.sh: $arch build took ${SECONDS} s"
SECONDS=0
status=0
(cd "$build" && ctest -L '^(lib|cli)$' -j "$jobs" --output-on-failure "$@") || status=$?
echo "cross-test.sh: $arch tests took ${SECONDS} s"
exit "$status"
