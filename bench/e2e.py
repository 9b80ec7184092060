#!/usr/bin/python3
"""End-to-end timing: quarn-run against networkx and python-igraph doing the same job.

Each tool reads a generated graph file (CSV edge list or networkx-written GraphML), computes
every node's heaviest-path value and writes a CSV of node,value. Wall time and peak RSS come
from /usr/bin/time -v; the values of every tool are compared with those of the first tool run
on the file. With --limit, that is limit_e2e (bench/LimitEndToEnd.cpp), the same job as plain
hand-written C++: the speed limit, which the "x limit" column measures every tool against.
With --igraph-read, igraph_graphml_read (bench/IgraphGraphmlRead.cpp) runs last on every GraphML
file as "igraph C read only": igraph's C reader alone, set against quarn-run's whole job. It
writes no values; the node and edge counts it prints must be those of the file.

    bench/e2e.py --quarn-run /tmp/build-perf-release/bin/quarn-run \
        --limit /tmp/build-perf-release/bin/limit_e2e \
        --igraph-read /tmp/build-perf-release/bin/igraph_graphml_read --nodes 100000 1000000

Graphs: random DAGs with 4 edges per node, node ids strings in no topological order,
weights uniform in [-1, 10) with 0.1% NaN, fixed seed; files go to --workdir.
"""

import argparse
import csv
import math
import os
import random
import re
import subprocess
import sys
import tempfile

# The --igraph-read tool: it reads and nothing more, so it has no values to compare.
IGRAPH_READ = "igraph C read only"

PEERS = {
    # Each peer runs in a fresh interpreter so that its time and memory are its own.
    "networkx": r"""
import csv, sys, networkx as nx
path, out = sys.argv[1], sys.argv[2]
if path.endswith(".csv"):
    g = nx.MultiDiGraph()
    with open(path, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        for s, t, w in rows:
            g.add_edge(s, t, dist=float(w))
else:
    g = nx.read_graphml(path, force_multigraph=True)
value = {}
for n in reversed(list(nx.topological_sort(g))):
    best = 0.0
    for _, t, w in g.out_edges(n, data="dist", default=0.0):
        s = w + value[t]
        if s > best:
            best = s
    value[n] = best
with open(out, "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["node", "value"])
    for n in g.nodes:
        w.writerow([n, repr(value[n])])
""",
    "igraph": r"""
import csv, sys, igraph as ig
path, out = sys.argv[1], sys.argv[2]
if path.endswith(".csv"):
    with open(path, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        g = ig.Graph.TupleList(((s, t, float(w)) for s, t, w in rows), directed=True,
                               edge_attrs=["dist"])
    names = g.vs["name"]
else:
    g = ig.Graph.Read_GraphML(path)
    names = g.vs["id"]
dist = g.es["dist"]
targets = [e.target for e in g.es]
out_edges = g.get_inclist(mode="out")
value = [0.0] * g.vcount()
for v in reversed(g.topological_sorting(mode="out")):
    best = 0.0
    for e in out_edges[v]:
        s = dist[e] + value[targets[e]]
        if s > best:
            best = s
    value[v] = best
with open(out, "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["node", "value"])
    for name, x in zip(names, value):
        w.writerow([name, repr(x)])
""",
}


def generate(nodes, seed, workdir, graphml):
    """The CSV file, and with graphml the same graph as networkx writes it."""
    csv_path = os.path.join(workdir, f"dag-{nodes}.csv")
    gml_path = os.path.join(workdir, f"dag-{nodes}.graphml")
    rng = random.Random(seed + nodes)
    name_of_rank = [f"n{i}" for i in range(nodes)]
    rng.shuffle(name_of_rank)
    if not os.path.exists(csv_path):
        with open(csv_path, "w") as f:
            f.write("source,target,dist\n")
            for _ in range(4 * nodes):
                a, b = rng.randrange(nodes), rng.randrange(nodes)
                while a == b:
                    b = rng.randrange(nodes)
                a, b = min(a, b), max(a, b)
                w = "nan" if rng.random() < 0.001 else repr(-1.0 + 11.0 * rng.random())
                f.write(f"{name_of_rank[a]},{name_of_rank[b]},{w}\n")
    if graphml and not os.path.exists(gml_path):
        import networkx as nx

        g = nx.MultiDiGraph()
        with open(csv_path, newline="") as f:
            rows = csv.reader(f)
            next(rows)
            for s, t, w in rows:
                g.add_edge(s, t, dist=float(w))
        nx.write_graphml(g, gml_path)
    return csv_path, gml_path


