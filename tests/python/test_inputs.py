"""Every input kind gives the values of the same graph: networkx, igraph, files, arrays."""

import math
import os
import pathlib

import igraph as ig
import networkx as nx
import numpy as np
import pytest

import quarn
from conftest import assert_same_values, random_dag, reference_values

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
PIPELINE = {
    "checkout": 77, "fetch-deps": 73, "generate-code": 71, "compile-core": 53,
    "compile-ui": 53, "lint": 32, "docs": 27, "link": 50, "unit-tests": 32,
    "integration-tests": 25, "package": 28, "sign": 27, "publish-artifacts": 25,
    "deploy-staging": 18, "smoke-tests": 10, "deploy-production": 0,
}


@pytest.fixture(scope="module")
def dag():
    """A random DAG with integer node keys 0..n-1 and NaN among its weights."""
    return random_dag(400, 4, 7, multigraph=True)


def edge_arrays(graph):
    edges = list(graph.edges(data="dist"))
    return (np.array([s for s, _, _ in edges]), np.array([t for _, t, _ in edges]),
            np.array([w for _, _, w in edges]))


def test_igraph_gives_a_list_in_vertex_order(dag):
    sources, targets, weights = edge_arrays(dag)
    graph = ig.Graph(n=dag.number_of_nodes(), edges=list(zip(sources.tolist(), targets.tolist())),
                     directed=True, edge_attrs={"dist": weights.tolist()})
    values = quarn.run("Vessom", graph)
    assert isinstance(values, list)
    assert_same_values(dict(enumerate(values)), reference_values(dag))


def test_igraph_weight_rule():
    graph = ig.Graph(n=3, edges=[(0, 1), (1, 2)], directed=True)
    assert quarn.run("Vessom", graph) == [2.0, 1.0, 0.0]  # no attribute: edges counted
    graph.es["weight"] = [4, None]  # None: no value, the default
    assert quarn.run("Vessom", graph) == [4.0, 0.0, 0.0]
    # A default silences the choice, as quarn-run's --default-dist does: every edge weighs it.
    assert quarn.run("Vessom", graph, default=0.5) == [1.0, 0.5, 0.0]
    graph.es["dist"] = [1, 2]
    assert quarn.run("Vessom", graph) == [3.0, 2.0, 0.0]
    assert quarn.run("Vessom", graph, "weight") == [4.0, 0.0, 0.0]


def as_networkx(graph, attribute):
    """The igraph Graph as a networkx MultiDiGraph of the same vertex numbers and weights."""
    converted = nx.MultiDiGraph()
    converted.add_nodes_from(range(graph.vcount()))
    weights = graph.es[attribute] if attribute in graph.es.attributes() else [None] * graph.ecount()
    for (source, target), weight in zip(graph.get_edgelist(), weights):
        converted.add_edge(source, target, dist=weight)
    return converted


def deleted_vertex(graph):
    graph.delete_vertices([3])  # the vertices after it are numbered again, their edges too
    return graph


def deleted_edges(graph):
    graph.delete_edges(list(range(0, graph.ecount(), 3)))
    return graph


def parallel_edges(graph):
    graph.add_edges(graph.get_edgelist()[:40], attributes={"dist": [20.0] * 40})
    return graph


def no_attribute(graph):
    del graph.es["dist"]  # every edge counts 1
    return graph


def none_weights(graph):
    graph.es["dist"] = [None if e % 2 else w for e, w in enumerate(graph.es["dist"])]
    return graph


def isolated_vertices(graph):
    graph.add_vertices(5)
    return graph


@pytest.mark.parametrize("edit", [deleted_vertex, deleted_edges, parallel_edges, no_attribute,
                                  none_weights, isolated_vertices])
def test_igraph_graphs_after_edits(dag, edit):
    sources, targets, weights = edge_arrays(dag)
    graph = edit(ig.Graph(n=dag.number_of_nodes(), edges=list(zip(sources.tolist(),
                                                                   targets.tolist())),
                          directed=True, edge_attrs={"dist": weights.tolist()}))
    expected = reference_values(as_networkx(graph, "dist"), default=0.0)
    if edit is no_attribute:
        expected = reference_values(as_networkx(graph, "dist"), default=1.0)
    assert_same_values(dict(enumerate(quarn.run("Vessom", graph))), expected)


