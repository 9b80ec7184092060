"""The model around the plug-in: node weights, reverse, condense, the heaviest path, the
schedule and the cycle groups, each against networkx computed the obvious way."""

import math
import random

import igraph as ig
import networkx as nx
import numpy as np
import pytest

import quarn
from conftest import random_dag


def reference(graph, weight="dist", default=0.0, node_weight=None, node_default=0.0,
              reverse=False):
    """value(n) = w(n) + max(0, max over out-edges of weight + value(target)), NaN sums
    taking no part, on the graph or on its reverse."""
    if reverse:
        graph = graph.reverse(copy=True)
    own = {n: (node_default if node_weight is None or graph.nodes[n].get(node_weight) is None
               else graph.nodes[n][node_weight]) if node_weight else 0.0 for n in graph}
    value = {}
    for node in reversed(list(nx.topological_sort(graph))):
        best = 0.0
        for _, target, w in graph.out_edges(node, data=weight, default=default):
            total = (default if w is None else w) + own[target] + value[target]
            if total > best:
                best = total
        value[node] = best
    return {node: own[node] + value[node] for node in graph}


def reference_condensed(graph, node_weight=None):
    """The values with each strongly connected component one node of summed weight."""
    condensed = nx.condensation(graph)
    group = condensed.graph["mapping"]
    summed = nx.MultiDiGraph()
    for c, data in condensed.nodes(data=True):
        summed.add_node(c, w=sum(graph.nodes[n].get(node_weight, 0) if node_weight else 0
                                 for n in data["members"]))
    for a, b, w in graph.edges(data="dist", default=0.0):
        if group[a] != group[b]:
            summed.add_edge(group[a], group[b], dist=w)
    values = reference(summed, node_weight="w")
    return {n: values[group[n]] for n in graph}


def weighted_dag(nodes, seed, multigraph=False):
    graph = random_dag(nodes, 3, seed, multigraph=multigraph, nan_share=0)
    rng = random.Random(seed)
    for n in graph:
        if rng.random() < 0.8:  # the others weigh the default
            graph.nodes[n]["duration"] = rng.choice([0, -1.5, 2, 7.25, rng.uniform(0, 5)])
    return graph


def as_igraph(graph):
    index = {n: i for i, n in enumerate(graph)}
    result = ig.Graph(n=len(index), directed=True,
                      edges=[(index[a], index[b]) for a, b in graph.edges()])
    result.es["dist"] = [w for _, _, w in graph.edges(data="dist")]
    result.vs["duration"] = [graph.nodes[n].get("duration") for n in graph]
    return result, list(graph)


def values_of(kind, graph, tmp_path, **options):
    """quarn's values for graph given as kind, keyed by graph's nodes."""
    if kind == "networkx":
        return quarn.run("Vessom", graph, **options)
    if kind == "igraph":
        converted, nodes = as_igraph(graph)
        return dict(zip(nodes, quarn.run("Vessom", converted, **options)))
    if kind == "file":
        path = tmp_path / "graph.graphml"
        nx.write_graphml(nx.relabel_nodes(graph, str), path)
        values = quarn.run("Vessom", path, **options)
        return {n: values[str(n)] for n in graph}
    nodes = list(graph)
    index = {n: i for i, n in enumerate(nodes)}
    edges = list(graph.edges(data="dist"))
    node_weights = None
    if options.get("node_weight"):
        node_weights = [graph.nodes[n].get("duration", options.get("default_node_weight") or 0)
                        for n in nodes]
    values = quarn.run_arrays(
        "Vessom", [index[a] for a, _, _ in edges], [index[b] for _, b, _ in edges],
        np.array([w for _, _, w in edges], dtype=float), n=len(nodes),
        node_weights=node_weights, reverse=options.get("reverse", False),
        condense=options.get("condense", False))
    return dict(zip(nodes, values.tolist()))


KINDS = ["networkx", "igraph", "file", "arrays"]


