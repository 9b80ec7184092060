#!/usr/bin/env python3
"""Writes the example graph, a software release pipeline, as pipeline.graphml and pipeline.csv.

Each edge leads from a step to one that waits for it; its "dist" is the duration in minutes
of the step it leads to. A node's value under Vessom is then the longest chain of work still
ahead once that step is done. Each node also carries its own minutes as "duration", the
weight of the step itself for a node-weighted run or a schedule.
"""
import csv
import networkx as nx

# step: (team, minutes)
STEPS = {
    "checkout": ("ci", 1),
    "fetch-deps": ("ci", 4),
    "generate-code": ("core", 2),
    "compile-core": ("core", 18),
    "compile-ui": ("ui", 11),
    "lint": ("ci", 5),
    "docs": ("docs", 6),
    "link": ("core", 3),
    "unit-tests": ("core", 9),
    "integration-tests": ("qa", 25),
    "package": ("release", 4),
    "sign": ("release", 1),
    "publish-artifacts": ("release", 2),
    "deploy-staging": ("ops", 7),
    "smoke-tests": ("qa", 8),
    "deploy-production": ("ops", 10),
}
WAITS_FOR = [
    ("checkout", "fetch-deps"),
    ("checkout", "lint"),
    ("fetch-deps", "generate-code"),
    ("generate-code", "compile-core"),
    ("generate-code", "compile-ui"),
    ("generate-code", "docs"),
    ("compile-core", "link"),
    ("compile-ui", "link"),
    ("compile-core", "unit-tests"),
    ("link", "integration-tests"),
    ("link", "package"),
    ("unit-tests", "package"),
    ("lint", "package"),
    ("package", "sign"),
    ("sign", "publish-artifacts"),
    ("docs", "publish-artifacts"),
    ("publish-artifacts", "deploy-staging"),
    ("integration-tests", "deploy-staging"),
    ("deploy-staging", "smoke-tests"),
    ("smoke-tests", "deploy-production"),
]

graph = nx.DiGraph(name="release pipeline")
for step, (team, minutes) in STEPS.items():
    graph.add_node(step, team=team, minutes=minutes, duration=float(minutes))
for source, target in WAITS_FOR:
    graph.add_edge(source, target, dist=float(STEPS[target][1]))
nx.write_graphml(graph, "pipeline.graphml")

with open("pipeline.csv", "w", newline="") as out:
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["source", "target", "dist"])
    for source, target in WAITS_FOR:
        writer.writerow([source, target, STEPS[target][1]])
