#!/usr/bin/python3
"""Writes the GML and GEXF fixtures of the reader tests with networkx and igraph
(Debian's python3-networkx and python3-igraph): tests/data/gml/*.gml, tests/data/gexf/*.gexf."""
import os

import igraph
import networkx as nx

here = os.path.dirname(os.path.abspath(__file__))
gexf = os.path.join(here, "..", "gexf")

# A small build graph: fractional, whole and infinite weights, a text attribute with
# characters that need escaping, a non-ASCII value, node attributes of both kinds and a
# node without edges.
g = nx.DiGraph()
g.add_edge("fetch", "compile", weight=1.5, kind="download")
g.add_edge("compile", "link", weight=2, kind='say "hi" & <go>')
g.add_edge("fetch", "link", weight=float("inf"))
g.add_node("docs")
g.nodes["fetch"]["size"] = 3
g.nodes["compile"]["owner"] = "Zoë"
nx.write_gml(g, os.path.join(here, "networkx.gml"))
nx.write_gexf(g, os.path.join(gexf, "networkx.gexf"))

# igraph: vertices named by a "name" attribute, ids 0, 1, 2; its own top-level keys.
i = igraph.Graph(directed=True)
i.add_vertices(3)
i.vs["name"] = ["x", "y", "z"]
i.add_edges([(0, 1), (1, 2), (0, 2)])
i.es["weight"] = [1.0, 2.5, 3]
i.es["label"] = ["p", "q", "r"]
i.write_gml(os.path.join(here, "igraph.gml"))
