"""examples/ninja-graph on a small hand-written build: its log and `ninja -t graph` output."""
import os
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = SOURCE / "examples" / "ninja-graph"
DATA = SOURCE / "tests" / "data" / "ninja"
NS = {"g": "http://graphml.graphdrawing.org/xmlns"}


def run(*arguments, stdin=None):
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, arguments)], input=stdin,
                          capture_output=True, text=True)


def read(text):
    root = ElementTree.fromstring(text)
    keys = {k.get("id"): k.get("attr.name") for k in root.iterfind("g:key", NS)}
    nodes = {}
    for node in root.iterfind("g:graph/g:node", NS):
        nodes[node.get("id")] = {keys[d.get("key")]: d.text or "" for d in node.iterfind("g:data", NS)}
    edges = [(e.get("source"), e.get("target")) for e in root.iterfind("g:graph/g:edge", NS)]
    return nodes, edges


@pytest.fixture(scope="module")
def build():
    done = run(DATA / ".ninja_log", DATA / "graph.dot")
    assert done.returncode == 0, done.stderr
    return read(done.stdout)


def test_each_output_weighs_its_latest_build_time(build):
    nodes, _ = build
    durations = {name: float(data["duration"]) for name, data in nodes.items()}
    # main.o was built twice; the later entry (1.2 s) counts. Both outputs of the proto step
    # took that step's time; sources and the phony target take none.
    assert durations == {"all": 0, "app": 0.8, "main.o": 1.2, "main.c": 0, "version.h": 0.5,
                         "gen.py": 0, "api.pb.h": 1.5, "api.proto": 0, "api.pb.c": 1.5,
                         "util.o": 2.5, "util.c": 0, "api.o": 0.7}
    assert nodes["api.pb.c"]["rule"] == "proto"
    assert nodes["all"]["rule"] == "phony"
    assert nodes["main.c"]["rule"] == ""
    assert all(data["label"] == name for name, data in nodes.items())


def test_every_input_of_a_step_leads_to_each_of_its_outputs(build):
    _, edges = build
    assert sorted(edges) == sorted([
        ("app", "all"), ("gen.py", "version.h"), ("util.c", "util.o"), ("api.pb.c", "api.o"),
        ("main.o", "app"), ("util.o", "app"), ("api.o", "app"), ("main.c", "main.o"),
        ("version.h", "main.o"), ("api.pb.h", "main.o"),  # order-only counts too
        ("api.proto", "api.pb.h"), ("api.proto", "api.pb.c")])


def test_the_heaviest_chain_of_steps_is_the_critical_path(build):
    nodes, edges = build
    successors = {name: [] for name in nodes}
    for source, target in edges:
        successors[source].append(target)
    ahead = {}

    def weight(name):  # the graph is tiny; recursion is fine here
        if name not in ahead:
            ahead[name] = float(nodes[name]["duration"]) + max(
                [weight(t) for t in successors[name]], default=0)
        return ahead[name]

    assert max(weight(n) for n in nodes) == pytest.approx(1.5 + 1.2 + 0.8)
    assert weight("api.proto") == pytest.approx(3.5)


def test_reads_the_graph_from_standard_input_and_writes_a_file(tmp_path):
    out = tmp_path / "build.graphml"
    done = run(DATA / ".ninja_log", "-", "-o", out, stdin=(DATA / "graph.dot").read_text())
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
    nodes, edges = read(out.read_text())
    assert len(nodes) == 12 and len(edges) == 12


@pytest.mark.parametrize("log, graph, message", [
    ("# ninja log v4\n", None, "log:1: ninja log version 4 is not one of 5, 6"),
    ("not a log\n", None, "log:1: not a ninja log"),
    ("# ninja log v5\n0\t10\t1\ta.o\n", None, "log:2: expected 5 tab-separated fields, found 4"),
    ("# ninja log v5\nx\t10\t1\ta.o\th\n", None, "log:2: start and end must be whole"),
    ("# ninja log v5\n", 'digraph ninja {\n"0x1" -> "0x2"\n}\n',
     "graph.dot:2: an edge to the undeclared node 0x1"),
    ("# ninja log v5\n", "digraph ninja {\nnonsense\n}\n",
     "graph.dot:2: not a line of `ninja -t graph` output"),
])
def test_a_bad_input_names_file_and_line_and_writes_nothing(tmp_path, log, graph, message):
    (tmp_path / "log").write_text(log)
    (tmp_path / "graph.dot").write_text(graph or (DATA / "graph.dot").read_text())
    out = tmp_path / "out.graphml"
    done = run(tmp_path / "log", tmp_path / "graph.dot", "-o", out)
    assert done.returncode == 2
    assert message in done.stderr
    assert not out.exists()
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith(".")] == []


def test_quarn_run_reads_the_graph(tmp_path):
    quarn_run = os.environ.get("QUARN_RUN")
    if not quarn_run:
        pytest.skip("QUARN_RUN names no quarn-run to try")
    out = tmp_path / "build.graphml"
    assert run(DATA / ".ninja_log", DATA / "graph.dot", "-o", out).returncode == 0
    done = subprocess.run([quarn_run, "--quiet", "Vessom", str(out)], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[0] == "node,value"
    assert len(done.stdout.splitlines()) == 13
