"""quarn on a par with quarn-run: the same graph gives the same values, heaviest path,
schedule, node names and refusals, whether Python reads the file, networkx, igraph or pandas
does."""

import json
import math
import os
import pathlib
import subprocess

import igraph as ig
import networkx as nx
import pandas as pd
import pytest

import quarn

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
PIPELINE = EXAMPLES / "pipeline.graphml"


def quarn_run(*args, status=0):
    """quarn-run on args; it must end with status."""
    # The sanitizers' runtime preloaded for the interpreter is not the one quarn-run carries.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    done = subprocess.run([os.environ["QUARN_RUN"], "-q", *map(str, args)],
                          capture_output=True, text=True, timeout=60, env=env)
    assert done.returncode == status, done.stderr
    return done


def number(value):
    return math.nan if value is None else float(value)


def cli_values(*args):
    """quarn-run's values by node: by name, or by id where it shows ids beside the names."""
    rows = json.loads(quarn_run(*args, "--format", "json").stdout)
    return {row.get("id", row["node"]): number(row["value"]) for row in rows}


def cli_path(*args):
    path = json.loads(quarn_run(*args, "--path", "--format", "json").stdout)
    return path["path"], number(path["total"])


def cli_schedule(*args):
    table = json.loads(quarn_run(*args, "--schedule", "--format", "json").stdout)
    rows = [(step["node"], *(number(step[f]) for f in quarn.ScheduleRow._fields[1:-1]),
             step["critical"]) for step in table["steps"]]
    return rows, table["total_duration"]


def same(a, b):
    """Equal, NaN equal to NaN."""
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or a == pytest.approx(b, rel=1e-12, abs=1e-12)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def assert_same_values(got, expected):
    assert list(got) == list(expected)  # the same keys, in the same order
    assert all(same(got[key], expected[key]) for key in expected), (got, expected)


def python_schedule(rows):
    return [tuple(row) for row in rows]


# --- the same graph from every reader ---------------------------------------------------

def networkx_of(path):
    return nx.read_graphml(path)


def igraph_of(path):
    graph = ig.Graph.Read_GraphML(str(path))
    graph.vs["name"] = graph.vs["id"]  # as igraph users name vertices
    return graph


READERS = {"file": lambda path: path, "networkx": networkx_of, "igraph": igraph_of}


@pytest.mark.parametrize("reader", READERS)
def test_weight_false_reads_no_edge_attribute_as_no_dist_does(reader):
    # The README's pipeline schedule: the edges' dist repeats the durations, --no-dist
    # leaves it aside.
    graph = READERS[reader](PIPELINE)
    rows, total = cli_schedule("Vessom", PIPELINE, "--node-weight", "duration", "--no-dist")
    table = quarn.schedule("Vessom", graph, weight=False, node_weight="duration", frame=False)
    assert total == 78
    assert same(python_schedule(table), rows)
    # Without node weights every edge weighs 1, as --no-dist says; default= is --default-dist.
    assert_same_values(quarn.run("Vessom", graph, weight=False),
                       cli_values("Vessom", PIPELINE, "--no-dist"))
    assert_same_values(quarn.run("Vessom", graph, False, 2.5),
                       cli_values("Vessom", PIPELINE, "--no-dist", "--default-dist", "2.5"))
    assert_same_values(quarn.run("Vessom", graph, weight=False, node_weight="duration"),
                       cli_values("Vessom", PIPELINE, "--no-dist", "--node-weight", "duration"))


@pytest.mark.parametrize("graph", [
    nx.DiGraph([("a", "b", {"dist": "heavy"}), ("b", "c", {"cost": 3})]),
    ig.Graph([(0, 1), (1, 2)], directed=True, edge_attrs={"dist": ["heavy", None]}),
    pd.DataFrame({"s": ["a", "b"], "t": ["b", "c"], "dist": ["heavy", "light"]}),
], ids=["networkx", "igraph", "DataFrame"])
def test_weight_false_reads_not_even_an_attribute_that_is_no_number(graph):
    values = quarn.run("Vessom", graph, weight=False)
    assert list(values.values() if isinstance(values, dict) else values) == [2.0, 1.0, 0.0]


