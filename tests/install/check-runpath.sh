#!/usr/bin/env bash
# Checks the library search path (RUNPATH and RPATH) of every ELF file under the given
# files and folders: each entry must be absolute or start with $ORIGIN. An empty entry, or
# one relative to the current folder, lets whatever library lies in the folder a user runs
# from be loaded in place of the real one.
#
# check-runpath.sh [--forbid DIR]... PATH...
# --forbid DIR also refuses any entry inside DIR (an installed tree must not point back
# into the build tree).
set -euo pipefail

forbidden=()
while [[ $# -gt 0 && $1 == --forbid ]]; do
  forbidden+=("$2")
  shift 2
done
[[ $# -gt 0 ]] || {
  echo "usage: check-runpath.sh [--forbid DIR]... PATH..." >&2
  exit 2
}

checked=0 bad=0
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue
  checked=$((checked + 1))
  # "Library runpath: [a:b]" or "Library rpath: [a:b]"
  while IFS= read -r list; do
    # read drops one trailing separator: the appended ':' keeps a trailing empty entry.
    IFS=: read -ra entries <<<"$list:"
    for entry in "${entries[@]}"; do
      reason=""
      if [[ -z "$entry" ]]; then
        reason="an empty entry (the current folder)"
      elif [[ "$entry" != /* && "$entry" != '$ORIGIN'* && "$entry" != '${ORIGIN}'* ]]; then
        reason="'$entry' is relative to the current folder"
      else
        for dir in "${forbidden[@]}"; do
          [[ "$entry" != "$dir" && "$entry" != "$dir"/* ]] || reason="'$entry' lies in $dir"
        done
      fi
      if [[ -n "$reason" ]]; then
        echo "FAIL: $file: search path [$list]: $reason" >&2
        bad=$((bad + 1))
        break
      fi
    done
  done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
done < <(find "$@" -type f -print0)

[[ $checked -gt 0 ]] || {
  echo "FAIL: no ELF file under $*" >&2
  exit 1
}
[[ $bad -eq 0 ]] || exit 1
echo "search paths: $checked ELF files, every entry absolute or \$ORIGIN-anchored"
