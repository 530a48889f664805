#!/usr/bin/env bash
# fuzz/configure.sh
# Configures build-sanitize, the sanitizer tree: clang with ASan + UBSan and
# libFuzzer's coverage instrumentation, assertions kept, line tables only.
# One compile makes both the test programs that ./test runs under the
# sanitizers and the fuzz targets that fuzz/run.sh drives. Exits with 2,
# saying why, when no clang here can link libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

clang=""
for candidate in clang++ clang++-14; do
  if command -v "$candidate" >/dev/null 2>&1; then
    clang=$(command -v "$candidate")
    break
  fi
done
if [[ -z "$clang" ]]; then
  echo "clang not found" >&2
  exit 2
fi
probe=$(mktemp)
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$clang" -x c++ -fsanitize=fuzzer,address,undefined - -o "$probe" 2>/dev/null; then
  rm -f "$probe"
  echo "clang cannot link libFuzzer (package libclang-rt-14-dev)" >&2
  exit 2
fi
rm -f "$probe"

cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" -DPALETTRA_FUZZ=ON -DPALETTRA_QT=OFF -DPALETTRA_BENCH=OFF >/dev/null
