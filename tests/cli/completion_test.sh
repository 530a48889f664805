#!/usr/bin/env bash
# completion_test.sh PROGRAM COMPLETION [BASH_COMPLETION]
# Drives the bash completion of palettra-convert as bash would, with or
# without the bash-completion helpers loaded, and checks it against the
# program itself: every option it offers is one --help prints and the other
# way round, every format and method it offers is accepted, the word after
# --out-dir completes to folders only, and file names complete elsewhere.
set -uo pipefail
program=$1
completion=$2
helpers=${3:-}

if [[ -n $helpers ]]; then
  # shellcheck disable=SC1090
  source "$helpers" || { echo "cannot load $helpers"; exit 1; }
fi
# shellcheck disable=SC1090
source "$completion"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Prints the candidates, one a line, for the command line given as words as
# bash splits them ("=" is a word of its own); the last word is the one being
# completed.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_LINE=${COMP_LINE// = /=}
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _palettra_convert palettra-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

offered=$(complete_words palettra-convert -)
printed=$("$program" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-z-]*' | grep -oE -- '--?[a-zA-Z][a-z-]*' | sort -u)
[[ $offered == "$printed" ]] ||
  fail "options offered differ from --help: $(diff <(echo "$offered") <(echo "$printed") | grep '^[<>]' | tr '\n' ' ')"

# Every value offered after an option that takes one from a list is accepted.
for option in -f --format -m --method --dither --output-format --png-compression --max-pixels; do
  values=$(complete_words palettra-convert "$option" "")
  [[ -n $values ]] || fail "$option offers nothing"
  for value in $values; do
    "$program" "$option" "$value" --help >/dev/null 2>&1 || fail "$option offers '$value', which the program refuses"
  done
done
[[ $(complete_words palettra-convert -f "" | wc -l) -ge 8 ]] || fail "-f offers fewer than the eight formats"
[[ $(complete_words palettra-convert --format = 8) == $'8\n8rle' ]] || fail "--format=8 does not complete to 8 and 8rle"
[[ $(complete_words palettra-convert -f half) == $'halftone\nhalftone-bw' ]] || fail "-f half does not complete to the halftones"
"$program" -f no-such-format --help >/dev/null 2>&1 && fail "the program accepts any format, so the checks above prove nothing"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/small"
touch "$scratch/scan.bmp" "$scratch/notes.txt"
cd "$scratch" || exit 1
[[ $(complete_words palettra-convert --out-dir "") == "small" ]] || fail "--out-dir offers more than the folder"
files=$(complete_words palettra-convert -f 8 s)
grep -qx scan.bmp <<<"$files" || fail "an input name does not complete: $files"

if [[ $failures -ne 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "completion ok${helpers:+ with $helpers}"