def test_weight_false_for_a_dataframe_and_weight_true_is_an_error():
    frame = pd.read_csv(EXAMPLES / "pipeline.csv")
    assert_same_values(quarn.run("Vessom", frame, weight=False),
                       cli_values("Vessom", EXAMPLES / "pipeline.csv", "--no-dist"))
    with pytest.raises(TypeError, match="False"):
        quarn.run("Vessom", EXAMPLES / "pipeline.csv", weight=True)


NAN_GRAPHML = """<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="d" for="node" attr.name="d" attr.type="double"/>
  <key id="w" for="edge" attr.name="dist" attr.type="double"/>
  <graph edgedefault="directed">
    <node id="a"><data key="d">1</data></node>
    <node id="b"><data key="d">NaN</data></node>
    <node id="c"><data key="d">2</data></node>
    <node id="e"><data key="d">5</data></node>
    <node id="f"><data key="d">1</data></node>
    <edge source="a" target="b"><data key="w">1</data></edge>
    <edge source="b" target="c"><data key="w">1</data></edge>
    <edge source="a" target="e"><data key="w">NaN</data></edge>
    <edge source="e" target="c"><data key="w">0</data></edge>
    <edge source="f" target="a"><data key="w">NaN</data></edge>
    <edge source="f" target="c"><data key="w">3</data></edge>
  </graph>
</graphml>
"""


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("options", [
    {}, {"node_weight": "d"}, {"reverse": True}, {"node_weight": "d", "reverse": True}],
    ids=["edges", "nodes", "reversed", "nodes-reversed"])
def test_nan_weights_take_no_part_in_a_path_as_in_quarn_run(tmp_path, reader, options):
    path = tmp_path / "nan.graphml"
    path.write_text(NAN_GRAPHML)
    graph = READERS[reader](path)
    flags = (["--node-weight", options["node_weight"]] if "node_weight" in options else []) + (
        ["--reverse"] if options.get("reverse") else [])
    assert_same_values(quarn.run("Vessom", graph, **options), cli_values("Vessom", path, *flags))
    nodes, total = cli_path("Vessom", path, *flags)
    got = quarn.heaviest_path("Vessom", graph, **options)
    assert got.nodes == nodes and same(got.total, total)
    if not options.get("reverse"):
        # A NaN duration or lag would drop a dependency: both refuse the schedule, naming it.
        bad = "duration" if "node_weight" in options else "lag"
        done = quarn_run("Vessom", path, "--schedule", *flags, status=2)
        assert f"has the {bad} NaN" in done.stderr
        with pytest.raises(ValueError, match=f"has the {bad} nan"):
            quarn.schedule("Vessom", graph, frame=False, **options)


def test_a_dataframe_read_from_a_csv_file_gives_what_quarn_run_gives_on_the_file(tmp_path):
    # Empty fields: pandas reads NaN, its mark of a missing value, which weighs default as
    # quarn-run weighs an empty field; a row without a target is a node without edges.
    path = tmp_path / "steps.csv"
    path.write_text("from,to,dist\nfetch,build,4\nbuild,test,\nbuild,docs,2\nlint,,\n"
                    "test,ship,1\ndocs,ship,3\n")
    frame = pd.read_csv(path)
    for flags, options in [([], {}), (["--default-dist", "10"], {"default": 10}),
                           (["--reverse"], {"reverse": True})]:
        assert_same_values(quarn.run("Vessom", frame, **options),
                           cli_values("Vessom", path, *flags))
        nodes, total = cli_path("Vessom", path, *flags)
        got = quarn.heaviest_path("Vessom", frame, **options)
        assert got.nodes == nodes and got.total == total
    rows, total = cli_schedule("Vessom", path)
    assert same(python_schedule(quarn.schedule("Vessom", frame, frame=False)), rows)