def assert_close(got, expected):
    assert set(got) == set(expected)
    for key in expected:
        assert got[key] == pytest.approx(expected[key], rel=1e-12, abs=1e-12), key


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize(
    "options",
    [
        {"node_weight": "duration"},
        {"node_weight": "duration", "default_node_weight": 4},
        {"reverse": True},
        {"node_weight": "duration", "reverse": True},
    ],
)
def test_node_weights_and_reverse_match_the_reference(kind, options, tmp_path):
    if kind == "arrays" and "default_node_weight" in options:
        pytest.skip("run_arrays takes one number per node; there is no missing one")
    graph = weighted_dag(300, 5)
    expected = reference(graph, node_weight=options.get("node_weight"),
                         node_default=options.get("default_node_weight", 0),
                         reverse=options.get("reverse", False))
    assert_close(values_of(kind, graph, tmp_path, **options), expected)


@pytest.mark.parametrize(
    "edges, durations, expected",
    [
        # A node's own weight counts even without edges; negative and zero weights too.
        ([("a", "b")], {"a": 2, "b": 3}, {"a": 5, "b": 3}),
        ([("a", "b")], {"a": -2, "b": -3}, {"a": -2, "b": -3}),
        ([("a", "b"), ("a", "c")], {"a": 0, "b": -1, "c": 4}, {"a": 4, "b": -1, "c": 4}),
        # A NaN weight takes no part in the maximum and leaves its own value NaN.
        ([("a", "b"), ("a", "c")], {"a": 1, "b": math.nan, "c": 2}, {"a": 3, "b": math.nan,
                                                                    "c": 2}),
    ],
)
def test_node_weight_edge_cases(edges, durations, expected):
    graph = nx.DiGraph(edges)
    nx.set_node_attributes(graph, durations, "duration")
    got = quarn.run("Vessom", graph, node_weight="duration")
    assert got == pytest.approx(expected, nan_ok=True)


def test_with_node_weights_edges_without_a_value_weigh_zero_unless_default_says_otherwise():
    graph = nx.DiGraph([("a", "b")])
    nx.set_node_attributes(graph, {"a": 1, "b": 1}, "duration")
    assert quarn.run("Vessom", graph, node_weight="duration") == {"a": 2, "b": 1}
    assert quarn.run("Vessom", graph, default=5, node_weight="duration") == {"a": 7, "b": 1}
    assert quarn.run("Vessom", graph) == {"a": 1, "b": 0}  # no node weights: edges count


def cyclic(seed):
    """A random graph with cycles, self-loops and acyclic parts."""
    rng = random.Random(seed)
    graph = nx.DiGraph()
    graph.add_nodes_from(range(60))
    for _ in range(90):
        graph.add_edge(rng.randrange(60), rng.randrange(60), dist=rng.choice([0, 1, 2.5, 4]))
    for n in graph:
        graph.nodes[n]["duration"] = rng.choice([0, 1, 3])
    return graph


def cycle_groups(graph):
    return {frozenset(c) for c in nx.strongly_connected_components(graph)
            if len(c) > 1 or graph.has_edge(next(iter(c)), next(iter(c)))}


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("node_weight", [None, "duration"])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_condense_matches_the_condensation(kind, node_weight, seed, tmp_path):
    graph = cyclic(seed)
    assert cycle_groups(graph), "the fixture has cycles"
    options = {"condense": True, "node_weight": node_weight}
    assert_close(values_of(kind, graph, tmp_path, **options),
                 reference_condensed(graph, node_weight))


def test_condense_when_the_whole_graph_is_one_group_and_on_a_lone_self_loop():
    ring = nx.DiGraph([("a", "b"), ("b", "c"), ("c", "a")])
    nx.set_node_attributes(ring, 2, "duration")
    assert quarn.run("Vessom", ring, condense=True, node_weight="duration") == dict.fromkeys(
        "abc", 6)
    loop = nx.DiGraph([("a", "a")])
    assert quarn.run("Vessom", loop, condense=True) == {"a": 0}
    path = quarn.heaviest_path("Vessom", ring, condense=True, node_weight="duration")
    assert path == (([frozenset("abc")]), [], 6)


