"""quarn.run on networkx graphs against the values computed the obvious way."""

import math

import networkx as nx
import pytest

import quarn
from conftest import assert_same_values, random_dag, reference_values

# name, edges (source, target, dist)
SMALL_GRAPHS = [
    ("empty", []),
    ("one edge", [("a", "b", 2.5)]),
    ("chain", [(1, 2, 1.0), (2, 3, 2.0), (3, 4, 3.0)]),
    ("diamond, the longer side wins", [("s", "l", 1), ("s", "r", 5), ("l", "t", 1), ("r", "t", 1)]),
    ("negative edges are never taken", [("a", "b", -3), ("b", "c", 2), ("a", "c", -1)]),
    ("zero weights", [("a", "b", 0), ("b", "c", 0)]),
    ("two components", [("a", "b", 4), ("x", "y", 7)]),
    ("NaN weight takes no part", [("a", "b", math.nan), ("a", "c", 1), ("c", "b", 1)]),
    ("infinite weight", [("a", "b", math.inf), ("b", "c", 1)]),
    ("integer weights", [("a", "b", 3), ("b", "c", 4)]),
]


@pytest.mark.parametrize("edges", [edges for _, edges in SMALL_GRAPHS],
                         ids=[name for name, _ in SMALL_GRAPHS])
def test_small_graphs_match_the_reference(edges):
    graph = nx.DiGraph()
    graph.add_node("isolated")
    graph.add_weighted_edges_from(edges, weight="dist")
    assert_same_values(quarn.run("Vessom", graph), reference_values(graph))


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("multigraph", [False, True])
def test_random_dags_match_the_reference(seed, multigraph):
    graph = random_dag(300 + 50 * seed, 4, seed, multigraph=multigraph)
    assert_same_values(quarn.run("Vessom", graph), reference_values(graph))


def test_parallel_edges_of_a_multigraph_are_all_kept():
    graph = nx.MultiDiGraph()
    graph.add_edge("a", "b", dist=1)
    graph.add_edge("a", "b", dist=7)  # the heavier twin must count
    graph.add_edge("a", "b", key="k", dist=3)
    graph.add_edge("b", "c", dist=2)
    assert quarn.run("Vessom", graph) == {"a": 9.0, "b": 2.0, "c": 0.0}


def test_node_keys_of_mixed_types_are_the_graphs_own_objects():
    class Step:
        def __init__(self, name):
            self.name = name

        def __repr__(self):
            return f"Step({self.name})"

    build = Step("build")
    keys = [1, "1", (1, 2), build, b"raw", frozenset({3}), 2.5, -0.5]
    graph = nx.DiGraph()
    for source, target in zip(keys, keys[1:]):
        graph.add_edge(source, target, dist=1)
    values = quarn.run("Vessom", graph)
    assert list(values) == list(graph.nodes)
    assert any(key is build for key in values)
    assert_same_values(values, reference_values(graph))


@pytest.mark.parametrize(
    "edge_data, weight, default, expected",
    [
        # Without weight: "dist" if some edge has it, edges without it weigh default (0).
        ([{"dist": 2, "weight": 9}, {"weight": 9}], None, None, [2, 0]),
        ([{"dist": 2}, {}], None, 5, [7, 5]),
        # Else "weight".
        ([{"weight": 4}, {"weight": 1}], None, None, [5, 1]),
        ([{"weight": 4}, {"cost": 1}], None, None, [4, 0]),
        # Else, with no numeric attribute, every edge weighs default, 1 when not given: the
        # values count edges.
        ([{}, {"note": "late"}], None, None, [2, 1]),
        ([{}, {"cost": 9}], None, 1, [2, 1]),
        ([{}, {}], None, 2.5, [5, 2.5]),
        # A named attribute; None counts as no value.
        ([{"cost": 3, "dist": 100}, {"cost": None}], "cost", None, [3, 0]),
        ([{"cost": 3}, {}], "cost", 1, [4, 1]),
        # Numbers of any kind that float() takes.
        ([{"dist": True}, {"dist": 2**40}], None, None, [1 + 2**40, 2**40]),
    ],
)
def test_weight_rule(edge_data, weight, default, expected):
    graph = nx.DiGraph()
    graph.add_edge("a", "b", **edge_data[0])
    graph.add_edge("b", "c", **edge_data[1])
    assert quarn.run("Vessom", graph, weight, default) == {
        "a": expected[0], "b": expected[1], "c": 0.0}


