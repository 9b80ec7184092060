"""What quarn raises: cycles, weights that are not numbers, undirected graphs, bad input."""

import math
import pathlib

import igraph as ig
import networkx as nx
import numpy as np
import pytest

import quarn

CLI_DATA = pathlib.Path(__file__).resolve().parents[1] / "data" / "cli"


def assert_is_cycle(cycle, edges):
    """cycle is a directed cycle over edges, in path order, its first node not repeated."""
    assert cycle, "no cycle given"
    assert len(set(cycle)) == len(cycle)
    for source, target in zip(cycle, cycle[1:] + cycle[:1]):
        assert (source, target) in edges, (source, target)


def cyclic_networkx():
    graph = nx.DiGraph()
    graph.add_edges_from([("x", "a"), ("a", (1, "b")), ((1, "b"), "c"), ("c", "a"), ("c", "z")],
                         dist=1)
    return graph, set(graph.edges)


def cyclic_igraph():
    graph = ig.Graph(n=5, edges=[(0, 1), (1, 2), (2, 3), (3, 1), (3, 4)], directed=True)
    return graph, set(graph.get_edgelist())


def cyclic_file(tmp_path):
    path = tmp_path / "cycle.csv"
    path.write_text("source,target,dist\nx,a,1\na,b,1\nb,c,1\nc,a,1\n")
    return path, {("x", "a"), ("a", "b"), ("b", "c"), ("c", "a")}


def cyclic_arrays():
    sources, targets = [0, 1, 2, 3], [1, 2, 3, 1]
    return (sources, targets), set(zip(sources, targets))


@pytest.mark.parametrize("kind", ["networkx", "igraph", "file", "arrays", "self-loop"])
def test_a_cycle_raises_cycle_error_with_one_cycle(kind, tmp_path):
    if kind == "networkx":
        graph, edges = cyclic_networkx()
        call = lambda: quarn.run("Vessom", graph)  # noqa: E731
    elif kind == "igraph":
        graph, edges = cyclic_igraph()
        call = lambda: quarn.run("Vessom", graph)  # noqa: E731
    elif kind == "file":
        path, edges = cyclic_file(tmp_path)
        call = lambda: quarn.run("Vessom", path)  # noqa: E731
    elif kind == "arrays":
        (sources, targets), edges = cyclic_arrays()
        call = lambda: quarn.run_arrays("Vessom", sources, targets)  # noqa: E731
    else:
        graph = nx.MultiDiGraph([("a", "b"), ("b", "b")])
        edges = set(graph.edges())
        call = lambda: quarn.run("Vessom", graph)  # noqa: E731
    with pytest.raises(quarn.CycleError) as raised:
        call()
    assert isinstance(raised.value, ValueError)
    assert_is_cycle(raised.value.cycle, edges)
    # The plug-in's message first, then the cycle it names and the way through.
    cycle = raised.value.cycle
    assert str(raised.value).split("\n") == [
        "The Graph must be acyclic",
        "cycle: " + " -> ".join(repr(key) for key in [*cycle, cycle[0]]),
        "condense=True merges each group of nodes on cycles into one node and gives its "
        "members the group's value"]


@pytest.mark.parametrize(
    "value, shown", [("heavy", "'heavy' (str)"), ([1], "[1] (list)"), (1j, "1j (complex)"),
                     (b"2", "b'2' (bytes)")])
def test_a_weight_that_is_not_a_number_names_the_edge(value, shown):
    graph = nx.DiGraph()
    graph.add_edge("a", "b", dist=1)
    graph.add_edge("b", "c", dist=value)
    with pytest.raises(TypeError, match=r"^edge \('b', 'c'\) has 'dist' = " + shown.replace(
            "(", r"\(").replace(")", r"\)").replace("[", r"\[").replace("]", r"\]")):
        quarn.run("Vessom", graph)


def test_a_weight_that_is_not_a_number_in_a_multigraph_and_in_igraph():
    graph = nx.MultiDiGraph()
    graph.add_edge("a", "b", key="k", weight="x")
    with pytest.raises(TypeError, match=r"edge \('a', 'b', 'k'\) has 'weight' = 'x'"):
        quarn.run("Vessom", graph)
    vertices = ig.Graph(n=3, edges=[(0, 1), (1, 2)], directed=True)
    vertices.es["cost"] = [1, "x"]
    with pytest.raises(TypeError, match=r"edge 1 \(1 -> 2\) has 'cost' = 'x'"):
        quarn.run("Vessom", vertices, "cost")


