"""examples/ninja-graph and quarn-run on a real build: a small CMake + GoogleTest project,
configured and built with ninja here, and read as docs/options.md says."""
import csv
import io
import os
import pathlib
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PROJECT = SOURCE / "tests" / "data" / "ninja-gtest"
NS = {"g": "http://graphml.graphdrawing.org/xmlns"}

pytestmark = pytest.mark.skipif(not (shutil.which("cmake") and shutil.which("ninja")),
                                reason="cmake and ninja build the project")


def quarn_run():
    path = os.environ.get("QUARN_RUN")
    if not path:
        pytest.skip("QUARN_RUN names no quarn-run to try")
    return path


@pytest.fixture(scope="module")
def build(tmp_path_factory):
    """A folder with the built project as `build` and the examples beside it, so that the
    commands of the documentation run there as they are written."""
    top = tmp_path_factory.mktemp("ninja-build")
    (top / "examples").symlink_to(SOURCE / "examples")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CMAKE_", "CXXFLAGS"))}
    for command in (["cmake", "-G", "Ninja", "-S", str(PROJECT), "-B", "build",
                     "-DCMAKE_BUILD_TYPE=Release"], ["ninja", "-C", "build"]):
        done = subprocess.run(command, cwd=top, env=env, capture_output=True, text=True)
        if done.returncode != 0 and "GTest" in done.stderr + done.stdout:
            pytest.skip("GoogleTest is not installed")
        assert done.returncode == 0, done.stdout + done.stderr
    return top


def shell(command, cwd):
    return subprocess.run(command, shell=True, cwd=cwd, capture_output=True, text=True)


def test_the_documented_recipe_reads_the_build(build):
    done = shell("ninja -C build -t graph | examples/ninja-graph build/.ninja_log - "
                 "-o build.graphml", build)
    assert done.returncode == 0, done.stderr
    # gtest_discover_tests gives the link step an output that nothing uses; ninja prints
    # no node line, so no name, for it.
    assert "outputs of build steps that nothing uses left out" in done.stderr
    root = ElementTree.parse(build / "build.graphml").getroot()
    ids = [n.get("id") for n in root.iterfind("g:graph/g:node", NS)]
    assert not [i for i in ids if i.startswith("0x")]
    assert {"tally_test", "libtally.a", "CMakeFiles/tally.dir/src/tally.cpp.o"} <= set(ids)
    edges = {(e.get("source"), e.get("target")) for e in root.iterfind("g:graph/g:edge", NS)}
    assert ("libtally.a", "tally_test") in edges

    done = subprocess.run([quarn_run(), "Vessom", "build.graphml", "--node-weight", "duration",
                           "--path"], cwd=build, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    path = done.stdout.splitlines()[0]
    # The test program links last, after both objects were compiled.
    assert path.startswith("path: ") and "tally_test" in path, done.stdout


def test_quarn_run_reads_ninjas_graph_itself(build):
    dot = build / "ninja.dot"
    dot.write_text(shell("ninja -C build -t graph", build).stdout)
    done = subprocess.run([quarn_run(), "Vessom", str(dot)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    names = [row["node"] for row in csv.DictReader(io.StringIO(done.stdout))]
    # Files by their paths, steps by their rules; only the unnamed extra outputs by ids.
    assert {"tally_test", "libtally.a", "all"} <= set(names)
    assert [n for n in names if n.startswith("0x")]
    assert "without a label that is a name by" in done.stderr


def test_cmakes_graph_leaves_its_legend_out(build):
    done = subprocess.run(["cmake", "--graphviz=targets.dot", "build"], cwd=build,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    # cmake draws an edge from the test program to itself (its test discovery).
    done = subprocess.run([quarn_run(), "Vessom", "targets.dot", "--condense"], cwd=build,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "the legend (subgraph clusterLegend" in done.stderr
    names = {row["node"] for row in csv.DictReader(io.StringIO(done.stdout))}
    assert {"tally", "tally_test"} <= names
    assert not names & {"Executable", "Static Library", "Custom Target"}


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-q"]))