def test_numpy_scalars_and_fractions_are_numbers():
    import fractions

    import numpy as np

    graph = nx.DiGraph()
    graph.add_edge(0, 1, dist=np.float32(1.5))
    graph.add_edge(1, 2, dist=np.int64(2))
    graph.add_edge(2, 3, dist=fractions.Fraction(1, 4))
    assert quarn.run("Vessom", graph) == {0: 3.75, 1: 2.25, 2: 0.25, 3: 0.0}


def test_views_are_graphs_too():
    graph = nx.DiGraph()
    graph.add_weighted_edges_from([("a", "b", 1), ("b", "c", 2), ("c", "d", 4)], weight="dist")
    assert quarn.run("Vessom", graph.subgraph(["a", "b", "c"])) == {"a": 3.0, "b": 2.0, "c": 0.0}
    assert quarn.run("Vessom", graph.reverse(copy=False)) == {
        "a": 0.0, "b": 1.0, "c": 3.0, "d": 7.0}
    hidden = nx.restricted_view(graph, [], [("b", "c")])
    assert quarn.run("Vessom", hidden) == {"a": 1.0, "b": 0.0, "c": 4.0, "d": 0.0}


def test_a_chain_of_a_million_nodes():
    count = 10**6
    graph = nx.DiGraph()
    graph.add_edges_from(((i, i + 1) for i in range(count - 1)), dist=1.0)
    values = quarn.run("Vessom", graph)
    assert len(values) == count
    assert values[0] == count - 1
    assert values[count // 2] == count - 1 - count // 2
    assert values[count - 1] == 0.0


@pytest.mark.parametrize(
    "nodes, twin",
    [
        # Equal but not the same objects as the node keys: found as Python compares keys.
        ([1000, 1001, 1002], lambda k: int(str(k))),
        (["step-a", "step-b", "step-c"], lambda k: "".join(list(k))),
        # The integers 0..n-1, and keys of other types that equal them.
        ([0, 1, 2], lambda k: k),
        ([0, 1, 2], lambda k: __import__("numpy").int64(k)),
        ([0, 1, 2], lambda k: float(k)),
    ],
    ids=["fresh ints", "fresh strings", "0..n-1", "numpy ints", "floats"],
)
def test_neighbours_keyed_by_equal_objects(nodes, twin):
    graph = nx.DiGraph()
    graph.add_nodes_from(nodes)
    graph.add_edge(twin(nodes[0]), twin(nodes[1]), dist=2)
    graph.add_edge(twin(nodes[1]), twin(nodes[2]), dist=3)
    values = quarn.run("Vessom", graph)
    assert values == {nodes[0]: 5.0, nodes[1]: 3.0, nodes[2]: 0.0}
    assert [type(key) for key in values] == [type(key) for key in nodes]


class _EmptiesTheGraph:
    """An attribute name that equals no other and, when compared, empties every attribute
    dict of the graph, dropping the last references to their weights."""

    def __init__(self, graph):
        self.graph = graph
        self.armed = False

    def __hash__(self):
        return hash("dist")

    def __eq__(self, other):
        if not self.armed:
            return False
        for _, _, data in self.graph.edges(data=True):
            data.clear()
        return False


def test_a_lookup_whose_python_code_empties_the_graph():
    # A chain of fresh weight objects held by the graph alone; the lookup of edge 300's
    # "dist" meets the other key first, whose comparison empties the graph while the edges
    # around it wait in the converter, looked up or not.
    graph = nx.DiGraph()
    n = 600
    graph.add_edges_from((i, i + 1, {"dist": i + 0.5}) for i in range(n))
    data = graph[300][301]
    data.clear()
    key = _EmptiesTheGraph(graph)
    data[key] = 1
    data["dist"] = 300.5
    key.armed = True
    values = quarn.run("Vessom", graph)
    assert values[0] == sum(i + 0.5 for i in range(300))
    assert all(values[i] == 0.0 for i in range(300, n + 1))


def test_neighbours_keyed_by_equal_objects_leave_the_weights_reference_counts_alone():
    # Each neighbour is keyed by text equal to the node's key but not the same object, which
    # only Python's comparison finds: the edges waiting in the converter are then held by
    # references of their own, and each must be given back once.
    import sys

    count = 3000
    graph = nx.DiGraph()
    graph.add_nodes_from(f"n{i}" for i in range(count))
    graph.add_edges_from((f"n{i}", "".join(["n", str(i + 1)]), {"dist": i + 0.5})
                         for i in range(count - 1))
    weights = [data["dist"] for _, _, data in graph.edges(data=True)]
    before = [sys.getrefcount(w) for w in weights]
    for _ in range(3):
        values = quarn.run("Vessom", graph)
    assert [sys.getrefcount(w) for w in weights] == before
    assert values["n0"] == sum(i + 0.5 for i in range(count - 1))
