"""Paths are taken as open() takes them (str, bytes, os.PathLike) and reach the system as the
bytes os.fsencode gives, names that are not UTF-8 included; the paths in results and errors
are os.fsdecode's text of them."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import quarn

CSV = b"source,target,dist\na,b,2\nb,c,3\n"
BROKEN_CSV = b"source,target,dist\na,b\n"


class BytesPath:
    """An os.PathLike whose path is bytes."""

    def __init__(self, path: bytes) -> None:
        self.path = path

    def __fspath__(self) -> bytes:
        return self.path


NAMES = [b"x\xff\xfe", b"sp ace\x80", b"\xe9t\xe9"]  # none of them UTF-8
KINDS = {
    "str": os.fsdecode,
    "bytes": lambda path: path,
    "Path": lambda path: pathlib.Path(os.fsdecode(path)),
    "PathLike of bytes": BytesPath,
}


def made(tmp_path, name: bytes, suffix: bytes, content: bytes) -> bytes:
    path = os.fsencode(tmp_path) + b"/" + name + suffix
    with open(path, "wb") as file:
        file.write(content)
    return path


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("name", NAMES, ids=repr)
def test_a_graph_file_is_read_by_its_bytes(tmp_path, name, kind):
    path = made(tmp_path, name, b".csv", CSV)
    assert quarn.run("Vessom", KINDS[kind](path)) == {"a": 5.0, "b": 3.0, "c": 0.0}
    assert quarn.heaviest_path("Vessom", KINDS[kind](path)).nodes == ["a", "b", "c"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("name", NAMES, ids=repr)
def test_errors_name_the_file_as_os_fsdecode_does(tmp_path, name, kind):
    broken = made(tmp_path, name, b".csv", BROKEN_CSV)
    with pytest.raises(quarn.ReadError) as raised:
        quarn.run("Vessom", KINDS[kind](broken))
    assert raised.value.filename == os.fsdecode(broken)
    assert str(raised.value).startswith(os.fsdecode(broken) + ":2: ")
    unknown = made(tmp_path, name, b".data", CSV)
    with pytest.raises(ValueError, match="cannot tell the format") as raised:
        quarn.run("Vessom", KINDS[kind](unknown))
    assert os.fsdecode(unknown) in str(raised.value)
    good = made(tmp_path, name, b".csv", CSV)
    with pytest.raises(ValueError, match=" has no node 'z'$") as raised:
        quarn.heaviest_path("Vessom", KINDS[kind](good), start="z")
    assert str(raised.value).startswith(os.fsdecode(good))
    missing = os.fsencode(tmp_path) + b"/" + name + b".gml"
    with pytest.raises(FileNotFoundError) as raised:
        quarn.run("Vessom", KINDS[kind](missing))
    assert os.fsencode(raised.value.filename) == missing


def test_node_ids_that_are_not_utf8_come_back_and_start_a_path(tmp_path):
    path = made(tmp_path, b"ids", b".csv", b"source,target,dist\nx\xff,y,2\n")
    values = quarn.run("Vessom", path)
    assert values == {"x\udcff": 2.0, "y": 0.0}
    assert quarn.heaviest_path("Vessom", path, start="x\udcff").nodes == ["x\udcff", "y"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("name", NAMES, ids=repr)
def test_plugin_folders_and_libraries_are_loaded_by_their_bytes(tmp_path, name, kind):
    folder = os.fsencode(tmp_path) + b"/" + name
    missing = folder + b"-missing"
    with pytest.raises(quarn.PluginError) as raised:
        quarn.load_plugins(KINDS[kind](missing))
    assert str(raised.value).startswith(f"cannot read plug-in folder {os.fsdecode(missing)}")
    # A copy of Vessom: loaded, and refused because the name is taken, naming the library.
    os.mkdir(folder)
    library = folder + b"/libvessom-copy.so"
    shutil.copy(next(p.library for p in quarn.plugins() if p.name == "Vessom"), library)
    for path in (folder, library):
        with pytest.raises(quarn.PluginError) as raised:
            quarn.load_plugins(KINDS[kind](path))
        assert os.fsdecode(library) in str(raised.value)
        assert "already registered" in str(raised.value)


def test_a_library_of_a_folder_that_is_not_utf8_is_listed_as_os_fsdecode_gives_it(tmp_path):
    folder = os.fsencode(tmp_path) + b"/plug\xffins"
    os.mkdir(folder)
    library = folder + b"/libvessom-copy.so"
    shutil.copy(next(p.library for p in quarn.plugins() if p.name == "Vessom"), library)
    env = {key: value for key, value in os.environ.items() if key != "QUARN_PLUGIN_PATH"}
    code = ("import os, warnings, quarn\nwarnings.simplefilter('ignore')\n"
            f"print(quarn.load_plugins({folder!r}))\n"
            "print(os.fsencode(quarn.plugins()[0].library))\n")
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                            text=True, check=True)
    assert result.stdout.splitlines() == ["['Vessom']", repr(library)]
