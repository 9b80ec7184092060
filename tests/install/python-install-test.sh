#!/usr/bin/env bash
# Installs a build tree and imports the installed package quarn from another folder, with
# nothing but PYTHONPATH pointing at it: it must find its host library and its plug-in in
# the installed tree, never in the build tree.
#
# python-install-test.sh BUILD_DIR CMAKE PYTHON SYSTEM_DIR LOCAL_DIR [PRELOAD]
# SYSTEM_DIR and LOCAL_DIR are the package folders, relative to the prefix, for /usr and for
# any other prefix; PRELOAD is a library the interpreter must load first (the sanitizers').
set -euo pipefail

build=$1 cmake=$2 python=$3 system_dir=$4 local_dir=$5 preload=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# imports PACKAGE_DIR PREFIX: the installed package runs Vessom on graph.csv, from PREFIX.
imports() {
  local packages=$1 prefix=$2 out
  mkdir -p "$tmp/elsewhere"
  out=$(cd "$tmp/elsewhere" && env -i PATH=/usr/bin:/bin PYTHONPATH="$packages" \
    ${preload:+LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0} "$python" -c '
import sys, quarn
print(quarn.__file__)
print(quarn.plugins()[0].library)
print(sorted(quarn.run("Vessom", sys.argv[1]).items()))
' "$here/graph.csv" 2>&1) || fail "importing quarn from $packages: $out"
  local expected
  expected="$packages/quarn/__init__.py
$prefix/lib/quarn/plugins/libvessom-4.1.0.so
[('check', 2.0), ('emit', 0.0), ('lower', 1.0), ('parse', 3.0)]"
  [[ "$out" == "$expected" ]] || fail "the installed quarn printed
$out
and not
$expected"
}

# Any prefix but /usr: the local scheme, PREFIX/lib/python3.X/dist-packages on Debian.
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || {
  cat "$tmp/install.log"
  fail "cmake --install"
}
for file in __init__.py __init__.pyi py.typed; do
  [[ -f "$prefix/$local_dir/quarn/$file" ]] || fail "$local_dir/quarn/$file is not installed"
done
imports "$prefix/$local_dir" "$prefix"

# /usr: Debian's own folder, /usr/lib/python3/dist-packages (staged with DESTDIR).
DESTDIR=$tmp/root "$cmake" --install "$build" --prefix /usr >"$tmp/install-usr.log" || {
  cat "$tmp/install-usr.log"
  fail "cmake --install --prefix /usr"
}
imports "$tmp/root/usr/$system_dir" "$tmp/root/usr"

echo "python install: the package imports and runs from $local_dir and /usr/$system_dir"
