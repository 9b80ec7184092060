"""Node-link JSON as networkx writes it: quarn-run and quarn read it to networkx's own
values, and say what they read (D3's files without "directed") or refuse (undirected)."""

import gzip
import json
import math
import os
import subprocess

import networkx as nx
import pytest

import quarn
from conftest import assert_same_values, random_dag, reference_values


def quarn_run(*args, status=0, stdin=None):
    """quarn-run on args; it must end with status."""
    # The sanitizers' runtime preloaded for the interpreter is not the one quarn-run carries.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    done = subprocess.run([os.environ["QUARN_RUN"], *map(str, args)], input=stdin,
                          capture_output=True, timeout=60, env=env)
    assert done.returncode == status, done.stderr
    return done


def cli_values(*args, stdin=None):
    rows = json.loads(quarn_run(*args, "-q", "--format", "json", stdin=stdin).stdout)
    return {row["node"]: math.nan if row["value"] is None else row["value"] for row in rows}


def node_link(graph, edges="links"):
    """node_link_data(graph) with its edges under the name given, as networkx 3.4 and later
    write them with edges="edges" (earlier versions know "links" only)."""
    data = nx.node_link_data(graph)
    data[edges] = data.pop("links")
    return data


def by_id(values):
    """networkx's integer node keys as the file's ids."""
    return {str(node): value for node, value in values.items()}


@pytest.mark.parametrize("edges", ["edges", "links"])
@pytest.mark.parametrize("multigraph", [True, False])
def test_values_are_networkx_values(tmp_path, edges, multigraph):
    # NaN weights are written as Python's json module writes them: NaN.
    graph = random_dag(300, 4, 11, multigraph=multigraph)
    path = tmp_path / "dag.json"
    path.write_text(json.dumps(node_link(graph, edges)))
    expected = by_id(reference_values(graph))
    assert_same_values(quarn.run("Vessom", path), expected)
    assert_same_values(cli_values("Vessom", path), expected)
    # Compressed, and on standard input, told by its first bytes.
    packed = tmp_path / "dag.json.gz"
    packed.write_bytes(gzip.compress(path.read_bytes()))
    assert_same_values(cli_values("Vessom", packed), expected)
    assert_same_values(cli_values("Vessom", "-", stdin=path.read_bytes()), expected)


def test_the_heaviest_value_is_networkx_longest_path(tmp_path):
    graph = random_dag(500, 3, 5, nan_share=0)
    path = tmp_path / "dag.json"
    path.write_text(json.dumps(node_link(graph)))
    values = quarn.run("Vessom", path)
    assert max(values.values()) == pytest.approx(
        nx.dag_longest_path_length(graph, weight="dist"), rel=1e-12)


def test_a_file_without_directed_is_read_as_directed_with_a_note(tmp_path):
    path = tmp_path / "d3.json"
    path.write_text(json.dumps({"nodes": [{"id": "a"}, {"id": "b"}],
                                "links": [{"source": "a", "target": "b", "weight": 2}]}))
    done = quarn_run("Vessom", path)
    assert done.stdout.decode() == "node,value\na,2\nb,0\n"
    assert f'note: {path}: no "directed" (D3 writes none): read as directed' in \
        done.stderr.decode()


def test_an_undirected_graph_is_refused_as_by_every_reader(tmp_path):
    path = tmp_path / "path.json"
    path.write_text(json.dumps(node_link(nx.path_graph(3)), indent=1))
    told = quarn_run("Vessom", path, status=2).stderr.decode()
    assert told == (f'quarn-run: {path}:2:14: the graph is undirected ("directed": false); '
                    "only directed graphs are read\n")
    with pytest.raises(Exception, match="only directed graphs are read"):
        quarn.run("Vessom", path)


def test_a_json_input_leaves_the_json_output_as_it_is(tmp_path):
    path = tmp_path / "in.json"
    path.write_text(json.dumps(node_link(nx.DiGraph([(1, 2)]))))
    quarn_run("Vessom", path, "-o", tmp_path / "out.json")
    rows = json.loads((tmp_path / "out.json").read_text())
    assert [row["node"] for row in rows] == ["1", "2"]
