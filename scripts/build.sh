#!/usr/bin/env bash
# scripts/build.sh [TARGET...]
# Configures the release tree in build/ (assertions kept) and builds the
# named targets, or everything when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