class NoEdgeList(ig.Graph):
    def get_edgelist(self):
        raise AssertionError("the edge list was read through Python")


class OtherCore(ig.Graph):
    """A graph whose core the module cannot read: it falls back on get_edgelist()."""


setattr(OtherCore, "__graph_as_capsule", lambda self: None)


def test_igraph_edges_come_from_the_core_where_its_layout_is_known():
    edges, weights = [(0, 1), (1, 2), (0, 2), (0, 1)], [1.0, 2.0, 2.5, 4.0]
    if quarn._quarn.igraph_layout is not None:
        graph = NoEdgeList(n=4, edges=edges, directed=True, edge_attrs={"dist": weights})
        assert quarn.run("Vessom", graph) == [6.0, 2.0, 0.0, 0.0]
    graph = OtherCore(n=4, edges=edges, directed=True, edge_attrs={"dist": weights})
    assert quarn.run("Vessom", graph) == [6.0, 2.0, 0.0, 0.0]
    assert quarn.run("Vessom", ig.Graph(n=2, directed=True)) == [0.0, 0.0]


class Growing:
    """A weight whose conversion to a number adds an edge to the graph, moving its arrays."""

    def __init__(self, graph):
        self.graph = graph

    def __float__(self):
        self.graph.add_edges([(0, 1)] * 1000)
        return 1.0


def test_an_igraph_graph_changed_while_it_is_read():
    graph = ig.Graph(n=3, edges=[(0, 1), (1, 2)], directed=True)
    graph.es["dist"] = [Growing(graph), 1.0]
    with pytest.raises(ValueError, match="the graph changed while it was read"):
        quarn.run("Vessom", graph)


def test_arrays_give_an_array(dag):
    sources, targets, weights = edge_arrays(dag)
    values = quarn.run_arrays("Vessom", sources, targets, weights)
    assert values.dtype == np.float64 and values.shape == (dag.number_of_nodes(),)
    assert_same_values(dict(enumerate(values.tolist())), reference_values(dag))


@pytest.mark.parametrize("ids", [np.int8, np.int16, np.int32, np.int64,
                                 np.uint8, np.uint16, np.uint32, np.uint64])
@pytest.mark.parametrize("weight", [np.float64, np.float32, np.int32, np.uint8])
def test_arrays_of_every_element_type(ids, weight):
    sources = np.array([0, 1, 1, 3], dtype=ids)
    targets = np.array([1, 2, 3, 2], dtype=ids)
    weights = np.array([1, 2, 3, 4], dtype=weight)
    assert quarn.run_arrays("Vessom", sources, targets, weights).tolist() == [8, 7, 0, 4]


def test_arrays_with_strides_n_lists_and_no_weights():
    pairs = np.array([[0, 1], [1, 2], [2, 3]], dtype=np.int64)
    weights = np.array([[1.0, -5], [2.0, -5], [4.0, -5]])
    # Columns of 2-D arrays: views with a stride, read where they lie.
    assert quarn.run_arrays("Vessom", pairs[:, 0], pairs[:, 1], weights[:, 0]).tolist() == [
        7, 6, 4, 0]
    assert quarn.run_arrays("Vessom", [0, 1], [1, 2], n=5).tolist() == [2, 1, 0, 0, 0]
    assert quarn.run_arrays("Vessom", [], [], n=2).tolist() == [0, 0]
    assert quarn.run_arrays("Vessom", np.array([], dtype=int), np.array([], dtype=int)).size == 0


def test_the_example_pipeline_in_every_format(tmp_path):
    graph = nx.read_graphml(EXAMPLES / "pipeline.graphml")
    nx.write_graphml(graph, tmp_path / "pipeline.xml")
    dot = tmp_path / "pipeline.gv"
    dot.write_text("digraph {\n" + "".join(
        f'  "{s}" -> "{t}" [dist={w}];\n' for s, t, w in graph.edges(data="dist")) + "}\n")
    for path in [EXAMPLES / "pipeline.graphml", str(EXAMPLES / "pipeline.csv"),
                 tmp_path / "pipeline.xml", dot]:
        values = quarn.run("Vessom", path)
        assert values == PIPELINE, path
    assert quarn.run("Vessom", graph) == PIPELINE
    assert quarn.run("Vessom", os.fsencode(EXAMPLES / "pipeline.csv")) == PIPELINE


