#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and builds, loads and runs a third-party
# plug-in and a pkg-config host against what was installed, never against the build tree.
#
# install-test.sh BUILD_DIR CMAKE GENERATOR MAKE_PROGRAM CXX BUILD_TYPE "EXTRA_FLAGS"
# EXTRA_FLAGS are the compile and link flags the build tree was made with (the sanitizer
# flags), which anything linked with its libraries needs too.
set -euo pipefail

build=$1 cmake=$2 generator=$3 make_program=$4 cxx=$5 build_type=$6
read -ra extra_flags <<<"$7"
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
plugins=$prefix/lib/quarn/plugins

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || {
  cat "$tmp/install.log"
  fail "cmake --install"
}
for file in bin/quarn-run lib/libquarn-core-4.1.so lib/quarn/plugins/libvessom-4.1.0.so \
  include/quarn/PropertyAlgorithm.h include/quarn/cxx/Graph.cxx \
  lib/cmake/quarn/quarnConfig.cmake lib/cmake/quarn/quarnConfigVersion.cmake \
  lib/cmake/quarn/quarnPlugin.cmake lib/pkgconfig/quarn.pc; do
  [[ -f "$prefix/$file" ]] || fail "$file is not installed"
done

# Each installed binary must find the installed host library through its own RUNPATH, not
# the one in the build tree nor one from the environment.
core=$(realpath "$prefix/lib/libquarn-core-4.1.so")
resolves_core() {
  local found
  found=$(env -u LD_LIBRARY_PATH ldd "$1" | awk '$1 == "libquarn-core-4.1.so" { print $3 }')
  [[ -n "$found" && "$(realpath "$found")" == "$core" ]] ||
    fail "$1 finds libquarn-core-4.1.so at '${found:-nowhere}', not in $prefix/lib"
}
resolves_core "$prefix/bin/quarn-run"
resolves_core "$plugins/libvessom-4.1.0.so"
# No search path entry of the installed tree is empty, relative or in the build tree.
bash "$here/check-runpath.sh" --forbid "$(realpath "$build")" "$prefix" ||
  fail "the installed tree has unsafe library search paths"
# Nor does any other installed file (headers, the CMake package, quarn.pc) name the build
# tree. (ELF files may, in their debugging information, which nothing loads from.)
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" != '177ELF' ]] || continue
  ! grep -qF "$(realpath "$build")" "$file" || fail "$file names the build tree"
done < <(find "$prefix" -type f -print0)

# The third-party plug-in: its own CMake project, knowing only the installed package.
"$cmake" -S "$here/thirdparty" -B "$tmp/outdegree" -G "$generator" \
  -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="${extra_flags[*]}" -DCMAKE_MODULE_LINKER_FLAGS="${extra_flags[*]}" \
  -DCMAKE_INSTALL_PREFIX="$tmp/thirdparty" >"$tmp/outdegree.log" 2>&1 &&
  "$cmake" --build "$tmp/outdegree" >>"$tmp/outdegree.log" 2>&1 &&
  "$cmake" --install "$tmp/outdegree" >>"$tmp/outdegree.log" 2>&1 || {
  cat "$tmp/outdegree.log"
  fail "building the third-party plug-in against the installed package"
}
outdegree_dir=$tmp/thirdparty/lib/quarn/plugins
[[ -f "$outdegree_dir/liboutdegree-4.1.0.so" ]] || fail "quarn_add_plugin did not install it"
# Installed in another prefix, it finds the host library through the package's lib/.
resolves_core "$outdegree_dir/liboutdegree-4.1.0.so"
# quarn_add_plugin gives it a search path without empty or relative entries, built or
# installed.
bash "$here/check-runpath.sh" "$tmp/outdegree" "$tmp/thirdparty" ||
  fail "quarn_add_plugin gives the third-party plug-in unsafe library search paths"

# quarn ARGS...: the installed quarn-run, which must succeed and say nothing on stderr;
# its output is left in $out.
quarn() {
  local status=0
  "$prefix/bin/quarn-run" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  out=$(cat "$tmp/out")
  if [[ $status -ne 0 || -s "$tmp/err" ]]; then
    cat "$tmp/out" "$tmp/err"
    fail "quarn-run $* exited with $status"
  fi
}
# One row per plug-in: name, group, category, release.
lists() {
  grep -Eq "(^|[[:space:]])$1[[:space:]].*$2" <<<"$out" || {
    echo "$out"
    fail "quarn-run --list shows no row '$1 ... $2'"
  }
}
degrees=$'node,value\nparse,3\ncheck,1\nlower,1\nemit,0'
runs_outdegree() {
  [[ "$out" == "$degrees" ]] || {
    echo "$out"
    fail "OutDegree on graph.csv printed the above, not the out-degrees"
  }
}

quarn --plugins "$outdegree_dir" --list
lists OutDegree 'Degrees[[:space:]]+Metric[[:space:]]+0\.3'
lists Vessom 'Hierarchy[[:space:]]+Metric[[:space:]]+1\.0'
quarn --plugins "$outdegree_dir" OutDegree "$here/graph.csv" --default-dist 0
runs_outdegree

# Copied into the package's plug-in folder, it is found with no option, and finds the host
# library by its place there.
cp "$outdegree_dir/liboutdegree-4.1.0.so" "$plugins/"
resolves_core "$plugins/liboutdegree-4.1.0.so"
quarn --list
lists OutDegree 'Degrees[[:space:]]+Metric[[:space:]]+0\.3'
quarn OutDegree "$here/graph.csv" --default-dist 0
runs_outdegree

# A host built from nothing but `pkg-config quarn`, running the installed Vessom.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
read -ra quarn_flags <<<"$(pkg-config --cflags --libs quarn)"
"$cxx" -std=c++17 -Wall -Wextra -Werror "${extra_flags[@]}" "$here/PkgConfigHost.cpp" \
  "${quarn_flags[@]}" -Wl,-rpath,"$prefix/lib" -o "$tmp/host" ||
  fail "compiling with pkg-config --cflags --libs quarn"
plugindir=$(pkg-config --variable=plugindir quarn)
values=$("$tmp/host" "$plugindir/libvessom-4.1.0.so") || fail "the pkg-config host failed"
[[ "$values" == "5 3 0" ]] || fail "the pkg-config host printed '$values', not '5 3 0'"

echo "install: package, third-party plug-in and pkg-config host all work"
