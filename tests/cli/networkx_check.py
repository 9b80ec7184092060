"""networkx reads the GraphML that quarn-run writes: every attribute of the input, and the result.

Usage: networkx_check.py QUARN_RUN DATA_FOLDER
"""
import os
import subprocess
import sys
import tempfile

import networkx as nx

program, data = sys.argv[1:3]


def run(args, output):
    subprocess.run([program, "--quiet", *args, "-o", output], check=True)
    return nx.read_graphml(output)


with tempfile.TemporaryDirectory() as folder:
    out = os.path.join(folder, "out.graphml")

    # CSV in: ids that need escaping, the weights and the values.
    g = run(["Vessom", os.path.join(data, "small.csv")], out)
    assert list(g.nodes) == ["fetch", "build", "test", "docs, html", 'say "hi"', "back\\slash"]
    assert dict(g.nodes(data="Vessom")) == {
        "fetch": 37.0, "build": 32.0, "test": 2.0, "docs, html": 0.0, 'say "hi"': 0.0,
        "back\\slash": 0.0}, g.nodes(data=True)
    assert g.edges["fetch", "back\\slash"]["dist"] == 1.5

    # GraphML written by networkx in, written back: the same graph with one attribute more.
    source = os.path.join(data, "networkx.graphml")
    original = nx.read_graphml(source)
    g = run(["Vessom", source, "--dist", "weight", "--result", "depth"], out)
    assert list(g.nodes) == list(original.nodes)
    for node, attributes in original.nodes(data=True):
        written = dict(g.nodes[node])
        assert isinstance(written.pop("depth"), float)
        assert written == attributes, (node, written, attributes)
    assert list(g.edges(data=True)) == list(original.edges(data=True)), g.edges(data=True)
    assert g.nodes["compile"]["depth"] == 2.5

print("networkx reads what quarn-run writes")