@pytest.mark.parametrize("kind", ["networkx", "igraph", "file", "arrays"])
def test_cycle_error_groups_are_the_cyclic_components(kind, tmp_path):
    graph = cyclic(4)
    with pytest.raises(quarn.CycleError) as raised:
        values_of(kind, graph, tmp_path)
    groups = raised.value.groups
    keys = {"networkx": list(graph), "igraph": list(graph), "arrays": list(graph),
            "file": [str(n) for n in graph]}[kind]
    assert {frozenset(keys.index(k) if kind == "file" else k for k in group)
            for group in groups} == cycle_groups(graph)
    assert [len(g) for g in groups] == sorted((len(g) for g in groups), reverse=True)
    cycle = raised.value.cycle
    assert any(set(cycle) <= set(group) for group in groups)


def path_checks(graph, path, node_weight=None):
    """The path runs along edges of graph, its weights are theirs, its total their sum."""
    own = (lambda n: graph.nodes[n].get(node_weight, 0)) if node_weight else (lambda n: 0)
    assert len(path.weights) == len(path.nodes) - 1
    for a, b, w in zip(path.nodes, path.nodes[1:], path.weights):
        assert graph.has_edge(a, b)
        assert w == graph.edges[a, b]["dist"]
    assert path.total == pytest.approx(sum(path.weights) + sum(own(n) for n in path.nodes))


@pytest.mark.parametrize(
    "options", [{}, {"node_weight": "duration"}, {"reverse": True},
                {"node_weight": "duration", "reverse": True}])
def test_heaviest_path_is_a_path_of_the_largest_value(options):
    graph = weighted_dag(400, 9)
    for n in graph:
        graph.nodes[n].setdefault("duration", 0)
    expected = reference(graph, node_weight=options.get("node_weight"),
                         reverse=options.get("reverse", False))
    path = quarn.heaviest_path("Vessom", graph, **options)
    assert isinstance(path, quarn.HeaviestPath)
    path_checks(graph, path, options.get("node_weight"))
    assert path.total == pytest.approx(max(expected.values()))
    start = path.nodes[-1] if options.get("reverse") else path.nodes[0]
    assert expected[start] == pytest.approx(path.total)
    # From a start of one's own, in every input kind.
    start = list(graph)[7]
    path = quarn.heaviest_path("Vessom", graph, start=start, **options)
    assert (path.nodes[-1] if options.get("reverse") else path.nodes[0]) == start
    assert path.total == pytest.approx(expected[start])
    path_checks(graph, path, options.get("node_weight"))


def test_heaviest_path_of_igraph_files_and_an_empty_graph(tmp_path):
    graph = nx.DiGraph([("a", "b", {"dist": 2}), ("b", "c", {"dist": 3}), ("a", "c", {"dist": 4})])
    converted, _ = as_igraph(graph)
    assert quarn.heaviest_path("Vessom", converted) == ([0, 1, 2], [2, 3], 5)
    assert quarn.heaviest_path("Vessom", converted, start=1) == ([1, 2], [3], 3)
    nx.write_graphml(graph, tmp_path / "g.graphml")
    assert quarn.heaviest_path("Vessom", tmp_path / "g.graphml", start="b") == (
        ["b", "c"], [3], 3)
    assert quarn.heaviest_path("Vessom", nx.DiGraph()) == ([], [], 0)
    with pytest.raises(ValueError, match="no node 'z'"):
        quarn.heaviest_path("Vessom", graph, start="z")
    with pytest.raises(ValueError, match="no node 'z'"):
        quarn.heaviest_path("Vessom", tmp_path / "g.graphml", start="z")


