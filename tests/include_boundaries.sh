#!/usr/bin/env bash
# include_boundaries.sh SOURCE_DIR
# The library's private headers ("dib/...") are for the library itself and
# its tests, benchmarks and fuzzers; the toolkit, the converter and the
# desktop program see only its public headers ("palettra/..."). The build
# puts the source root on every include path, so this is where that holds.
set -euo pipefail
cd "$1"
if grep -rnE '^#include "dib/' --include='*.h' --include='*.cpp' toolkit cli components app; then
  echo "FAIL: the lines above include the library's private headers from outside it"
  exit 1
fi
