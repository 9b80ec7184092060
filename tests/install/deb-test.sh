#!/usr/bin/env bash
# Builds the Debian packages of a build tree with `cpack -G DEB`, installs them with apt-get
# on this machine (as root), runs quarn-run, its manual page and completion, the Python
# module and an out-of-tree plug-in built against the installed headers, then purges them
# and checks that nothing they installed is left.
#
# deb-test.sh BUILD_DIR
# Refuses to run where any of the packages is installed already: it would remove it.
set -euo pipefail

build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=(vessom vessom-dev python3-quarn)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

sudo=()
if ((EUID != 0)); then
  sudo=(sudo)
fi
for package in "${packages[@]}"; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed ||
    fail "$package is installed already; remove it first"
done

tmp=$(mktemp -d)
installed=0
cleanup() {
  if ((installed)); then
    "${sudo[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# The packages, with the project's version.
version=$(sed -n 's/^project(vessom VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
(cd "$build" && cpack -G DEB -B "$tmp/debs" >"$tmp/cpack.log" 2>&1) || {
  cat "$tmp/cpack.log"
  fail "cpack -G DEB"
}
debs=()
for package in "${packages[@]}"; do
  deb=$tmp/debs/${package}_${version}_$arch.deb
  [[ -f $deb ]] || fail "cpack made no $(basename "$deb"): $(ls "$tmp/debs")"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$deb is not version $version"
  debs+=("$deb")
done

# What each package holds, and that none of it names the build tree.
contains() {
  local deb=$1 file
  shift
  for file in "$@"; do
    dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -qxF "./$file" ||
      fail "$(basename "$deb") lacks /$file"
  done
}
suffix=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
contains "${debs[0]}" usr/bin/quarn-run usr/lib/libquarn-core-4.1.so \
  usr/lib/quarn/plugins/libvessom-4.1.0.so usr/share/man/man1/quarn-run.1.gz \
  usr/share/bash-completion/completions/quarn-run
contains "${debs[1]}" usr/include/quarn/PropertyAlgorithm.h usr/include/quarn/cxx/Graph.cxx \
  usr/lib/cmake/quarn/quarnConfig.cmake usr/lib/cmake/quarn/quarnPlugin.cmake \
  usr/lib/pkgconfig/quarn.pc
contains "${debs[2]}" usr/lib/python3/dist-packages/quarn/__init__.py \
  "usr/lib/python3/dist-packages/quarn/_quarn$suffix"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$tmp/unpacked"
done
bash "$here/check-runpath.sh" --forbid "$build" --forbid "$root" "$tmp/unpacked" ||
  fail "the packages have unsafe library search paths"
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" != '177ELF' ]] || continue
  ! grep -qF "$build" "$file" || fail "${file#"$tmp/unpacked"} names the build tree"
done < <(find "$tmp/unpacked" -type f -print0)
# The libraries they link come from Debian packages named in Depends.
[[ $(dpkg-deb -f "${debs[0]}" Depends) == *libqt5core5a* ]] ||
  fail "vessom does not depend on libqt5core5a: $(dpkg-deb -f "${debs[0]}" Depends)"

# Installed as a user installs a downloaded package.
installed=1
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$tmp/apt.log" 2>&1 || {
  cat "$tmp/apt.log"
  fail "apt-get install ${debs[*]}"
}
for package in "${packages[@]}"; do
  dpkg-query -L "$package" >>"$tmp/files"
done

# quarn-run as on any Debian system: on PATH, with its manual page and completion.
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
[[ $(command -v quarn-run) == /usr/bin/quarn-run ]] || fail "quarn-run is not /usr/bin/quarn-run"
[[ $(quarn-run --version) == "quarn-run $version" ]] || fail "quarn-run --version: $(quarn-run --version)"
list=$(quarn-run --list) || fail "quarn-run --list"
grep -q '^Vessom .*/usr/lib/quarn/plugins/libvessom-4.1.0.so$' <<<"$list" ||
  fail "quarn-run --list does not show the installed Vessom: $list"
values=$(quarn-run Vessom "$root/examples/pipeline.graphml") || fail "quarn-run on the example"
[[ $(sed -n 2p <<<"$values") == checkout,77 ]] || fail "quarn-run on the example printed $values"
[[ $(man -w quarn-run 2>/dev/null) == /usr/share/man/man1/quarn-run.1.gz ]] ||
  fail "man finds no quarn-run(1)"
man_text=$(MANWIDTH=80 man quarn-run 2>/dev/null) || fail "man quarn-run"
grep -q '^NAME' <<<"$man_text" || fail "the manual page has no NAME section"
grep -q -- '--node-weight' <<<"$man_text" || fail "the manual page names no options"
completion=$(bash -c 'source /usr/share/bash-completion/completions/quarn-run
COMP_WORDS=(quarn-run Ves); COMP_CWORD=1; _quarn_run; echo "${COMPREPLY[*]}"')
[[ $completion == Vessom ]] || fail "the completion offers '$completion' for 'quarn-run Ves'"

# The module, for Debian's python3 with nothing set.
out=$(env -i PATH=/usr/bin:/bin /usr/bin/python3 -c '
import quarn
print(quarn.__file__)
print([p.library for p in quarn.plugins()])
print(sorted(quarn.run("Vessom", "'"$here"'/graph.csv").items()))') ||
  fail "the installed module: $out"
expected="/usr/lib/python3/dist-packages/quarn/__init__.py
['/usr/lib/quarn/plugins/libvessom-4.1.0.so']
[('check', 2.0), ('emit', 0.0), ('lower', 1.0), ('parse', 3.0)]"
[[ $out == "$expected" ]] || fail "the installed module printed
$out
and not
$expected"

# A plug-in author's build against the installed headers and CMake package, found without
# any path given; and the pkg-config flags.
if ! cmake -S "$here/thirdparty" -B "$tmp/outdegree" -DCMAKE_BUILD_TYPE=Release \
  >"$tmp/outdegree.log" 2>&1 || ! cmake --build "$tmp/outdegree" >>"$tmp/outdegree.log" 2>&1; then
  cat "$tmp/outdegree.log"
  fail "building the third-party plug-in against the installed vessom-dev"
fi
degrees=$(quarn-run --plugins "$tmp/outdegree/lib/quarn/plugins" OutDegree "$here/graph.csv" \
  --default-dist 0 2>&1) || fail "the third-party plug-in: $degrees"
[[ $degrees == $'node,value\nparse,3\ncheck,1\nlower,1\nemit,0' ]] ||
  fail "the third-party plug-in printed $degrees"
read -ra flags <<<"$(pkg-config --cflags --libs quarn)"
c++ -std=c++17 "$here/PkgConfigHost.cpp" "${flags[@]}" -o "$tmp/host" ||
  fail "compiling with pkg-config --cflags --libs quarn"
[[ $("$tmp/host" /usr/lib/quarn/plugins/libvessom-4.1.0.so) == "5 3 0" ]] ||
  fail "the pkg-config host failed"

# Purged, nothing of theirs is left: every file gone, every folder too unless another
# package owns it.
cd /
"${sudo[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${packages[@]}" >"$tmp/purge.log" 2>&1 || {
  cat "$tmp/purge.log"
  fail "apt-get purge"
}
installed=0
for package in "${packages[@]}"; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed ||
    fail "$package is still installed"
done
left=0
while IFS= read -r path; do
  [[ -n $path && $path != /. ]] || continue
  if [[ -d $path && ! -L $path ]]; then
    dpkg-query -S "$path" >/dev/null 2>&1 || {
      echo "left: $path/ ($(find "$path" | head -n 3 | tr '\n' ' '))" >&2
      left=1
    }
  elif [[ -e $path || -L $path ]]; then
    echo "left: $path" >&2
    left=1
  fi
done <"$tmp/files"
((left == 0)) || fail "purging left the above behind"

echo "deb: ${packages[*]} $version install, run, build a plug-in and purge cleanly"
