"""A node table beside an edge list: quarn-run's --nodes and quarn's nodes= give the same node
weights, schedule, names and nodes without edges, and refuse the same tables."""

import csv
import gzip
import io
import os
import subprocess

import networkx as nx
import pytest

import quarn

EDGES = "source,target,dist\ncompile,link,1\nlink,test,0\ncompile,docs,2\n"
# Durations and names by id; "package" is on no edge.
NODES = "id,duration,name\ntest,4,Run tests\ncompile,10,Compile\nlink,3,Link\npackage,6,Package\n"


def quarn_run(*args, status=0):
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    done = subprocess.run([os.environ["QUARN_RUN"], "-q", *map(str, args)],
                          capture_output=True, text=True, timeout=60, env=env)
    assert done.returncode == status, done.stderr
    return done


@pytest.fixture
def files(tmp_path):
    (tmp_path / "edges.csv").write_text(EDGES)
    (tmp_path / "nodes.csv").write_text(NODES)
    (tmp_path / "nodes.tsv.gz").write_bytes(gzip.compress(NODES.replace(",", "\t").encode()))
    return tmp_path


@pytest.mark.parametrize("table", ["nodes.csv", "nodes.tsv.gz"])
def test_node_weights_from_the_table_as_in_quarn_run(files, table):
    edges, nodes = files / "edges.csv", files / table
    values = quarn.run("Vessom", edges, nodes=nodes, node_weight="duration")
    # docs has no row: no name, so every node is shown by its id.
    assert values == {"compile": 18.0, "link": 7.0, "test": 4.0, "docs": 0.0, "package": 6.0}
    printed = quarn_run("Vessom", edges, "--nodes", nodes,
                        "--node-weight", "duration").stdout
    assert {row["node"]: float(row["value"]) for row in csv.DictReader(io.StringIO(printed))} \
        == values


def test_schedule_and_names_from_the_table(files):
    edges = files / "edges.csv"
    (files / "all.csv").write_text(NODES + "docs,1,Docs\n")
    rows = quarn.schedule("Vessom", edges, nodes=files / "all.csv", node_weight="duration",
                          frame=False)
    assert [(r.node, r.earliest_start, r.critical) for r in rows] == [
        ("Compile", 0.0, True), ("Link", 11.0, True), ("Run tests", 14.0, True),
        ("Docs", 12.0, False), ("Package", 0.0, False)]
    printed = quarn_run("Vessom", edges, "--nodes", files / "all.csv", "--node-weight",
                        "duration", "--schedule").stdout
    assert [(r["node"], float(r["earliest_start"])) for r in
            csv.DictReader(io.StringIO(printed))] == [(r.node, r.earliest_start) for r in rows]
    path = quarn.heaviest_path("Vessom", edges, nodes=files / "all.csv", node_weight="duration")
    assert path.nodes == ["Compile", "Link", "Run tests"] and path.total == 18.0


def test_graphml_output_carries_the_table(files):
    out = files / "out.graphml"
    quarn_run("Vessom", files / "edges.csv", "--nodes", files / "nodes.csv", "--node-id", "id",
              "--node-weight", "duration", "-o", out)
    graph = nx.read_graphml(out)
    assert list(graph.nodes) == ["compile", "link", "test", "docs", "package"]
    assert graph.nodes["package"] == {"duration": 6.0, "name": "Package", "Vessom": 6.0}
    assert "duration" not in graph.nodes["docs"]


@pytest.mark.parametrize("table, node_id, line, message", [
    ("id,duration\nlink,1\ntest,2\nlink,3\n", None, 4, "node 'link' is listed again; first at "),
    ("id,duration\nlink,1\n", "key", 1, "no column 'key' of node ids"),
])
def test_refused_tables_name_the_line(files, table, node_id, line, message):
    nodes = files / "bad.csv"
    nodes.write_text(table)
    with pytest.raises(quarn.ReadError) as raised:
        quarn.run("Vessom", files / "edges.csv", nodes=nodes, node_id=node_id)
    assert raised.value.lineno == line and message in str(raised.value)
    args = ["--node-id", node_id] if node_id else []
    err = quarn_run("Vessom", files / "edges.csv", "--nodes", nodes, *args, status=2).stderr
    assert f"bad.csv:{line}: " in err and message in err


def test_nodes_applies_to_files_only(files):
    with pytest.raises(ValueError, match="graph files only"):
        quarn.run("Vessom", nx.DiGraph([("a", "b")]), nodes=files / "nodes.csv")
    with pytest.raises(ValueError, match="node_id"):
        quarn.run("Vessom", files / "edges.csv", node_id="id")
    with pytest.raises(FileNotFoundError):
        quarn.run("Vessom", files / "edges.csv", nodes=files / "missing.csv")


@pytest.mark.parametrize("args, message", [
    (["--node-id", "id"], "--node-id names a column of --nodes, which is not given"),
    (["--nodes", "-"], "--nodes and INPUT cannot both be standard input"),
    (["--nodes", ""], "--nodes needs a file"),
])
def test_quarn_run_usage_errors(args, message):
    err = quarn_run("Vessom", "-", *args, status=2).stderr
    assert message in err
