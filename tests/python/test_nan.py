"""NaN weights and the schedule's times: a NaN weight takes no part in any path and is told
of as a RuntimeWarning; durations and lags that make no schedule are a ValueError naming
the node or the edge. On every input kind."""

import math
import warnings

import igraph as ig
import networkx as nx
import numpy as np
import pytest

import quarn

nan, inf = math.nan, math.inf

# a -> b -> c and a -> c, the nodes' own weights "w" and the edges' "dist" as a case gives
# them; a weight of None is left out.
NODES = ["a", "b", "c"]
EDGES = [("a", "b"), ("b", "c"), ("a", "c")]


def networkx_graph(dist, w):
    graph = nx.DiGraph()
    for node, weight in zip(NODES, w):
        graph.add_node(node, **({} if weight is None else {"w": weight}))
    for (source, target), weight in zip(EDGES, dist):
        graph.add_edge(source, target, **({} if weight is None else {"dist": weight}))
    return graph


def graph_of(kind, dist, w, tmp_path):
    """The graph as the kind holds it, and how it names node b and the edge a -> b."""
    if kind == "networkx":
        return networkx_graph(dist, w), "'b'", "'a' -> 'b'"
    if kind == "igraph":
        graph = ig.Graph(n=3, edges=[(NODES.index(s), NODES.index(t)) for s, t in EDGES],
                         directed=True)
        graph.es["dist"] = list(dist)
        graph.vs["w"] = list(w)
        return graph, "1", "0 -> 1"
    path = tmp_path / "steps.graphml"
    nx.write_graphml(networkx_graph(dist, w), path)
    return str(path), "'b'", "'a' -> 'b'"


KINDS = ["networkx", "igraph", "file"]


@pytest.fixture
def no_other_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


def nan_warnings(record):
    return sorted(str(w.message) for w in record if issubclass(w.category, RuntimeWarning))


# What each run warns of: (edge weights, node weights or None, the warnings).
WEIGHTS = {
    "none": ([1, 2, 5], None, []),
    "a NaN edge": ([nan, 2, 5], None, ["1 edge weighs NaN and takes no part in any path"]),
    "two NaN edges": ([nan, 2, nan], None, ["2 edges weigh NaN and take no part in any path"]),
    "a NaN node": ([1, 2, 5], [1, nan, 0], ["1 node weighs NaN and takes no part in any path"]),
    "NaN edges and nodes": ([nan, nan, 5], [nan, nan, 0], [
        "2 edges weigh NaN and take no part in any path",
        "2 nodes weigh NaN and take no part in any path"]),
}


@pytest.mark.parametrize("call", ["run", "heaviest_path"])
@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("case", WEIGHTS)
def test_nan_weights_are_told_as_a_warning_from_the_callers_line(case, kind, call, tmp_path):
    dist, w, expected = WEIGHTS[case]
    graph, _, _ = graph_of(kind, dist, w or [None] * 3, tmp_path)
    node_weight = None if w is None else "w"
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        getattr(quarn, call)("Vessom", graph, node_weight=node_weight)
    assert nan_warnings(record) == expected
    assert all(w.filename == __file__ for w in record if w.category is RuntimeWarning)


@pytest.mark.parametrize("case", WEIGHTS)
def test_nan_weights_of_arrays_are_told_as_a_warning(case):
    dist, w, expected = WEIGHTS[case]
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        quarn.run_arrays("Vessom", np.array([0, 1, 0]), np.array([1, 2, 2]), np.array(dist),
                         node_weights=w)
    assert nan_warnings(record) == expected
    assert all(w.filename == __file__ for w in record if w.category is RuntimeWarning)


def test_a_warning_made_an_error_ends_the_run():
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning, match="1 edge weighs NaN"):
            quarn.run("Vessom", networkx_graph([nan, 1, 1], [None] * 3))


BAD = {"NaN": nan, "inf": inf, "-inf": -inf, "negative": -1.0}
GOOD = {"0": 0.0, "3": 3.0}


@pytest.mark.parametrize("source", ["attribute", "default"])
@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("value", BAD)
def test_a_duration_that_makes_no_time_is_a_value_error(value, kind, source, tmp_path):
    duration = BAD[value]
    b = duration if source == "attribute" else None
    graph, node, _ = graph_of(kind, [0, 0, 0], [2, b, 4], tmp_path)
    default = duration if source == "default" else None
    with pytest.raises(ValueError) as raised:
        quarn.schedule("Vessom", graph, node_weight="w", default_node_weight=default,
                       frame=False)
    assert str(raised.value) == (f"node {node} has the duration {duration!r}, and a duration "
                                 "is a finite number of 0 or more")


@pytest.mark.parametrize("source", ["attribute", "default"])
@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("value", GOOD)
def test_a_duration_of_0_or_more_makes_a_schedule(value, kind, source, tmp_path,
                                                   no_other_warning):
    duration = GOOD[value]
    b = duration if source == "attribute" else None
    graph, _, _ = graph_of(kind, [0, 0, 0], [2, b, 4], tmp_path)
    default = duration if source == "default" else None
    rows = quarn.schedule("Vessom", graph, node_weight="w", default_node_weight=default,
                          frame=False)
    assert [row.duration for row in rows] == [2, duration, 4]
    assert [row.earliest_start for row in rows] == [0, 2, 2 + duration]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("value", ["NaN", "inf", "-inf"])
def test_a_lag_that_is_not_finite_is_a_value_error(value, kind, tmp_path):
    lag = BAD[value]
    graph, _, edge = graph_of(kind, [lag, 0, 0], [2, 3, 4], tmp_path)
    with pytest.raises(ValueError) as raised:
        quarn.schedule("Vessom", graph, node_weight="w", frame=False)
    assert str(raised.value) == f"the edge {edge} has the lag {lag!r}, and a lag is a finite number"


@pytest.mark.parametrize("kind", KINDS)
def test_a_negative_lag_is_a_lead(kind, tmp_path, no_other_warning):
    graph, _, _ = graph_of(kind, [-1, 0, 0], [2, 3, 4], tmp_path)
    rows = quarn.schedule("Vessom", graph, node_weight="w", frame=False)
    assert [row.earliest_start for row in rows] == [0, 1, 4]
    assert all(row.critical for row in rows)
