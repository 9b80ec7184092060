"""quarn-run's node weights, --reverse, --condense and --schedule against references computed
the obvious way with networkx: per node, by recursion over the graph in topological order,
and the critical-path method by its forward and backward passes.

QUARN_RUN names the program.
"""
import json
import math
import os
import random
import subprocess

import networkx as nx
import pytest

QUARN_RUN = os.environ.get("QUARN_RUN")
TOLERANCE = 1e-9


def run(tmp_path, graph, *options):
    """quarn-run Vessom on graph (node weights "w", edge weights "dist"), its JSON output."""
    source = tmp_path / "graph.graphml"
    nx.write_graphml(graph, source)
    out = tmp_path / "out.json"
    done = subprocess.run([QUARN_RUN, "--quiet", "Vessom", str(source), "-o", str(out), *options],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(out.read_text())


def value_by_node(rows):
    return {row["node"]: row["value"] for row in rows}


def heaviest_after(graph, weight, node_weight=lambda n: 0.0):
    """value(n) = w(n) + max(0, max over out-edges (dist + value(target))); NaN sums count
    for nothing, as 0 > NaN and NaN > 0 are both false."""
    value = {}
    for n in reversed(list(nx.topological_sort(graph))):
        best = 0.0
        for _, t, data in graph.out_edges(n, data=True):
            total = weight(data) + value[t]
            if total > best:
                best = total
        value[n] = node_weight(n) + best
    return value


def same(a, b):
    """Numbers equal up to rounding; JSON's null is NaN."""
    a = math.nan if a is None else a
    b = math.nan if b is None else b
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return abs(a - b) <= TOLERANCE * max(1.0, abs(a), abs(b))


def assert_values(got, expected):
    assert set(got) == set(expected)
    bad = {n: (got[n], expected[n]) for n in expected if not same(got[n], expected[n])}
    assert not bad, bad


def weighted(edges, weights, default=None):
    """A multigraph with the edges (source, target, dist) and node weights w (None: left out)."""
    g = nx.MultiDiGraph()
    for n, w in weights.items():
        g.add_node(n) if w is None else g.add_node(n, w=float(w))
    for s, t, d in edges:
        g.add_edge(s, t, dist=float(d))
    return g


def random_graph(seed, nodes, edges, acyclic):
    rng = random.Random(seed)
    g = nx.MultiDiGraph()
    for n in range(nodes):
        g.add_node(f"n{n}", w=float(rng.randint(-3, 9)))
    for _ in range(edges):
        if acyclic:  # edges lead from lower to higher numbers only
            a, b = sorted(rng.sample(range(nodes), 2))
        else:
            a, b = rng.randrange(nodes), rng.randrange(nodes)
        g.add_edge(f"n{a}", f"n{b}", dist=float(rng.randint(0, 5)))
    return g


NODE_WEIGHT_CASES = {
    "zero and negative node weights": weighted(
        [("a", "b", 1), ("a", "c", 0), ("b", "d", 2), ("c", "d", 0)],
        {"a": 2, "b": 0, "c": -5, "d": -1}),
    "a negative node outweighs its path": weighted([("a", "b", 0), ("b", "c", 0)],
                                                   {"a": 1, "b": -10, "c": 4}),
    "a NaN node weight": weighted([("a", "b", 1), ("a", "c", 1), ("c", "d", 1)],
                                  {"a": 1, "b": math.nan, "c": 2, "d": 3}),
    "parallel edges": weighted([("a", "b", 1), ("a", "b", 4)], {"a": 1, "b": 1}),
    "random": random_graph(1, 60, 150, acyclic=True),
}


@pytest.fixture(autouse=True)
def needs_program():
    if not QUARN_RUN:
        pytest.skip("QUARN_RUN names no quarn-run to try")


@pytest.mark.parametrize("reverse", [False, True], ids=["forward", "reverse"])
@pytest.mark.parametrize("name", NODE_WEIGHT_CASES)
def test_node_weights(tmp_path, name, reverse):
    g = NODE_WEIGHT_CASES[name]
    options = ["--node-weight", "w"] + (["--reverse"] if reverse else [])
    got = value_by_node(run(tmp_path, g, *options))
    on = g.reverse(copy=True) if reverse else g
    assert_values(got, heaviest_after(on, lambda d: d["dist"], lambda n: g.nodes[n]["w"]))


def test_default_node_weight(tmp_path):
    g = weighted([("a", "b", 1), ("b", "c", 1)], {"a": 2, "b": None, "c": None})
    got = value_by_node(run(tmp_path, g, "--node-weight", "w", "--default-node-weight", "10"))
    assert_values(got, {"a": 24, "b": 21, "c": 10})


def test_reverse_without_node_weights(tmp_path):
    g = random_graph(2, 40, 90, acyclic=True)
    got = value_by_node(run(tmp_path, g, "--reverse"))
    assert_values(got, heaviest_after(g.reverse(copy=True), lambda d: d["dist"]))


def condensed_reference(g, node_weight):
    """Each strongly connected component one node, weighing its members' sum; every member
    gets its component's value."""
    c = nx.condensation(g)
    member_of = c.graph["mapping"]
    multi = nx.MultiDiGraph()
    multi.add_nodes_from(c.nodes)
    for s, t, data in g.edges(data=True):
        if member_of[s] != member_of[t]:
            multi.add_edge(member_of[s], member_of[t], dist=data["dist"])
    weight = {k: sum(node_weight(n) for n in c.nodes[k]["members"]) for k in c.nodes}
    value = heaviest_after(multi, lambda d: d["dist"], lambda k: weight[k])
    return {n: value[member_of[n]] for n in g.nodes}


CONDENSE_CASES = {
    "a group that is the whole graph": weighted([("a", "b", 1), ("b", "c", 2), ("c", "a", 3)],
                                                {"a": 1, "b": 2, "c": 4}),
    "a self-loop only": weighted([("a", "a", 5)], {"a": 3}),
    "two groups and a chain": weighted(
        [("a", "b", 1), ("b", "a", 1), ("b", "c", 2), ("c", "d", 1), ("d", "c", 1), ("d", "e", 3),
         ("a", "e", 1)], {"a": 1, "b": 1, "c": 2, "d": 2, "e": 5}),
    "parallel edges between groups": weighted(
        [("a", "b", 0), ("b", "a", 0), ("a", "c", 1), ("b", "c", 7)], {"a": 1, "b": 1, "c": 1}),
    "random with cycles": random_graph(3, 80, 120, acyclic=False),
}


@pytest.mark.parametrize("node_weights", [False, True], ids=["edges", "nodes"])
@pytest.mark.parametrize("name", CONDENSE_CASES)
def test_condense(tmp_path, name, node_weights):
    g = CONDENSE_CASES[name]
    options = ["--condense"] + (["--node-weight", "w"] if node_weights else [])
    got = value_by_node(run(tmp_path, g, *options))
    assert_values(got, condensed_reference(g, (lambda n: g.nodes[n]["w"]) if node_weights
                                           else (lambda n: 0.0)))


def run_file(tmp_path, text, *options):
    source = tmp_path / "graph.graphml"
    source.write_text(text)
    out = tmp_path / "out.json"
    done = subprocess.run([QUARN_RUN, "--quiet", "Vessom", str(source), "-o", str(out), *options],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(out.read_text())


def test_an_empty_graph(tmp_path):
    # The keys declared, as a tool writes them for a graph that happens to be empty.
    text = ('<graphml xmlns="http://graphml.graphdrawing.org/xmlns">'
            '<key id="w" for="node" attr.name="w" attr.type="double"/>'
            '<key id="d" for="edge" attr.name="dist" attr.type="double"/>'
            '<graph edgedefault="directed"/></graphml>')
    for options in (["--condense"], ["--node-weight", "w"], ["--reverse"]):
        assert run_file(tmp_path, text, *options) == [], options
    assert run_file(tmp_path, text, "--schedule", "--node-weight", "w") == {
        "total_duration": 0, "steps": []}
    assert run_file(tmp_path, text, "--schedule", "--format", "trace") == {
        "traceEvents": [], "displayTimeUnit": "ms"}


def critical_path_method(g, duration):
    """Forward pass for the earliest times, backward pass for the latest."""
    order = list(nx.topological_sort(g))
    es, ef = {}, {}
    for n in order:
        es[n] = max([0.0] + [ef[p] + d["dist"] for p, _, d in g.in_edges(n, data=True)])
        ef[n] = es[n] + duration(n)
    total = max(ef.values(), default=0.0)
    ls, lf = {}, {}
    for n in reversed(order):
        lf[n] = min([total] + [ls[s] - d["dist"] for _, s, d in g.out_edges(n, data=True)])
        ls[n] = lf[n] - duration(n)
    return total, {n: {"duration": duration(n), "earliest_start": es[n], "earliest_finish": ef[n],
                       "latest_start": ls[n], "latest_finish": lf[n], "slack": ls[n] - es[n]}
                   for n in g.nodes}


SCHEDULE_CASES = {
    # Two branches of the same length: both critical.
    "ties on the critical path": weighted(
        [("a", "b", 0), ("a", "c", 0), ("b", "d", 0), ("c", "d", 0), ("a", "e", 0)],
        {"a": 2, "b": 3, "c": 3, "d": 1, "e": 1}),
    "lags between steps": weighted([("a", "b", 2), ("a", "c", 0), ("c", "b", 1)],
                                   {"a": 1, "b": 1, "c": 1}),
    "independent steps": weighted([], {"a": 4, "b": 1, "c": 4}),
    "fractions that do not add up exactly": weighted(
        [("a", "b", 0.1), ("b", "c", 0.2), ("a", "c", 0.3)], {"a": 0.1, "b": 0.0, "c": 0.7}),
    "random": random_graph(4, 100, 250, acyclic=True),
}


@pytest.mark.parametrize("name", SCHEDULE_CASES)
def test_schedule(tmp_path, name):
    g = SCHEDULE_CASES[name]
    # Random graphs draw negative weights too; a duration is not negative.
    duration = lambda n: max(0.0, g.nodes[n]["w"])
    for n in g.nodes:
        g.nodes[n]["w"] = duration(n)
    got = run(tmp_path, g, "--schedule", "--node-weight", "w")
    total, expected = critical_path_method(g, duration)
    assert same(got["total_duration"], total)
    assert [row["node"] for row in got["steps"]] == list(g.nodes)
    for row in got["steps"]:
        want = expected[row["node"]]
        bad = {k: (row[k], v) for k, v in want.items() if not same(row[k], v)}
        assert not bad, (row["node"], bad)
        assert row["critical"] == (abs(want["slack"]) <= TOLERANCE * total), row


def test_schedule_on_edge_weights_alone(tmp_path):
    """Without --node-weight every step takes 0 and the edges carry the time."""
    g = weighted([("a", "b", 3), ("b", "c", 4), ("a", "c", 5)], {"a": 0, "b": 0, "c": 0})
    got = run(tmp_path, g, "--schedule")
    total, expected = critical_path_method(g, lambda n: 0.0)
    assert got["total_duration"] == total == 7
    assert {row["node"]: row["critical"] for row in got["steps"]} == {
        "a": True, "b": True, "c": True}
    for row in got["steps"]:
        assert same(row["earliest_start"], expected[row["node"]]["earliest_start"])


def run_csv(tmp_path, text, *options):
    """quarn-run Vessom on an edge list (source,target,dist), its JSON output."""
    source = tmp_path / "edges.csv"
    source.write_text(text)
    out = tmp_path / "out.json"
    done = subprocess.run([QUARN_RUN, "--quiet", "Vessom", str(source), "-o", str(out), *options],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(out.read_text())


def reversed_edges(g):
    """g with every edge turned round, its nodes (and their order) and edge order kept."""
    r = nx.MultiDiGraph()
    r.add_nodes_from(g.nodes(data=True))
    for s, t, data in g.edges(data=True):
        r.add_edge(t, s, **data)
    return r


# Dependency files: an edge leads from a step to a step it needs.
REVERSE_CASES = {
    **{name: (SCHEDULE_CASES[name], ["--node-weight", "w"]) for name in SCHEDULE_CASES},
    "lags alone": (weighted([("c", "b", 4), ("b", "a", 3), ("c", "a", 5)],
                            {"a": 0, "b": 0, "c": 0}), []),
    "a group condensed": (CONDENSE_CASES["two groups and a chain"],
                          ["--node-weight", "w", "--condense"]),
}


@pytest.mark.parametrize("name", REVERSE_CASES)
def test_schedule_reverse_is_the_schedule_of_the_reversed_file(tmp_path, name):
    g, options = REVERSE_CASES[name]
    for n in g.nodes:
        g.nodes[n]["w"] = max(0.0, g.nodes[n]["w"])
    got = run(tmp_path, g, "--schedule", "--reverse", *options)
    expected = run(tmp_path, reversed_edges(g), "--schedule", *options)
    assert got == expected
    assert len(got["steps"]) == len(g.nodes)


def test_schedule_reverse_of_a_dependency_list(tmp_path):
    """'test needs build, build needs fetch' read as written; each row as for the file turned
    round by hand."""
    needs = "source,target,dist\ntest,build,1\nbuild,fetch,2\ndocs,fetch,0\n"
    turned = "source,target,dist\nbuild,test,1\nfetch,build,2\nfetch,docs,0\n"
    got = run_csv(tmp_path, needs, "--schedule", "--reverse")
    expected = run_csv(tmp_path, turned, "--schedule")
    by_node = lambda table: {row["node"]: row for row in table["steps"]}  # noqa: E731
    assert by_node(got) == by_node(expected)
    assert got["total_duration"] == expected["total_duration"] == 3
    assert by_node(got)["test"]["earliest_start"] == 3


def test_gantt_chart(tmp_path):
    g = SCHEDULE_CASES["ties on the critical path"]
    source = tmp_path / "graph.graphml"
    nx.write_graphml(g, source)
    chart = tmp_path / "plan.svg"
    done = subprocess.run([QUARN_RUN, "Vessom", str(source), "--schedule", "--node-weight", "w",
                           "-o", str(chart)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    svg = chart.read_text()
    assert svg.startswith("<?xml") or svg.startswith("<svg"), svg[:80]
    assert svg.count('class="bar"') + svg.count('class="milestone"') == len(g.nodes)
    assert "#d62728" in svg  # the critical steps' colour


def check_on_workers(g, got, workers, duration):
    """The list schedule keeps every link and never runs two steps at once on a worker."""
    rows = {row["node"]: row for row in got["steps"]}
    for a, b, d in g.edges(data=True):
        assert rows[b]["start"] >= rows[a]["finish"] + d["dist"] - 1e-9, (a, b)
    for row in rows.values():
        assert 1 <= row["worker"] <= workers and row["start"] >= 0, row
        assert same(row["finish"], row["start"] + duration(row["node"])), row
    for w in range(1, workers + 1):
        spans = sorted((r["start"], r["finish"]) for r in rows.values() if r["worker"] == w)
        assert all(f <= s for (_, f), (s, _) in zip(spans, spans[1:])), (w, spans)
    assert got["makespan"] == max((r["finish"] for r in rows.values()), default=0)
    assert got["makespan"] >= got["total_duration"] - 1e-9


@pytest.mark.parametrize("workers", [1, 2, 5])
def test_workers(tmp_path, workers):
    g = SCHEDULE_CASES["random"]
    for n in g.nodes:
        g.nodes[n]["w"] = max(0.0, g.nodes[n]["w"])
    for _, _, d in g.edges(data=True):
        d["dist"] = max(0.0, d["dist"])
    got = run(tmp_path, g, "--workers", str(workers), "--node-weight", "w")
    assert got["workers"] == workers
    check_on_workers(g, got, workers, lambda n: g.nodes[n]["w"])


def test_workers_on_independent_steps_in_csv(tmp_path):
    """Longest first, each on the free worker of the lowest number."""
    g = weighted([], {"a": 3, "b": 5, "c": 1, "d": 4, "e": 3})
    source = tmp_path / "graph.graphml"
    nx.write_graphml(g, source)
    done = subprocess.run([QUARN_RUN, "Vessom", str(source), "--node-weight", "w", "--workers",
                           "2", "--format", "csv"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].endswith(",critical,start,finish,worker")
    assert [line.split(",")[-3:] for line in lines[1:]] == [
        ["4", "7", "2"], ["0", "5", "1"], ["7", "8", "2"], ["0", "4", "2"], ["5", "8", "1"]]
    assert "on 2 workers it takes 8 by list scheduling" in done.stderr


@pytest.mark.parametrize("value", ["0", "-1", "1.5", "many"])
def test_workers_refuses_what_is_not_a_count(tmp_path, value):
    source = tmp_path / "graph.graphml"
    nx.write_graphml(weighted([("a", "b", 1)], {"a": 1, "b": 1}), source)
    done = subprocess.run([QUARN_RUN, "Vessom", str(source), "--workers", value],
                          capture_output=True, text=True)
    assert done.returncode == 2, done.stderr
    assert f"--workers needs a whole number from 1 to 1000000, not '{value}'" in done.stderr


PIPELINE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "pipeline.graphml")
PIPELINE_SCHEDULE = ["Vessom", PIPELINE, "--node-weight", "duration", "--no-dist", "--schedule"]


@pytest.mark.parametrize("how, seconds", [
    (["-o", "plan.trace.json"], 1),
    (["--format", "trace", "-o", "plan.json"], 1),
    (["--time-unit", "min", "-o", "plan.trace.json"], 60),
    (["--time-unit", "ms", "--format", "trace", "-o", "plan.json"], 0.001),
], ids=["by-extension", "by-format", "minutes", "milliseconds"])
def test_trace_of_the_bundled_pipeline_matches_its_schedule(tmp_path, how, seconds):
    table = subprocess.run([QUARN_RUN, "-q", *PIPELINE_SCHEDULE], capture_output=True, text=True)
    assert table.returncode == 0, table.stderr
    import csv
    rows = list(csv.DictReader(table.stdout.splitlines()))
    done = subprocess.run([QUARN_RUN, "-q", *PIPELINE_SCHEDULE, *how], cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    trace = json.loads((tmp_path / how[-1]).read_text())
    assert set(trace) == {"traceEvents", "displayTimeUnit"}
    events = trace["traceEvents"]
    assert [e["name"] for e in events] == [row["node"] for row in rows]
    micro = seconds * 1e6
    for event, row in zip(events, rows):
        assert event["ph"] == "X" and event["pid"] == 1, event
        assert isinstance(event["tid"], int) and event["tid"] >= 1, event
        assert event["cat"] == ("critical" if row["critical"] == "true" else "task"), event
        assert same(event["ts"], float(row["earliest_start"]) * micro), event
        assert same(event["dur"], float(row["duration"]) * micro), event
    assert any(e["cat"] == "critical" for e in events) and any(e["cat"] == "task" for e in events)
    # Events of one lane do not overlap: a viewer nests those of a lane.
    by_lane = {}
    for e in events:
        by_lane.setdefault(e["tid"], []).append((e["ts"], e["ts"] + e["dur"]))
    for spans in by_lane.values():
        spans.sort()
        assert all(a[1] <= b[0] * (1 + TOLERANCE) for a, b in zip(spans, spans[1:])), spans


@pytest.mark.parametrize("options, message", [
    (["--format", "trace"], "a trace is written of a schedule: add --schedule"),
    (["--schedule", "--time-unit", "", "-o", "plan.trace.json"],
     "--time-unit needs the name of a unit"),
    (["--time-unit", "h", "-o", "plan.csv"], "--time-unit goes with --schedule"),
])
def test_trace_refusals_write_nothing(tmp_path, options, message):
    done = subprocess.run([QUARN_RUN, "Vessom", PIPELINE, *options], cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 2
    assert message in done.stderr
    assert list(tmp_path.iterdir()) == []


def test_time_unit_names_the_gantt_axis(tmp_path):
    done = subprocess.run([QUARN_RUN, "-q", *PIPELINE_SCHEDULE, "--time-unit", "h", "-o",
                           "plan.svg"], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    svg = (tmp_path / "plan.svg").read_text()
    assert ">time (h)<" in svg and "total duration 78 h" in svg
