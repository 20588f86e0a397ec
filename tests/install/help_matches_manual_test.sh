#!/bin/sh
# The manual page names every option --help lists, and no option --help does not.
#   help_matches_manual_test.sh PROGRAM MANUAL_PAGE
set -eu
program=$1
manual=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --help: the options column of the lines that begin with an option.
# ("-h, --help" names two.)
"$program" --help | sed -n 's/^  \(-[^ ,]*\)\(, \(-[^ ]*\)\)\{0,1\}.*/\1 \3/p' | tr -d ',' | tr ' ' '\n' |
  sed '/^$/d' | sort -u >"$tmp/help"
# The manual writes a dash as \-.
grep -o '\\-\(\\-\)\?[a-z]\([a-z]\|\\-\)*' "$manual" | sed 's/\\//g' | sort -u >"$tmp/manual"

[ -s "$tmp/help" ] || { echo "FAILED: --help listed no options"; exit 1; }
if ! cmp -s "$tmp/help" "$tmp/manual"; then
  echo "FAILED: --help and the manual page disagree (< only in --help, > only in the manual):"
  diff "$tmp/help" "$tmp/manual" | grep '^[<>]'
  exit 1
fi
echo "help and manual: $(wc -l <"$tmp/help") options, the same"