@pytest.mark.parametrize(
    "header, rows, weight, default, expected",
    [
        ("source,target,dist,weight", ["a,b,2,9", "b,c,,9"], None, None, [2, 0]),
        ("source,target,weight", ["a,b,4", "b,c,1"], None, None, [5, 1]),
        ("source,target,weight", ["a,b,4", "b,c,"], None, 3, [6, 3]),  # default: no choice
        ("source,target", ["a,b", "b,c"], None, None, [2, 1]),
        ("source,target,cost", ["a,b,4", "b,c,1"], None, 1, [2, 1]),
        ("source,target", ["a,b", "b,c"], None, 2, [4, 2]),
        ("source,target,cost,dist", ["a,b,4,1", "b,c,,1"], "cost", None, [4, 0]),
    ],
)
def test_file_weight_rule(tmp_path, header, rows, weight, default, expected):
    path = tmp_path / "graph.csv"
    path.write_text("\n".join([header, *rows]) + "\n")
    assert quarn.run("Vessom", path, weight, default) == {
        "a": expected[0], "b": expected[1], "c": 0.0}


@pytest.mark.parametrize("key_default, expected", [
    ("", {"a": 2.0, "b": 0.0, "c": 0.0}),
    ("<default>5</default>", {"a": 7.0, "b": 5.0, "c": 0.0}),
], ids=["no-default", "default-5"])
def test_graphml_weight_falls_back_to_weight_with_its_key_default(tmp_path, key_default, expected):
    # The file's text is written out: networkx's writer spells the key differently with and
    # without lxml.
    path = tmp_path / "g.graphml"
    path.write_text(f"""<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="d0" for="edge" attr.name="weight" attr.type="double">{key_default}</key>
  <graph edgedefault="directed">
    <node id="a"/>
    <node id="b"/>
    <node id="c"/>
    <edge source="a" target="b"><data key="d0">2.0</data></edge>
    <edge source="b" target="c"/>
  </graph>
</graphml>
""")
    assert quarn.run("Vessom", path) == expected


def test_graphviz_drawing_attributes_of_a_dot_file_are_no_weights(tmp_path):
    # quarn-run's rule: Graphviz's weight only pulls edges short in a drawing.
    path = tmp_path / "drawn.dot"
    path.write_text("digraph { a -> b [weight=5, cost=3]; b -> c [weight=2, cost=1] }\n")
    with pytest.raises(ValueError, match="numeric attributes 'cost'"):
        quarn.run("Vessom", path)
    path.write_text("digraph { a -> b [weight=5]; b -> c [weight=2] }\n")
    assert quarn.run("Vessom", path) == {"a": 2.0, "b": 1.0, "c": 0.0}
    assert quarn.run("Vessom", path, "weight") == {"a": 7.0, "b": 2.0, "c": 0.0}


def test_file_node_ids_that_are_not_utf8_come_back_as_python_file_names(tmp_path):
    path = tmp_path / "bytes.csv"
    path.write_bytes(b"source,target,dist\n\xff,b,1\n")
    assert quarn.run("Vessom", path) == {os.fsdecode(b"\xff"): 1.0, "b": 0.0}


def test_format_names_the_format_of_a_file_without_extension(tmp_path):
    path = tmp_path / "edges"
    path.write_text("source\ttarget\tdist\na\tb\t1.5\n")
    assert quarn.run("Vessom", path, format="tsv") == {"a": 1.5, "b": 0.0}


@pytest.fixture(scope="module")
def positive_dag():
    """A random DAG with weights >= 0, so that each node's value is networkx's longest path
    of what it reaches."""
    graph = random_dag(300, 3, 11, nan_share=0)
    for _, _, data in graph.edges(data=True):
        data["weight"] = abs(data.pop("dist"))
    return graph


