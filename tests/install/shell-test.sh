#!/usr/bin/env bash
# The manual page and the bash completion that the build made: the page renders with its
# sections and names every option of quarn-run --help; the completion offers options,
# their values, plug-in names from --list and file names where each belongs.
#
# shell-test.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
quarn_run=$build/bin/quarn-run
page=$build/packaging/quarn-run.1.gz
completion=$build/packaging/quarn-run.bash

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The manual page. A wide page, so that no option is broken across lines.
[[ -f $page ]] || fail "no manual page $page"
gzip -t "$page" || fail "$page is not gzip"
text=$(MANWIDTH=400 man -l "$page" 2>"$tmp/man.err") || fail "man -l $page: $(cat "$tmp/man.err")"
[[ ! -s $tmp/man.err ]] || fail "man -l $page warns: $(cat "$tmp/man.err")"
for section in NAME SYNOPSIS DESCRIPTION 'EVERY OPTION' 'MESSAGES AND EXIT STATUS'; do
  grep -qx "$section" <<<"$text" || fail "the manual page has no section $section"
done
grep -q '^ *quarn-run - ' <<<"$text" || fail "the manual page's NAME is not 'quarn-run - ...'"
missing=()
for option in $("$quarn_run" --help | grep -o -- '^  \(-., \)\?--[a-z-]*' | grep -o -- '--[a-z-]*'); do
  grep -qF -- "$option" <<<"$text" || missing+=("$option")
done
((${#missing[@]} == 0)) || fail "the manual page does not name ${missing[*]}"
! grep -q '](#\|⟨#' <<<"$text" || fail "the manual page shows a link target"

# The completion.
[[ -f $completion ]] || fail "no completion $completion"
mkdir -p "$tmp/files/sub"
touch "$tmp/files/graph.csv" "$tmp/files/graph.dot" "$tmp/files/notes.txt"
# A stand-in for quarn-run that lists one plug-in named after its arguments, to see which
# ones the completion passes to --list.
cat >"$tmp/fake-quarn-run" <<'SH'
#!/bin/sh
echo "NAME  GROUP"
echo "Args$(echo "$*" | tr ' /' '__')  Test"
SH
chmod +x "$tmp/fake-quarn-run"

# completes EXPECTED WORD...: completing the last WORD of the command line WORD... offers
# EXPECTED (sorted, space-separated).
completes() {
  local expected=$1
  shift
  local got
  got=$(cd "$tmp/files" && bash -c 'source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quarn_run
printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$@")
  [[ "${got% }" == "$expected" ]] || fail "completing '$*' offers '${got% }', not '$expected'"
}
completes "--input-format" "$quarn_run" --inp
completes "--node-id --node-name --node-weight --nodes" "$quarn_run" --node
completes "graphml" "$quarn_run" --input-format gr
completes "gexf gml graphml" "$quarn_run" --input-format = g
completes "csv dot graphml html json pdf png svg trace" "$quarn_run" --format ""
completes "" "$quarn_run" --time-unit m # any name: nothing to offer
completes "Vessom" "$quarn_run" Ves
completes "Vessom" "$quarn_run" --dist w -q Ves
completes "Vessom" "$quarn_run" --digits = 3 Ves
completes "graph.csv graph.dot" "$quarn_run" Vessom gr
completes "graph.csv graph.dot" "$quarn_run" --dist w Vessom --reverse gr
completes "" "$quarn_run" Vessom graph.csv ""
completes "sub" "$quarn_run" --plugins s
completes "notes.txt" "$quarn_run" -o n
completes "" "$quarn_run" --dist ""
completes "Args--plugins_sub_--list" "$tmp/fake-quarn-run" --plugins sub Ar

echo "shell: the manual page names every option; the completion offers what each place takes"