def node_count(csv_path):
    """Distinct node ids of the edge list: a node no edge drew is in neither file."""
    ids = set()
    with open(csv_path, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        for s, t, _ in rows:
            ids.add(s)
            ids.add(t)
    return len(ids)


def timed(cmd):
    """(seconds, peak RSS bytes, stdout) of cmd, which must succeed."""
    proc = subprocess.run(["/usr/bin/time", "-v"] + cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"FAILED: {' '.join(cmd)}\n{proc.stderr[-2000:]}")
    wall = re.search(r"Elapsed \(wall clock\) time .*: (?:(\d+):)?(\d+):([\d.]+)", proc.stderr)
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", proc.stderr)
    h, m, s = wall.groups()
    return int(h or 0) * 3600 + int(m) * 60 + float(s), int(rss.group(1)) * 1024, proc.stdout


def read_values(path):
    with open(path, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        return {n: float(v) for n, v in rows}


def same(a, b):
    if a.keys() != b.keys():
        return False
    for k, x in a.items():
        y = b[k]
        if not (x == y or (math.isnan(x) and math.isnan(y)) or abs(x - y) <= 1e-9 * abs(x)):
            return False
    return True


def over(secs, base):
    """secs as a multiple of base; empty when base is below the clock's 0.01 s resolution."""
    return f"{secs / base:.1f}" if base else ""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quarn-run", required=True, help="the built quarn-run")
    ap.add_argument("--limit", help="the built limit_e2e, run first on every file")
    ap.add_argument("--igraph-read", help="the built igraph_graphml_read, run last on GraphML")
    ap.add_argument("--nodes", type=int, nargs="+", default=[100000, 1000000])
    ap.add_argument("--seed", type=int, default=20120301)
    ap.add_argument("--workdir", default=os.path.join(tempfile.gettempdir(), "quarn-e2e"))
    ap.add_argument("--repetitions", type=int, default=3, help="median of this many runs")
    ap.add_argument("--peers", nargs="*", default=["networkx", "igraph"])
    ap.add_argument("--formats", nargs="*", default=["csv", "graphml"])
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)

    rows = []
    for nodes in args.nodes:
        csv_path, gml_path = generate(nodes, args.seed, args.workdir, "graphml" in args.formats)
        edges = 4 * nodes
        file_nodes = None
        for fmt in args.formats:
            src = csv_path if fmt == "csv" else gml_path
            tools = [("limit", [args.limit, src])] if args.limit else []
            tools.append(("quarn-run", [args.quarn_run, "-q", "Vessom", src]))
            for peer in args.peers:
                tools.append((peer, [sys.executable, "-c", PEERS[peer], src]))
            if args.igraph_read and fmt == "graphml":
                tools.append((IGRAPH_READ, [args.igraph_read, src]))
            reference = None
            measured = []
            for name, cmd in tools:
                out = os.path.join(args.workdir, f"out-{name}-{nodes}-{fmt}.csv")
                if name == IGRAPH_READ:
                    full = cmd
                else:
                    full = cmd + (["-o", out] if name == "quarn-run" else [out])
                runs = sorted(timed(full) for _ in range(args.repetitions))
                secs, rss, stdout = runs[len(runs) // 2]
                if name == IGRAPH_READ:
                    # Only read, so no values to compare: the counts show it read the whole file.
                    if file_nodes is None:
                        file_nodes = node_count(csv_path)
                    if stdout.split() != [str(file_nodes), str(edges)]:
                        sys.exit(f"MISMATCH: {name} on {src} printed {stdout.strip()!r}, "
                                 f"the file has {file_nodes} nodes {edges} edges")
                else:
                    values = read_values(out)
                    if reference is None:
                        reference = (name, values)
                    elif not same(reference[1], values):
                        sys.exit(f"MISMATCH: {name} on {src} disagrees with {reference[0]}")
                measured.append((name, secs, rss))
                # The first tool is the one each run line is measured against.
                ratio = over(secs, measured[0][1])
                ratio = ratio + "x" if ratio else ""
                print(f"{nodes:>9} {fmt:8} {name:18} {secs:9.2f} s {ratio:>8} "
                      f"{rss / edges:8.1f} B/edge", flush=True)
            times = {name: secs for name, secs, _ in measured}
            for name, secs, rss in measured:
                over_limit = over(secs, times["limit"]) if "limit" in times else ""
                rows.append((nodes, fmt, name, secs, over(secs, times["quarn-run"]), over_limit,
                             rss / edges))

    print("\n| nodes | input | tool | seconds | x quarn-run | x limit | peak RSS bytes/edge |")
    print("|---:|---|---|---:|---:|---:|---:|")
    for nodes, fmt, name, secs, ratio, over_limit, bpe in rows:
        print(f"| {nodes:,} | {fmt} | {name} | {secs:.2f} | {ratio} | {over_limit} "
              f"| {bpe:.0f} |")


if __name__ == "__main__":
    main()
