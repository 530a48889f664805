#!/usr/bin/env bash
# Converts every input with two builds of palettra-convert to every target
# format and method and reports any output, message or exit status that
# differs: the check that a refactoring or a speed-up changed no result.
#
#   scripts/compare_outputs.sh OLD_CONVERTER NEW_CONVERTER INPUT...
# Extra converter options for both runs: COMPARE_ARGS (e.g. "--dither fs";
# "-j 2" for NEW only through NEW_ARGS). The methods: METHODS (default
# "normal fine"). JOBS (default 1) conversions run side by side.
# OUTPUT=png writes PNG instead of BMP, over the formats a PNG can hold
# (32-bit RGBA included, run-length encodings left out).
# OLD_RUNNER and NEW_RUNNER put a command in front of a converter, e.g. an
# emulator for a converter built for another architecture:
#   NEW_RUNNER="qemu-aarch64 -L /" scripts/compare_outputs.sh \
#     build/cli/palettra-convert build-arm64/cli/palettra-convert photo.bmp
set -uo pipefail
read -r -a old <<<"${OLD_RUNNER:-} $1"
read -r -a new <<<"${NEW_RUNNER:-} $2"
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ext="${OUTPUT:-bmp}"
case "$ext" in
  bmp) formats=(1 4 4rle 8 8rle 24 halftone halftone-bw) ;;
  png) formats=(1 4 8 24 32 halftone halftone-bw) ;;
  *) echo "compare_outputs.sh: OUTPUT is bmp or png" >&2; exit 2 ;;
esac
read -r -a methods <<<"${METHODS:-normal fine}"
jobs="${JOBS:-1}"

# One conversion by both converters; a difference is reported in its own
# file, so that JOBS conversions can run side by side.
compare_one() {
  local input="$1" f="$2" m="$3" n="$4" old_status new_status
  local o="$work/$n.old.$ext" e="$work/$n.new.$ext"
  "${old[@]}" -q ${COMPARE_ARGS:-} -f "$f" -m "$m" "$input" "$o" 2>"$work/$n.old.err"
  old_status=$?
  "${new[@]}" -q ${COMPARE_ARGS:-} ${NEW_ARGS:-} -f "$f" -m "$m" "$input" "$e" 2>"$work/$n.new.err"
  new_status=$?
  if [[ $old_status != "$new_status" ]] || ! cmp -s "$work/$n.old.err" "$work/$n.new.err" ||
     { [[ -e "$o" ]] && ! cmp -s "$o" "$e"; } || { [[ -e "$e" ]] && [[ ! -e "$o" ]]; }; then
    { echo "DIFFERS: $input -f $f -m $m (exit $old_status vs $new_status)"
      diff "$work/$n.old.err" "$work/$n.new.err" | head -4; } >"$work/$n.differs"
  fi
  rm -f "$o" "$e" "$work/$n.old.err" "$work/$n.new.err"
}

runs=0
for input in "$@"; do
  for f in "${formats[@]}"; do
    for m in "${methods[@]}"; do
      runs=$((runs + 1))
      while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n; done
      compare_one "$input" "$f" "$m" "$runs" &
    done
  done
done
wait
diffs=0
for report in "$work"/*.differs; do
  [[ -e "$report" ]] || continue
  cat "$report"
  diffs=$((diffs + 1))
done
echo "$runs conversions compared, $diffs differ"
[[ $diffs == 0 ]]
