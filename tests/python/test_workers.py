"""quarn.schedule(..., workers=N): the list schedule on N workers, as quarn-run's --workers
writes it, from every input kind, and on cases whose result is known by hand."""

import json
import os
import random
import subprocess

import igraph as ig
import networkx as nx
import pandas as pd
import pytest

import quarn
from conftest import random_dag


def quarn_run_json(*args):
    """quarn-run's schedule as JSON."""
    # The sanitizers' runtime preloaded for the interpreter is not the one quarn-run carries.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    done = subprocess.run([os.environ["QUARN_RUN"], "-q", *map(str, args), "--format", "json"],
                          capture_output=True, text=True, timeout=60, env=env)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def steps(graph, durations):
    """graph with the durations as node attribute d (and their nodes)."""
    graph.add_nodes_from(durations)
    nx.set_node_attributes(graph, durations, "d")
    return graph


def placed(rows):
    """(node, start, finish, worker) of each row."""
    return [(row.node, row.start, row.finish, row.worker) for row in rows]


@pytest.mark.parametrize("graph, workers, expected", [
    # Independent steps on 2 workers: 5 and 4 at 0, then the 3s as the workers free (the
    # one first in node order first), then 1.
    (steps(nx.DiGraph(), {"a": 5, "b": 4, "c": 3, "d": 3, "e": 1}), 2,
     [("a", 0, 5, 1), ("b", 0, 4, 2), ("c", 4, 7, 2), ("d", 5, 8, 1), ("e", 7, 8, 2)]),
    # A chain takes one worker however many there are.
    (steps(nx.DiGraph([("x", "y"), ("y", "z")]), {"x": 2, "y": 3, "z": 4}), 3,
     [("x", 0, 2, 1), ("y", 2, 5, 1), ("z", 5, 9, 1)]),
    # A lag on the edge: y is ready 1 after x ends; the free worker 1 takes it.
    (steps(nx.DiGraph([("x", "y", {"dist": 1}), ("w", "y")]), {"x": 2, "y": 1, "w": 1}), 2,
     [("x", 0, 2, 1), ("y", 3, 4, 1), ("w", 0, 1, 2)]),
], ids=["independent", "chain", "lag"])
def test_known_schedules(graph, workers, expected):
    rows = quarn.schedule("Vessom", graph, node_weight="d", workers=workers, frame=False)
    assert all(isinstance(row, quarn.WorkerScheduleRow) for row in rows)
    assert placed(rows) == expected
    # The critical-path columns are those of the schedule without workers.
    plain = quarn.schedule("Vessom", graph, node_weight="d", frame=False)
    assert [tuple(row[:8]) for row in rows] == [tuple(row) for row in plain]


def random_plan(seed):
    graph = random_dag(80, 2, seed, nan_share=0)
    rng = random.Random(seed)
    for n in graph:
        graph.nodes[n]["d"] = rng.choice([0, 1, 2, 5])
    for a, b in graph.edges:
        graph.edges[a, b]["dist"] = rng.choice([0, 0, 1])
    return nx.relabel_nodes(graph, str)


@pytest.mark.parametrize("seed", [1, 2])
def test_every_input_gives_quarn_runs_rows_and_makespan(seed, tmp_path):
    graph = random_plan(seed)
    path = tmp_path / "plan.graphml"
    nx.write_graphml(graph, path)
    cli = quarn_run_json("Vessom", path, "--node-weight", "d", "--workers", 3)
    expected = [(s["node"], s["start"], s["finish"], s["worker"]) for s in cli["steps"]]

    converted = ig.Graph.Read_GraphML(str(path))
    converted.vs["name"] = converted.vs["id"]
    edges = pd.DataFrame([(a, b, w) for a, b, w in graph.edges(data="dist")],
                         columns=["source", "target", "dist"])
    inputs = {"file": path, "networkx": graph, "igraph": converted}
    for kind, given in inputs.items():
        rows = quarn.schedule("Vessom", given, node_weight="d", workers=3, frame=False)
        assert placed(rows) == expected, kind
    # A DataFrame has the nodes that its edges name, in the order they first appear there,
    # which decides ties: the same graph in that order gives its rows.
    durations = dict(graph.nodes(data="d"))
    table = quarn.schedule("Vessom", edges, node_weight=durations, workers=3)
    ordered = nx.from_pandas_edgelist(edges, edge_attr="dist", create_using=nx.DiGraph)
    nx.set_node_attributes(ordered, durations, "d")
    rows = quarn.schedule("Vessom", ordered, node_weight="d", workers=3, frame=False)
    assert list(table.index) == list(ordered)
    assert [(n, *table.loc[n, ["start", "finish", "worker"]]) for n in table.index] == \
        placed(rows)
    assert list(table.columns) == list(quarn.WorkerScheduleRow._fields[1:])
    assert table.attrs["workers"] == 3
    assert table.attrs["makespan"] == table["finish"].max()
    assert cli["makespan"] == max(row[2] for row in expected)
    assert cli["makespan"] >= cli["total_duration"]


def test_reverse_and_condense_with_workers():
    # a depends on b, b on c: reversed, c runs first.
    needs = steps(nx.DiGraph([("a", "b"), ("b", "c")]), {"a": 1, "b": 2, "c": 3})
    assert placed(quarn.schedule("Vessom", needs, node_weight="d", reverse=True, workers=2,
                                 frame=False)) == [("a", 5, 6, 1), ("b", 3, 5, 1), ("c", 0, 3, 1)]
    # The group {a, b} is one step of 3: its members share its times and its worker.
    ring = steps(nx.DiGraph([("a", "b"), ("b", "a"), ("b", "c")]), {"a": 1, "b": 2, "c": 4})
    rows = quarn.schedule("Vessom", ring, node_weight="d", condense=True, workers=2, frame=False)
    assert placed(rows) == [("a", 0, 3, 1), ("b", 0, 3, 1), ("c", 3, 7, 1)]


def test_without_workers_the_rows_and_the_table_stay_as_they_were():
    graph = steps(nx.DiGraph([("a", "b")]), {"a": 1, "b": 2})
    rows = quarn.schedule("Vessom", graph, node_weight="d", frame=False)
    assert all(type(row) is quarn.ScheduleRow for row in rows)
    table = quarn.schedule("Vessom", graph, node_weight="d", workers=None)
    assert list(table.columns) == list(quarn.ScheduleRow._fields[1:])
    assert "makespan" not in table.attrs


@pytest.mark.parametrize("workers, error, message", [
    (0, ValueError, "workers is a whole number from 1 to 1000000, not 0"),
    (-2, ValueError, "not -2"),
    (1000001, ValueError, "not 1000001"),
    (2.5, TypeError, "workers is a whole number, not 2.5"),
    (True, TypeError, "not True"),
    ("4", TypeError, "not '4'"),
])
def test_workers_that_are_no_count_of_workers_are_refused(workers, error, message):
    with pytest.raises(error, match=message):
        quarn.schedule("Vessom", nx.DiGraph([("a", "b")]), workers=workers)
