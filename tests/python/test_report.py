"""quarn.report(): the page quarn-run's -o report.html writes, written from Python, and the
notebook's view of it."""

import json
import os
import subprocess

import networkx as nx
import pytest

import quarn

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "pipeline.graphml")


def page_data(html):
    start = html.index('id="report-data">') + len('id="report-data">')
    return json.loads(html[start:html.index("</script>", start)])


@pytest.mark.parametrize("options, arguments", [
    ({}, []),
    ({"reverse": True}, ["--reverse"]),
    ({"node_weight": "duration", "weight": False, "schedule": True},
     ["--node-weight", "duration", "--no-dist", "--schedule"]),
    ({"svg_max_nodes": 5}, ["--svg-max-nodes", "5"]),
])
def test_the_page_is_quarn_runs(tmp_path, options, arguments):
    expected = tmp_path / "cli.html"
    # The sanitizers' runtime preloaded for the interpreter is not the one quarn-run carries.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    subprocess.run([os.environ["QUARN_RUN"], "--quiet", "Vessom", EXAMPLE, *arguments, "-o",
                    str(expected)], check=True, env=env)
    written = tmp_path / "python.html"
    report = quarn.report("Vessom", EXAMPLE, path=written, **options)
    assert written.read_bytes() == expected.read_bytes()
    assert report.html == expected.read_text(encoding="utf-8")
    assert report.path == os.fspath(written) and report.nodes == 16


def test_a_networkx_graph_and_its_path():
    graph = nx.DiGraph([("a", "b", {"dist": 2}), ("b", "c", {"dist": 3}), ("a", "c", {"dist": 1})])
    report = quarn.report("Vessom", graph)
    data = page_data(report.html)
    assert [data["names"][n] for n in data["path"]] == ["a", "b", "c"]
    assert data["total"] == 5 and data["values"] == [5, 3, 0]
    assert report.path is None


def test_the_notebook_shows_the_page_in_a_frame_or_a_compact_form_when_big():
    report = quarn.report("Vessom", EXAMPLE)
    shown = report._repr_html_()
    assert shown.startswith("<iframe srcdoc=\"&lt;!DOCTYPE html&gt;")
    assert "<script" not in shown  # all of the page is inside the attribute, escaped
    report.notebook_max_nodes = 10
    compact = report._repr_html_()
    assert "16 nodes" in compact and "<iframe" not in compact
    assert "checkout -&gt; fetch-deps -&gt; generate-code" in compact


def test_a_failed_run_leaves_the_file_as_it_was(tmp_path):
    target = tmp_path / "report.html"
    target.write_text("before")
    with pytest.raises(quarn.RefusedError, match="acyclic"):
        quarn.report("Vessom", nx.DiGraph([("a", "b"), ("b", "a")]), path=target)
    with pytest.raises(TypeError, match="report\\(\\) takes a graph file"):
        quarn.report("Vessom", [(1, 2)], path=target)
    assert target.read_text() == "before"
    assert os.listdir(tmp_path) == ["report.html"]