def test_a_dataframe_with_its_columns_named_and_its_own_keys(tmp_path):
    path = tmp_path / "numbers.csv"
    path.write_text("w,b,a\n1.5,2,1\n2,3,2\n0.25,4,2\n")
    frame = pd.read_csv(path)
    values = quarn.run("Vessom", frame, source="a", target="b", weight="w")
    assert values == {1: 3.5, 2: 2.0, 3: 0.0, 4: 0.0}
    assert all(type(key) is int for key in values)  # the column's own values
    expected = cli_values("Vessom", path, "--source", "a", "--target", "b", "--dist", "w")
    assert {str(key): value for key, value in values.items()} == expected
    assert quarn.heaviest_path("Vessom", frame, source="a", target="b", weight="w",
                               start=2).nodes == [2, 3]
    # Durations by node; a node of the mapping without edges is a step all the same.
    table = quarn.schedule("Vessom", frame, source="a", target="b", weight="w",
                           node_weight=pd.Series({1: 3.0, 4: 1.0, 9: 2.0}))
    assert list(table.index) == [1, 2, 3, 4, 9]
    assert table["duration"].tolist() == [3, 0, 0, 1, 2]
    assert table.attrs["total_duration"] == 6.5


@pytest.mark.parametrize("frame, call, error, message", [
    (pd.DataFrame({"s": [1], "t": [2], "cost": [3]}), {}, ValueError, "'cost'"),
    (pd.DataFrame({"s": [1], "t": [2]}), {"weight": "w"}, ValueError, "no column 'w'"),
    (pd.DataFrame({"s": [1], "t": [2]}), {"source": "x"}, ValueError, "no column 'x'"),
    (pd.DataFrame({"s": [1, None], "t": [2, 3]}), {}, ValueError, "row 1 has no 's'"),
    (pd.DataFrame({"s": [1, 2], "t": [2, 3], "dist": [1, "x"]}), {}, TypeError,
     r"row 1 has 'dist' = 'x' \(str\), which is not a number"),
    (pd.DataFrame({"s": [1], "t": [2]}), {"node_weight": "d"}, TypeError, "mapping"),
    (pd.DataFrame({"s": [1], "t": [2]}), {"start": 7}, ValueError, "no node 7"),
])
def test_a_dataframe_that_cannot_be_run_says_why(frame, call, error, message):
    runner = quarn.heaviest_path if "start" in call else quarn.run
    with pytest.raises(error, match=message):
        runner("Vessom", frame, **call)


def test_a_dataframe_refuses_other_numeric_columns_as_quarn_run_refuses_the_file(tmp_path):
    path = tmp_path / "costs.csv"
    path.write_text("source,target,cost\na,b,3\n")
    refusal = quarn_run("Vessom", path, status=2).stderr
    assert "numeric edge attribute cost:" in refusal
    with pytest.raises(ValueError, match="numeric attributes 'cost'"):
        quarn.run("Vessom", pd.read_csv(path))
    assert quarn.run("Vessom", pd.read_csv(path), "cost") == cli_values(
        "Vessom", path, "--dist", "cost")


# --- names ------------------------------------------------------------------------------

def gml(labels):
    nodes = "".join(f' node [ id {i} label "{label}" ]\n' for i, label in enumerate(labels))
    edges = "".join(f" edge [ source {i} target {i + 1} ]\n" for i in range(len(labels) - 1))
    return f"graph [\n directed 1\n{nodes}{edges}]\n"


