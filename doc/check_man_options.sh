#!/usr/bin/env bash
# check_man_options.sh PROGRAM PAGE
# Fails when a long option that PROGRAM --help prints is missing from the
# manual page PAGE, or when the page's OPTIONS section describes a long
# option that --help no longer knows: the two are written by hand and drift.
set -euo pipefail
program=$1
page=$2

help_options=$("$program" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
# groff spells a hyphen "\-"; the option names are read with plain hyphens.
text=$(sed 's/\\-/-/g' "$page")
page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' <<<"$text" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)

status=0
for option in $help_options; do
  if ! grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$text"; then
    echo "$option is printed by --help but missing from $page"
    status=1
  fi
done
for option in $page_options; do
  if ! grep -qx -- "$option" <<<"$help_options"; then
    echo "$option is described in $page but not printed by --help"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "$(wc -w <<<"$help_options") long options of --help all in $page"
exit $status