def reference_schedule(graph, node_weight, lag="dist"):
    """The critical-path method by hand: forward and backward passes in topological order."""
    order = list(nx.topological_sort(graph))
    d = {n: graph.nodes[n].get(node_weight, 0) if node_weight else 0 for n in graph}
    lag_of = lambda a, b: graph.edges[a, b].get(lag, 0)  # noqa: E731
    es = {}
    for n in order:
        es[n] = max([0] + [es[p] + d[p] + lag_of(p, n) for p in graph.predecessors(n)])
    total = max((es[n] + d[n] for n in graph), default=0)
    lf = {}
    for n in reversed(order):
        lf[n] = min([total] + [lf[s] - d[s] - lag_of(n, s) for s in graph.successors(n)])
    rows = {}
    for n in graph:
        slack = lf[n] - d[n] - es[n]
        rows[n] = (d[n], es[n], es[n] + d[n], lf[n] - d[n], lf[n], slack,
                   abs(slack) <= 1e-9 * abs(total))
    return rows, total


@pytest.mark.parametrize("node_weight", ["duration", None])
@pytest.mark.parametrize("seed", [1, 2])
def test_schedule_matches_the_critical_path_method(node_weight, seed):
    graph = random_dag(200, 2, seed, nan_share=0)
    rng = random.Random(seed)
    for n in graph:
        graph.nodes[n]["duration"] = rng.choice([0, 1, 2, 5])
    for a, b in graph.edges:
        graph.edges[a, b]["dist"] = rng.choice([0, 0, 1, 3])  # ties on the critical path
    expected, total = reference_schedule(graph, node_weight)
    rows = quarn.schedule("Vessom", graph, node_weight=node_weight, frame=False)
    assert [row.node for row in rows] == list(graph)
    for row in rows:
        assert isinstance(row, quarn.ScheduleRow)
        assert tuple(row[1:7]) == pytest.approx(expected[row.node][:6]), row.node
        assert row.critical == expected[row.node][6], row.node
    assert any(row.critical for row in rows)
    assert max(row.earliest_finish for row in rows) == pytest.approx(total)


def test_schedule_as_a_data_frame_with_its_total_and_of_every_input_kind(tmp_path):
    pandas = pytest.importorskip("pandas")
    graph = nx.DiGraph([("design", "build", {"dist": 1}), ("build", "test", {}),
                        ("design", "docs", {})])
    nx.set_node_attributes(graph, {"design": 3, "build": 5, "test": 2, "docs": 1}, "days")
    table = quarn.schedule("Vessom", graph, node_weight="days")
    assert isinstance(table, pandas.DataFrame)
    assert list(table.index) == ["design", "build", "test", "docs"]
    assert list(table.columns) == list(quarn.ScheduleRow._fields[1:])
    assert table.attrs["total_duration"] == 11
    assert table.loc["build"].tolist() == [5, 4, 9, 4, 9, 0, True]
    assert table.loc["docs"].tolist() == [1, 3, 4, 10, 11, 7, False]
    converted = ig.Graph(n=4, edges=[(0, 1), (1, 2), (0, 3)], directed=True)
    converted.es["dist"] = [1, None, None]
    converted.vs["days"] = [3, 5, 2, 1]
    rows = quarn.schedule("Vessom", converted, node_weight="days", frame=False)
    assert [row[1:] for row in rows] == [tuple(table.iloc[i]) for i in range(4)]
    nx.write_graphml(graph, tmp_path / "plan.graphml")
    rows = quarn.schedule("Vessom", tmp_path / "plan.graphml", node_weight="days", frame=False)
    assert [row[1:] for row in rows] == [tuple(table.iloc[i]) for i in range(4)]


def turned_round(graph):
    """graph with every edge reversed, its nodes in their order."""
    turned = nx.DiGraph()
    turned.add_nodes_from(graph.nodes(data=True))
    turned.add_edges_from((b, a, data) for a, b, data in graph.edges(data=True))
    return turned


