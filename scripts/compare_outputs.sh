#!/usr/bin/env bash
# Converts every input with two builds of palettra-convert to every target
# format and method and reports any output, message or exit status that
# differs: the check that a refactoring or a speed-up changed no result.
#
#   scripts/compare_outputs.sh OLD_CONVERTER NEW_CONVERTER INPUT...
# Extra converter options for both runs: COMPARE_ARGS (e.g. "--dither fs";
# "-j 2" for NEW only through NEW_ARGS). The methods: METHODS (default
# "normal fine").
set -uo pipefail
old="$1" new="$2"
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
formats=(1 4 4rle 8 8rle 24 halftone halftone-bw)
read -r -a methods <<<"${METHODS:-normal fine}"
runs=0 diffs=0
for input in "$@"; do
  for f in "${formats[@]}"; do
    for m in "${methods[@]}"; do
      runs=$((runs + 1))
      "$old" -q ${COMPARE_ARGS:-} -f "$f" -m "$m" "$input" "$work/old.bmp" 2>"$work/old.err"
      old_status=$?
      "$new" -q ${COMPARE_ARGS:-} ${NEW_ARGS:-} -f "$f" -m "$m" "$input" "$work/new.bmp" 2>"$work/new.err"
      new_status=$?
      if [[ $old_status != "$new_status" ]] || ! cmp -s "$work/old.err" "$work/new.err" ||
         { [[ -e "$work/old.bmp" ]] && ! cmp -s "$work/old.bmp" "$work/new.bmp"; } ||
         { [[ -e "$work/new.bmp" ]] && [[ ! -e "$work/old.bmp" ]]; }; then
        diffs=$((diffs + 1))
        echo "DIFFERS: $input -f $f -m $m (exit $old_status vs $new_status)"
        diff "$work/old.err" "$work/new.err" | head -4
      fi
      rm -f "$work/old.bmp" "$work/new.bmp"
    done
  done
done
echo "$runs conversions compared, $diffs differ"
[[ $diffs == 0 ]]