def test_a_bad_weight_is_no_error_where_another_attribute_is_the_weight():
    graph = nx.DiGraph()
    graph.add_edge("a", "b", weight="label", dist=2)
    graph.add_edge("b", "c", dist=1)
    assert quarn.run("Vessom", graph) == {"a": 3.0, "b": 1.0, "c": 0.0}


@pytest.mark.parametrize("graph", [nx.Graph([(1, 2)]), nx.MultiGraph([(1, 2)]),
                                   ig.Graph(n=2, edges=[(0, 1)])],
                         ids=["Graph", "MultiGraph", "igraph"])
def test_an_undirected_graph_raises_value_error(graph):
    with pytest.raises(ValueError, match="undirected"):
        quarn.run("Vessom", graph)


def test_an_undirected_file_is_a_read_error():
    with pytest.raises(quarn.ReadError) as raised:
        quarn.run("Vessom", CLI_DATA / "undirected.graphml")
    assert raised.value.filename.endswith("undirected.graphml")
    assert isinstance(raised.value, ValueError)


def test_a_broken_file_names_file_line_and_column():
    with pytest.raises(quarn.ReadError) as raised:
        quarn.run("Vessom", CLI_DATA / "broken.graphml")
    error = raised.value
    assert (error.lineno, error.colno) == (5, 11)
    assert str(error) == f"{error.filename}:5:11: {error.msg}"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: quarn.run("NoSuchPlugin", nx.DiGraph()), ValueError,
         "no plug-in named 'NoSuchPlugin'; the plug-ins are: .*Vessom"),
        (lambda: quarn.run("Vessom", nx.DiGraph([(1, 2)]), "cost"), ValueError,
         "no edge of the graph has the attribute 'cost'"),
        (lambda: quarn.run("Vessom", ig.Graph(n=2, edges=[(0, 1)], directed=True), "cost"),
         ValueError, "no edge of the graph has the attribute 'cost'"),
        (lambda: quarn.run("Vessom", str(CLI_DATA / "small.csv"), "cost"), ValueError,
         "no numeric edge attribute 'cost'; the file has 'dist'"),
        (lambda: quarn.run("Vessom", "/no/such/file.csv"), FileNotFoundError, "file.csv"),
        (lambda: quarn.run("Vessom", str(CLI_DATA / "build.data")), ValueError,
         "cannot tell the format"),
        (lambda: quarn.run("Vessom", str(CLI_DATA / "small.csv"), format="xlsx"), ValueError,
         "unknown format 'xlsx'"),
        (lambda: quarn.run("Vessom", nx.DiGraph(), format="csv"), ValueError, "files only"),
        (lambda: quarn.run("Vessom", [(1, 2)]), TypeError, "not list"),
        (lambda: quarn.run("Vessom", nx.DiGraph(), default="x"), TypeError, "default"),
        (lambda: quarn.run_arrays("Vessom", [0, 1], [1]), ValueError, "one length"),
        (lambda: quarn.run_arrays("Vessom", [0, -1], [1, 2]), ValueError,
         r"sources\[1\] is negative"),
        (lambda: quarn.run_arrays("Vessom", [0, 1], [1, 2], n=2), ValueError,
         "names node 2, but n is 2"),
        (lambda: quarn.run_arrays("Vessom", [0.5], [1]), TypeError, "sources must be an array"),
        (lambda: quarn.run_arrays("Vessom", [0], [1], ["x"]), TypeError, "weights must be"),
        (lambda: quarn.run_arrays("Vessom", [0], [1], [1, 2]), ValueError, "as long as"),
        (lambda: quarn.run_arrays("Vessom", np.zeros((2, 2), int), [1, 2]), ValueError,
         "one-dimensional"),
        (lambda: quarn.run_arrays("Vessom", [0], [1], n=-1), ValueError, "n must be"),
    ],
)
def test_bad_arguments(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_nan_weights_are_numbers():
    graph = nx.DiGraph()
    graph.add_edge("a", "b", dist=math.nan)
    assert quarn.run("Vessom", graph) == {"a": 0.0, "b": 0.0}


@pytest.mark.parametrize("kind", ["networkx", "igraph", "file"])
def test_numeric_edge_attributes_of_other_names_are_not_silently_ignored(kind, tmp_path):
    if kind == "networkx":
        graph = nx.DiGraph([("a", "b", {"cost": 3, "note": "x"}), ("b", "c", {"cost": 1})])
    elif kind == "igraph":
        graph = ig.Graph(n=3, edges=[(0, 1), (1, 2)], directed=True)
        graph.es["cost"] = [3, 1]
        graph.es["note"] = ["x", None]
    else:
        graph = tmp_path / "costs.csv"
        graph.write_text("source,target,cost\na,b,3\nb,c,1\n")
    with pytest.raises(ValueError, match="no 'dist' or 'weight' but numeric attributes 'cost': "
                                         "name the weight with weight=NAME, or give default=X"):
        quarn.run("Vessom", graph)
    # Named, or silenced by a default, it runs.
    def listed(values):
        return list(values.values()) if isinstance(values, dict) else values

    assert listed(quarn.run("Vessom", graph, "cost")) == [4.0, 1.0, 0.0]
    assert listed(quarn.run("Vessom", graph, default=1)) == [2.0, 1.0, 0.0]


HOST_COUNT = 2**32 - 2  # node ids are unsigned 32-bit, 2**32 - 1 the invalid mark


def bad_id_cases():
    """(id, dtype) for ids the host cannot hold, and negative ones of every signed dtype."""
    for value, dtypes in [(2**64 - 1, ["uint64"]), (2**63 - 1, ["int64", "uint64"]),
                          (2**32, ["int64", "uint64"]), (2**32 - 1, ["uint32", "int64"]),
                          (HOST_COUNT, ["uint32", "uint64"])]:
        for dtype in dtypes:
            yield value, dtype
    for dtype in ["int8", "int16", "int32", "int64"]:
        yield -1, dtype
    yield -(2**63), "int64"


@pytest.mark.parametrize("n", [None, 3])
@pytest.mark.parametrize("end", ["sources", "targets"])
@pytest.mark.parametrize("value, dtype", list(bad_id_cases()))
def test_an_id_out_of_range_names_it_and_the_largest_before_anything_is_made(value, dtype, end, n):
    ids = {"sources": np.array([1, 0], dtype=dtype), "targets": np.array([2, 1], dtype=dtype)}
    ids[end][0] = value
    largest = HOST_COUNT - 1 if n is None else n - 1
    if value < 0:
        message = rf"^{end}\[0\] is negative: {value}; node ids run from 0 to {largest} "
    else:
        message = rf"^{end}\[0\] names node {value}, but .*: node ids run from 0 to {largest}$"
    with pytest.raises(ValueError, match=message):
        quarn.run_arrays("Vessom", ids["sources"], ids["targets"], n=n)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: quarn.run_arrays("Vessom", [0, 1], [1, 2], node_weights=[1, 2]),
         r"node_weights must be one number per node: 3 \(n, or the largest node id plus one\), "
         "not 2"),
        (lambda: quarn.run_arrays("Vessom", [0], [1], n=4, node_weights=[1, 2]),
         "one number per node: 4 .*, not 2"),
        (lambda: quarn.run_arrays("Vessom", [0], [1], node_weights=[[1, 2]]),
         "one-dimensional, one number per node, not of 2 dimensions"),
        (lambda: quarn.run("Ves\0som", nx.DiGraph([(1, 2)])),
         r"^the algorithm name 'Ves\\x00som' holds a NUL character, which no plug-in name has$"),
        (lambda: quarn.run("Vessom\0", ig.Graph(n=2, edges=[(0, 1)], directed=True)), "NUL"),
        (lambda: quarn.run("Vessom\0", CLI_DATA / "small.csv"), "NUL"),
        (lambda: quarn.run_arrays("Vessom\0x", [0], [1]), "NUL"),
        (lambda: quarn.heaviest_path("Vessom\0", nx.DiGraph([(1, 2)])), "NUL"),
        (lambda: quarn.schedule("Vessom\0", nx.DiGraph([(1, 2)]), frame=False), "NUL"),
    ],
)
def test_small_refusals_say_what_is_needed(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_node_weights_longer_than_the_ids_make_isolated_nodes():
    values = quarn.run_arrays("Vessom", [0], [1], [2.0], node_weights=[1, 1, 5])
    assert values.tolist() == [4.0, 1.0, 5.0]


@pytest.mark.parametrize("kind", ["networkx", "igraph", "file"])
def test_a_refusal_names_a_few_numeric_attributes_and_counts_the_rest(kind, tmp_path):
    names = ["c%d" % i for i in range(1, 8)]
    if kind == "networkx":
        graph = nx.DiGraph([("a", "b", {name: 1 for name in names})])
    elif kind == "igraph":
        graph = ig.Graph(n=2, edges=[(0, 1)], directed=True)
        for name in names:
            graph.es[name] = [1]
    else:
        graph = tmp_path / "columns.csv"
        graph.write_text("source,target," + ",".join(names) + "\na,b" + ",1" * len(names) + "\n")
    with pytest.raises(ValueError, match="numeric attributes 'c1', 'c2', 'c3', 'c4', 'c5' and 2 "
                                         "more: name the weight"):
        quarn.run("Vessom", graph)