@pytest.mark.parametrize("labels, keys", [
    (["fetch", "build", "test"], ["fetch", "build", "test"]),
    (["x", "x", "y"], ["0", "1", "2"]),  # names that repeat: the ids
], ids=["unique", "repeated"])
def test_file_results_are_keyed_by_the_names_quarn_run_shows(tmp_path, labels, keys):
    path = tmp_path / "g.gml"
    path.write_text(gml(labels))
    values = quarn.run("Vessom", path)
    assert list(values) == keys
    assert_same_values(values, cli_values("Vessom", path))
    # start= takes what --path=NODE takes: an id, else a name.
    assert quarn.heaviest_path("Vessom", path, start="1").nodes == keys[1:]
    if keys == labels:
        assert quarn.heaviest_path("Vessom", path, start="build").nodes == keys[1:]
    # A refusal names the nodes by the same keys.
    cyclic = tmp_path / "c.gml"
    cyclic.write_text(gml(labels)[:-2] + " edge [ source 2 target 0 ]\n]\n")
    with pytest.raises(quarn.CycleError) as raised:
        quarn.run("Vessom", cyclic)
    assert raised.value.cycle == keys


@pytest.mark.parametrize("names, keyed", [
    (["fetch", "build", "test"], True),
    (["fetch", "fetch", "test"], False),  # repeated: by vertex number
    (None, False),
], ids=["unique", "repeated", "none"])
def test_igraph_results_are_keyed_by_vertex_names_when_unique(tmp_path, names, keyed):
    graph = ig.Graph([(0, 1), (1, 2)], directed=True, edge_attrs={"dist": [4, 18]})
    if names is not None:
        graph.vs["name"] = names
    values = quarn.run("Vessom", graph)
    assert values == ({"fetch": 22.0, "build": 18.0, "test": 0.0} if keyed else [22.0, 18.0, 0.0])
    path = quarn.heaviest_path("Vessom", graph, start="build" if keyed else 1)
    assert path.nodes == (["build", "test"] if keyed else [1, 2])
    table = quarn.schedule("Vessom", graph, frame=False)
    assert [row.node for row in table] == (names if keyed else [0, 1, 2])
    if keyed:
        # The GraphML igraph writes, read by quarn-run, shows the same names.
        file = tmp_path / "g.graphml"
        graph.write_graphml(str(file))
        assert values == cli_values("Vessom", file)
        with pytest.raises(ValueError, match="no vertex named 'nothing'"):
            quarn.heaviest_path("Vessom", graph, start="nothing")


# --- refusals ---------------------------------------------------------------------------

@pytest.mark.parametrize("typed", ["vesom", "Vessmo", "PageRank"])
def test_an_unknown_plugin_is_told_in_quarn_runs_words(tmp_path, typed):
    path = tmp_path / "g.csv"
    path.write_text("source,target\na,b\n")
    told = quarn_run(typed, path, status=2).stderr.strip().removeprefix("quarn-run: ")
    with pytest.raises(ValueError) as raised:
        quarn.run(typed, path)
    assert str(raised.value) == told
    assert ("did you mean Vessom?" in told) == (typed != "PageRank")


def test_a_cycle_error_names_the_cycle_quarn_run_shows_first(tmp_path):
    path = tmp_path / "cycles.csv"
    path.write_text("source,target\nz,y\ny,x\nx,z\nx,w\nw,v\nv,w\n")
    shown = quarn_run("Vessom", path, status=1).stderr.splitlines()
    first = next(line for line in shown if line.startswith("cycle: "))
    with pytest.raises(quarn.CycleError) as raised:
        quarn.run("Vessom", path)
    error = raised.value
    assert first == "cycle: " + " -> ".join([*error.cycle, error.cycle[0]])
    lines = str(error).split("\n")
    assert lines[0] == "The Graph must be acyclic"
    assert lines[1] == "cycle: " + " -> ".join(repr(k) for k in [*error.cycle, error.cycle[0]]) + (
        " (one of 2 groups of nodes on cycles, in .groups)")
    assert "condense=True" in lines[2]
    assert error.groups == [["z", "y", "x"], ["w", "v"]]


def test_a_long_cycle_is_cut_short_in_its_middle():
    graph = nx.DiGraph(nx.cycle_graph(40, create_using=nx.DiGraph))
    with pytest.raises(quarn.CycleError) as raised:
        quarn.run("Vessom", graph)
    line = str(raised.value).split("\n")[1]
    assert "... (28 more nodes) ->" in line and len(raised.value.cycle) == 40
