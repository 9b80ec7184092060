"""quarn.run on networkx graphs large enough to be read on several threads: the same values
and errors as where each edge is read as Python reads it."""

import re

import networkx as nx
import numpy as np
import pytest

import quarn
from conftest import assert_same_values, random_dag, reference_values

NODES = 20000  # about 80000 edges, read on two threads or more


@pytest.fixture(scope="module")
def base():
    graph = random_dag(NODES, 4, seed=7)
    # Text keys, as most graphs have them, in no topological order.
    return nx.relabel_nodes(graph, {v: f"n{v}" for v in graph})


def last_edge(graph):
    """The edge read last: that of the last node with edges."""
    for node in reversed(list(graph)):
        for target in graph.succ[node]:
            last = node, target
        if graph.succ[node]:
            return last


def renamed(graph, name):
    for _, _, data in graph.edges(data=True):
        data[name] = data.pop("dist")


def ints_and_gaps(graph):
    for i, (_, _, data) in enumerate(graph.edges(data=True)):
        if i % 7 == 0:
            data["dist"] = None
        elif i % 7 == 1:
            del data["dist"]
        elif i % 7 == 2:
            data["dist"] = int(data["dist"] * 1000) if data["dist"] == data["dist"] else 3


def late_numpy_value(graph):
    u, v = last_edge(graph)
    graph[u][v]["dist"] = np.float64(12.5)


def late_huge_int(graph):
    u, v = last_edge(graph)
    graph[u][v]["dist"] = 2**80


def late_twin_key(graph):
    # A neighbour keyed by text equal to the node's key but not the same object.
    u, v = last_edge(graph)
    data = graph._succ[u].pop(v)
    graph._succ[u]["".join(list(v))] = data


def other_attributes(graph):
    for i, (_, _, data) in enumerate(graph.edges(data=True)):
        data["label"] = f"e{i}"
        data["".join(["ca", "pacity"])] = "x"


def dist_beside_weight(graph):
    # Every third edge has "weight" alone, which does not count once any edge has "dist";
    # the next has both.
    for i, (_, _, data) in enumerate(graph.edges(data=True)):
        if i % 3 == 0:
            data["weight"] = data.pop("dist")
        elif i % 3 == 1:
            data["weight"] = 100.0


# name, change of the graph, weight argument, the reference's weight attribute
CASES = [
    ("floats under dist", None, None, "dist"),
    ("the rule falls back on weight", lambda g: renamed(g, "weight"), None, "weight"),
    ("a name made at run time", lambda g: renamed(g, "cost"), "".join(["co", "st"]), "cost"),
    ("ints, None and no value", ints_and_gaps, None, "dist"),
    ("dist beside weight", dist_beside_weight, None, "dist"),
    ("other text attributes", other_attributes, None, "dist"),
    ("a NumPy value read last", late_numpy_value, None, "dist"),
    ("an int beyond a long read last", late_huge_int, None, "dist"),
    ("a neighbour keyed by an equal object", late_twin_key, None, "dist"),
]


@pytest.mark.parametrize("change, weight, attribute", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_values_match_the_reference(base, change, weight, attribute):
    graph = base.copy()
    if change:
        change(graph)
    expected = reference_values(nx.DiGraph(graph), weight=attribute)
    assert_same_values(quarn.run("Vessom", graph, weight), expected)


def test_no_attribute_read():
    graph = nx.DiGraph()
    graph.add_edges_from(((f"n{i}", f"n{i + 1}") for i in range(100000)), dist="not read")
    values = quarn.run("Vessom", graph, weight=False)
    assert values["n0"] == 100000.0


def test_a_value_that_is_no_number_read_last(base):
    graph = base.copy()
    u, v = last_edge(graph)
    graph[u][v]["dist"] = "x"
    message = f"edge {(u, v)!r} has 'dist' = 'x' (str), which is not a number"
    with pytest.raises(TypeError, match=re.escape(message)):
        quarn.run("Vessom", graph)


def test_a_neighbour_that_is_no_node():
    graph = nx.DiGraph()
    graph.add_edges_from(((f"n{i}", f"n{i + 1}") for i in range(100000)), dist=1.0)
    graph._succ["n500"]["ghost"] = {"dist": 1.0}  # past networkx's back, as a bug might
    with pytest.raises(ValueError, match="the adjacency of 'n500' names 'ghost', which is not a "
                                         "node of the graph"):
        quarn.run("Vessom", graph)


def test_a_graph_read_in_slices_then_edge_by_edge():
    # More edges than the threads read at once, "weight" by the rule in every slice, and the
    # last neighbour keyed by an equal object: the edges after the slices read on threads
    # are read one by one.
    count = 1100000
    graph = nx.DiGraph()
    graph.add_edges_from(((f"n{i}", f"n{i + 1}") for i in range(count - 1)), weight=1.0)
    last = f"n{count - 2}"
    data = graph._succ[last].pop(f"n{count - 1}")
    graph._succ[last]["".join(list(f"n{count - 1}"))] = data
    values = quarn.run("Vessom", graph)
    assert len(values) == count
    assert values["n0"] == count - 1
    assert values[f"n{count // 2}"] == count - 1 - count // 2
