#!/usr/bin/env bash
# Builds the wheel from the source tree (reusing a configured build tree), installs it with
# pip into a fresh virtual environment of Debian's python3 without any network, runs the
# Python test suite from another folder against the installed package, and uninstalls it.
# Fails on a file missing from the wheel, a library search path that is not relative to
# the library ($ORIGIN), or anything the uninstall leaves behind.
#
# wheel-test.sh BUILD_DIR [PYTHON]
# BUILD_DIR is a configured build tree of the source (build/release) whose module is built
# for PYTHON (default /usr/bin/python3); its quarn-run and test plug-in serve the tests.
set -euo pipefail

build=$(realpath "$1") python=${2:-/usr/bin/python3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The wheel, as `python3 -m build --no-isolation --wheel` makes it.
(cd "$root" && QUARN_BUILD_DIR=$build CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} \
  "$python" -m build --no-isolation --wheel --outdir "$tmp/dist" . >"$tmp/build.log" 2>&1) || {
  cat "$tmp/build.log"
  fail "python3 -m build --no-isolation --wheel"
}
wheels=("$tmp"/dist/*.whl)
[[ ${#wheels[@]} -eq 1 && -f ${wheels[0]} ]] || fail "the build made no single wheel: ${wheels[*]}"
wheel=${wheels[0]}
version=$(sed -n 's/^project(vessom VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[[ $(basename "$wheel") == vessom-"$version"-cp3* ]] ||
  fail "$(basename "$wheel") does not carry the project's version $version"
listing=$("$python" -c "import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist(), sep=chr(10))" "$wheel")
suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
for file in quarn/__init__.py quarn/__init__.pyi quarn/py.typed "quarn/_quarn$suffix" \
  quarn/lib/libquarn-core-4.1.so quarn/lib/quarn/plugins/libvessom-4.1.0.so \
  vessom-"$version".dist-info/RECORD; do
  grep -qxF "$file" <<<"$listing" || fail "the wheel lacks $file"
done

# A fresh environment that sees Debian's networkx, igraph, NumPy and pandas.
venv=$tmp/venv
"$python" -m venv --system-site-packages "$venv"
find "$venv" | sort >"$tmp/before"
export PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1
"$venv/bin/pip" install -q --no-index "$wheel" || fail "pip install --no-index $wheel"
package=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')/quarn
[[ -d $package ]] || fail "pip installed no package at $package"

# Every installed library finds the others by its own place only: each search path entry
# starts with $ORIGIN (no absolute path: the environment may be moved with its files).
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue
  while IFS= read -r list; do
    IFS=: read -ra entries <<<"$list:"
    for entry in "${entries[@]}"; do
      # shellcheck disable=SC2016 # the loader's $ORIGIN, literally
      [[ $entry == '$ORIGIN'* ]] || fail "$file: search path [$list] has '$entry'"
    done
  done < <(readelf -d "$file" | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
done < <(find "$package" -type f -print0)
core=$(env -u LD_LIBRARY_PATH ldd "$package/_quarn$suffix" | awk '$1 == "libquarn-core-4.1.so" { print $3 }')
[[ $(realpath "${core:-/nonexistent}") == "$(realpath "$package/lib/libquarn-core-4.1.so")" ]] ||
  fail "the module finds libquarn-core-4.1.so at '${core:-nowhere}', not in $package/lib"

# Right after the install, from another folder and with nothing set: Vessom is there,
# loaded from the package.
mkdir "$tmp/elsewhere"
out=$(cd "$tmp/elsewhere" && env -i PATH=/usr/bin:/bin "$venv/bin/python" -c '
import quarn
print(quarn.__file__)
print([(p.name, p.library) for p in quarn.plugins()])
') || fail "importing the installed quarn: $out"
expected="$package/__init__.py
[('Vessom', '$(realpath "$package")/lib/quarn/plugins/libvessom-4.1.0.so')]"
[[ $out == "$expected" ]] || fail "the installed quarn printed
$out
and not
$expected"

# The Python test suite against the installed package; a first test makes sure that it is
# the one imported.
cat >"$tmp/elsewhere/test_installed.py" <<PY
import quarn
def test_the_installed_package_is_tested():
    assert quarn.__file__ == "$package/__init__.py"
PY
waiting=$(find "$build/tests/python" -maxdepth 1 -name 'libwaiting_plugin*.so' | head -n 1)
(cd "$tmp/elsewhere" && env -u PYTHONPATH -u QUARN_PLUGIN_PATH QUARN_RUN="$build/bin/quarn-run" \
  ${waiting:+QUARN_TEST_WAITING_PLUGIN="$waiting"} \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider --rootdir "$tmp/elsewhere" \
  test_installed.py "$root/tests/python" >"$tmp/pytest.log" 2>&1) || {
  cat "$tmp/pytest.log"
  fail "the Python tests on the installed package"
}
tail -n 1 "$tmp/pytest.log"

# Uninstalled, the environment is as it was before.
"$venv/bin/pip" uninstall -q -y vessom || fail "pip uninstall vessom"
find "$venv" | sort >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" >&2 || fail "pip uninstall left the above behind"

echo "wheel: $(basename "$wheel") installs, passes the Python tests, and uninstalls cleanly"