def networkx_values(graph, weight):
    """Each node's value as networkx's dag_longest_path_length gives it."""
    return {node: float(nx.dag_longest_path_length(
        graph.subgraph(nx.descendants(graph, node) | {node}), weight=weight, default_weight=1))
        for node in graph}


def write_snap(graph, path):
    with open(path, "w") as out:
        out.write("# Directed graph: written as SNAP writes its data sets\n"
                  f"# Nodes: {graph.number_of_nodes()} Edges: {graph.number_of_edges()}\n"
                  "# FromNodeId\tToNodeId\n")
        out.writelines(f"{s}\t{t}\n" for s, t in graph.edges)


def write_ncol(graph, path):
    names = [str(node) for node in graph]
    index = {node: i for i, node in enumerate(graph)}
    ig.Graph(n=len(names), edges=[(index[s], index[t]) for s, t in graph.edges], directed=True,
             vertex_attrs={"name": names},
             edge_attrs={"weight": [w for _, _, w in graph.edges(data="weight")]}).write_ncol(
        str(path), names="name", weights="weight")


@pytest.mark.parametrize("name, write, weighted", [
    ("data.edgelist", nx.write_edgelist, True),
    ("weighted.edges", nx.write_weighted_edgelist, True),
    ("plain.el", lambda g, p: nx.write_edgelist(g, p, data=False), False),
    ("igraph.ncol", write_ncol, True),
    ("snap.txt", write_snap, False),
])
def test_edge_lists_as_networkx_igraph_and_snap_write_them(tmp_path, positive_dag, name, write,
                                                           weighted):
    path = tmp_path / name
    write(positive_dag, path)
    expected = networkx_values(positive_dag, "weight" if weighted else None)
    values = quarn.run("Vessom", path)
    assert set(values) == {str(node) for node in positive_dag if positive_dag.degree(node)}
    for node, value in values.items():
        assert value == pytest.approx(expected[int(node)], rel=1e-12, abs=1e-12), node
    assert quarn.run("Vessom", path, format="edgelist") == values


def test_networkx_data_keeps_every_attribute(tmp_path):
    graph = nx.DiGraph()
    graph.add_edge("a", "b", weight=2.5, label="it's \"x\"", cost=7)
    graph.add_edge("b", "c")
    path = tmp_path / "attributes.txt"
    nx.write_edgelist(graph, path)
    assert quarn.run("Vessom", path) == {"a": 2.5, "b": 0.0, "c": 0.0}
    assert quarn.run("Vessom", path, "cost") == {"a": 7.0, "b": 0.0, "c": 0.0}


@pytest.mark.parametrize("dtype, low, high", [
    ("int64", 0, 300), ("int64", -150, 150), ("int8", -100, 100), ("uint32", 0, 300),
    ("int64", -2**62, 2**62),  # too wide a span for a table: numbered by pandas
    ("Int64", 0, 300),  # pandas' own integers: numbered by pandas
])
def test_integer_dataframe_ends_are_numbered_as_a_csv_file_meets_them(dtype, low, high):
    import pandas as pd

    rng = np.random.default_rng(5)
    values = rng.choice(np.linspace(low, high, 120, dtype=np.int64), 600)
    ends = values.reshape(300, 2)
    ends = ends[ends[:, 0] < ends[:, 1]]  # acyclic
    frame = pd.DataFrame({"s": ends[:, 0], "t": ends[:, 1], "dist": rng.uniform(0, 5, len(ends))})
    frame = frame.astype({"s": dtype, "t": dtype})
    # Python's objects, numbered by pandas' factorize: the order a CSV file's reader meets
    # the ends, row by row, source first.
    expected = quarn.run("Vessom", frame.astype({"s": object, "t": object}))
    got = quarn.run("Vessom", frame)
    assert list(got) == list(expected) == list(dict.fromkeys(ends.ravel().tolist()))
    assert got == expected
    if dtype != "Int64":  # whose keys are NumPy's integers, as pandas lists them
        assert all(type(key) is int for key in got)