@pytest.mark.parametrize("kind", ["networkx", "file"])
@pytest.mark.parametrize("case", [
    # a depends on b: the edge a -> b.
    dict(edges=[("test", "build", 1), ("build", "fetch", 2), ("docs", "fetch", 0)]),
    dict(edges=[("a", "b", 0), ("b", "a", 0), ("c", "a", 1)], condense=True),
    dict(seed=3),
], ids=["dependencies", "condensed", "random"])
def test_schedule_reverse_is_the_schedule_of_the_reversed_graph(kind, case, tmp_path):
    if "seed" in case:
        graph = random_dag(60, 2, case["seed"], nan_share=0)
        rng = random.Random(case["seed"])
        for a, b in graph.edges:
            graph.edges[a, b]["dist"] = rng.choice([0, 1, 3])
    else:
        graph = nx.DiGraph()
        graph.add_weighted_edges_from(case["edges"], weight="dist")
    for i, n in enumerate(graph):
        graph.nodes[n]["d"] = i % 4
    condense = case.get("condense", False)

    def rows(g, **options):
        if kind == "file":
            path = tmp_path / f"{len(options)}.graphml"
            nx.write_graphml(nx.relabel_nodes(g, str), path)
            g = path
        return quarn.schedule("Vessom", g, node_weight="d", condense=condense, frame=False,
                              **options)

    got = rows(graph, reverse=True)
    assert got == rows(turned_round(graph))
    assert len(got) == len(graph)
    if not condense and "edges" in case:
        assert got != rows(graph)  # the direction counts


def test_schedule_of_a_condensed_group_gives_every_member_its_times():
    graph = nx.DiGraph([("a", "b"), ("b", "a"), ("b", "c")])
    nx.set_node_attributes(graph, {"a": 1, "b": 2, "c": 4}, "d")
    rows = quarn.schedule("Vessom", graph, node_weight="d", condense=True, frame=False)
    assert [tuple(row) for row in rows] == [
        ("a", 3, 0, 3, 0, 3, 0, True), ("b", 3, 0, 3, 0, 3, 0, True),
        ("c", 4, 3, 7, 3, 7, 0, True)]
    with pytest.raises(quarn.CycleError):
        quarn.schedule("Vessom", graph, node_weight="d")


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: quarn.run("Vessom", nx.DiGraph([(1, 2)]), node_weight="d"), ValueError,
         "no node of the graph has the attribute 'd'"),
        (lambda: quarn.run("Vessom", nx.DiGraph([(1, 2)]), default_node_weight=1), ValueError,
         "default_node_weight applies only with node_weight"),
        (lambda: quarn.run("Vessom", ig.Graph(n=2, edges=[(0, 1)], directed=True),
                           node_weight="d"), ValueError, "no vertex of the graph has"),
        (lambda: quarn.run_arrays("Vessom", [0], [1], node_weights=[1, 2, 3], n=2), ValueError,
         "node_weights must be"),
    ],
)
def test_node_weight_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_node_weight_that_is_not_a_number_names_the_node():
    graph = nx.DiGraph([("a", "b")])
    graph.nodes["b"]["d"] = "long"
    with pytest.raises(TypeError, match="node 'b' has 'd' = 'long' \\(str\\), which is not a"):
        quarn.run("Vessom", graph, node_weight="d")


def test_a_file_node_attribute_given_as_the_weight_names_node_weight(tmp_path):
    graph = nx.DiGraph([("a", "b")])
    nx.set_node_attributes(graph, 2.0, "days")
    nx.write_graphml(graph, tmp_path / "g.graphml")
    with pytest.raises(ValueError, match="'days' is a node attribute; give it as node_weight"):
        quarn.run("Vessom", tmp_path / "g.graphml", "days")
    assert quarn.run("Vessom", tmp_path / "g.graphml", node_weight="days") == {"a": 4, "b": 2}
    with pytest.raises(ValueError, match="no numeric node attribute 'hours'; the file has 'days'"):
        quarn.run("Vessom", tmp_path / "g.graphml", node_weight="hours")
