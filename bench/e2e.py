#!/usr/bin/python3
"""End-to-end timing: quarn-run against networkx, python-igraph and Boost.Graph (and the reference
limit).

Each tool reads the same file (CSV edge list or networkx-written GraphML), computes every
node's heaviest-path value and writes node,value CSV. The tools run in turn, once each per
repetition, so that a drift of the shared machine touches them all alike; each line is the
median of the repetitions, with wall time, CPU time (user plus system, every thread) and peak
RSS from /usr/bin/time -f "%e %U %S %M". With --cpus, every tool runs under taskset on those
cores. Every tool's values are compared with those of the first tool.

From the tree alone (Debian's python3-networkx, python3-igraph and python3-numpy), with
quarn-run the first tool and the ratios to it:

    /usr/bin/python3 bench/e2e.py --quarn-run build/release/bin/quarn-run --nodes 1000000 --peers

The graph is then made here (make_edges of python_bench.py: a random DAG of N nodes and about
4N edges without parallel ones, integer ids in no topological order, edges in random order,
weights uniform in [-1, 10) with 0.1% NaN) and written as CSV and in the GraphML that networkx
writes for it (nodes in id order, each node's edges together).

Against the reference limit built from ../shared/bench-reference (--reference), which is
then the first tool: files are written by its gen_dag (`gen_dag random N 4 SEED`, from beside
--reference: also 0.1% parallel edges). The nodes that no edge touches are only in
PREFIX.nodes.csv, which the reference reads beside the CSV and the other tools do not: they
must be missing from the others' CSV results or be 0 there.

    make BUILD=/tmp/ref -C ../shared/bench-reference
    bench/e2e.py --reference /tmp/ref/limit --quarn-run build/release/bin/quarn-run \\
        --cpus 3 --nodes 100000 1000000 --peers

With --igraph-read, igraph_graphml_read (bench/IgraphGraphmlRead.cpp) runs on every GraphML
file as "igraph C read only": igraph's C reader alone, set against quarn-run's whole job. It
writes no values; the node and edge counts it prints must be those of the file.

With --boost-csr, bench/BoostCsrPeer.cpp (built as boost_csr_peer) runs on every CSV file as
"Boost.Graph CSR": the file read with a plain std::from_chars loop into Boost.Graph's
compressed_sparse_row_graph and the same DP, what a C++ user of Boost.Graph writes.

    bench/e2e.py --reference /tmp/ref/limit --quarn-run build/release/bin/quarn-run \
        --boost-csr build/release/bin/boost_csr_peer --nodes 1000000 --peers

Files go to --workdir and are made once.
"""

import argparse
import csv
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile

REFERENCE = "reference limit"
# The --igraph-read tool: it reads and nothing more, so it has no values to compare.
IGRAPH_READ = "igraph C read only"
BOOST_CSR = "Boost.Graph CSR"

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


def generate(gen_dag, nodes, degree, seed, workdir, graphml):
    """PREFIX of gen_dag's files for this graph: PREFIX.csv, .nodes.csv and .graphml."""
    prefix = os.path.join(workdir, f"random-{nodes}-{degree}-{seed}")
    wanted = [prefix + ".csv"] + ([prefix + ".graphml"] if graphml else [])
    if not all(os.path.exists(p) for p in wanted):
        cmd = [gen_dag, "random", str(nodes), str(degree), str(seed), prefix]
        subprocess.run(cmd + ([] if graphml else ["--no-graphml"]), check=True,
                       stdout=subprocess.DEVNULL)
    return prefix


def generate_here(nodes, degree, seed, workdir, graphml):
    """PREFIX of this script's own files for this graph: PREFIX.csv and PREFIX.graphml, and
    its edge count."""
    prefix = os.path.join(workdir, f"tree-{nodes}-{degree}-{seed}")
    wanted = [prefix + ".csv"] + ([prefix + ".graphml"] if graphml else [])
    if all(os.path.exists(p) for p in wanted):
        with open(prefix + ".csv") as f:
            return prefix, sum(1 for _ in f) - 1
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import numpy as np
    import python_bench

    python_bench.SEED = seed
    sources, targets, weights = python_bench.make_edges(nodes, degree)
    s, t, w = sources.tolist(), targets.tolist(), weights.tolist()
    with open(prefix + ".csv", "w") as f:
        f.write("source,target,dist\n")
        f.writelines(f"{a},{b},{x!r}\n" for a, b, x in zip(s, t, w))
    if graphml:
        # networkx's own text for a DiGraph of nodes 0..N-1 with these edges added in turn;
        # writing it here takes seconds where networkx takes minutes.
        by_source = np.argsort(sources, kind="stable").tolist()
        with open(prefix + ".graphml", "w") as f:
            f.write("<?xml version='1.0' encoding='utf-8'?>\n"
                    '<graphml xmlns="http://graphml.graphdrawing.org/xmlns" '
                    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                    'xsi:schemaLocation="http://graphml.graphdrawing.org/xmlns '
                    'http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd">\n'
                    '  <key id="d0" for="edge" attr.name="dist" attr.type="double" />\n'
                    '  <graph edgedefault="directed">\n')
            f.writelines(f'    <node id="{i}" />\n' for i in range(nodes))
            f.writelines(f'    <edge source="{s[e]}" target="{t[e]}">\n'
                         f'      <data key="d0">{w[e]!r}</data>\n    </edge>\n'
                         for e in by_source)
            f.write("  </graph>\n</graphml>\n")
    return prefix, len(s)


def timed(cmd, stdout_path, cpus):
    """(wall seconds, CPU seconds, peak RSS bytes, stderr) of cmd, which must succeed; its
    standard output goes to stdout_path."""
    with tempfile.NamedTemporaryFile("r") as times, open(stdout_path, "w") as out:
        pinned = ["taskset", "-c", cpus] if cpus else []
        proc = subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %U %S %M"] + pinned
                              + cmd, stdout=out, stderr=subprocess.PIPE, text=True)
        if proc.returncode != 0:
            sys.exit(f"FAILED: {' '.join(cmd)}\n{proc.stderr[-2000:]}")
        secs, user, system, kbytes = times.read().split()[-4:]
    return float(secs), float(user) + float(system), int(kbytes) * 1024, proc.stderr


def read_values(path):
    with open(path, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        return {n: float(v) for n, v in rows}


def read_isolated(path):
    if not os.path.exists(path):
        return set()
    with open(path, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        return {row[0] for row in rows}


def same(expected, got, isolated):
    """got agrees with expected, where a node without edges may be absent from got."""
    if not got.keys() <= expected.keys():
        return False
    for k in expected.keys() - got.keys():
        if k not in isolated or expected[k] != 0.0:
            return False
    for k, y in got.items():
        x = expected[k]
        if not (x == y or (math.isnan(x) and math.isnan(y)) or abs(x - y) <= 1e-9 * abs(x)):
            return False
    return True


def over(secs, base):
    """secs as a multiple of base; empty when base is below the clock's 0.01 s resolution."""
    return f"{secs / base:.2f}" if base else ""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--reference",
                    help="the built reference limit (../shared/bench-reference); without it "
                    "the graphs are made here and quarn-run is the tool the others are set "
                    "against")
    ap.add_argument("--gen-dag", help="the built gen_dag (default: beside --reference)")
    ap.add_argument("--quarn-run", required=True, help="the built quarn-run")
    ap.add_argument("--igraph-read", help="the built igraph_graphml_read, run on GraphML")
    ap.add_argument("--boost-csr", help="the built boost_csr_peer, run on CSV")
    ap.add_argument("--nodes", type=int, nargs="+", default=[100000, 1000000])
    ap.add_argument("--degree", type=int, default=4)
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--workdir", default=os.path.join(tempfile.gettempdir(), "quarn-e2e"))
    ap.add_argument("--repetitions", type=int, default=3, help="median of this many runs")
    ap.add_argument("--cpus", help="run every tool under taskset -c CPUS, e.g. 3 or 3,4")
    ap.add_argument("--peers", nargs="*", default=[], choices=sorted(PEERS),
                    help="python peers to run too (--peers alone: all)")
    ap.add_argument("--formats", nargs="*", default=["csv", "graphml"])
    args = ap.parse_args()
    if args.peers == [] and "--peers" in sys.argv:
        args.peers = sorted(PEERS)
    gen_dag = None
    if args.reference:
        gen_dag = args.gen_dag or os.path.join(os.path.dirname(args.reference), "gen_dag")
    os.makedirs(args.workdir, exist_ok=True)

    rows = []
    for nodes in args.nodes:
        edges = None
        if gen_dag:
            prefix = generate(gen_dag, nodes, args.degree, args.seed, args.workdir,
                              "graphml" in args.formats)
        else:
            prefix, edges = generate_here(nodes, args.degree, args.seed, args.workdir,
                                          "graphml" in args.formats)
        isolated = read_isolated(prefix + ".nodes.csv")
        for fmt in args.formats:
            src = f"{prefix}.{fmt}"
            tools = [("quarn-run", [args.quarn_run, "-q", "Vessom", src, "-o"], "arg")]
            if args.reference:
                tools.insert(0, (REFERENCE, [args.reference, "--out=text", src], None))
            first = tools[0][0]
            if args.boost_csr and fmt == "csv":
                tools.append((BOOST_CSR, [args.boost_csr, src], "arg"))
            for peer in args.peers:
                tools.append((peer, [sys.executable, "-c", PEERS[peer], src], "arg"))
            if args.igraph_read and fmt == "graphml":
                tools.append((IGRAPH_READ, [args.igraph_read, src], None))
            samples = {name: [] for name, _, _ in tools}
            file_nodes = nodes
            for _ in range(args.repetitions):
                for name, cmd, out_arg in tools:
                    out = os.path.join(args.workdir, f"out-{name.replace(' ', '_')}-{nodes}-{fmt}")
                    full = cmd + [out + ".csv"] if out_arg else cmd
                    secs, cpu, rss, stderr = timed(full, out + ".stdout", args.cpus)
                    samples[name].append((secs, cpu, rss))
                    if name == REFERENCE:
                        m = re.search(r"TIMING .* n=(\d+) m=(\d+)", stderr)
                        file_nodes, edges = int(m.group(1)), int(m.group(2))
                        os.replace(out + ".stdout", out + ".csv")
                        if fmt == "csv":
                            file_nodes -= len(isolated)
                    elif name == IGRAPH_READ:
                        # Only read, so no values to compare: the counts show it read the file.
                        with open(out + ".stdout") as f:
                            printed = f.read().split()
                        if printed != [str(file_nodes), str(edges)]:
                            sys.exit(f"MISMATCH: {name} on {src} printed {printed!r}, "
                                     f"the file has {file_nodes} nodes {edges} edges")
            expected = read_values(os.path.join(
                args.workdir, f"out-{first.replace(' ', '_')}-{nodes}-{fmt}.csv"))
            for name, _, out_arg in tools[1:]:
                if out_arg:
                    got = read_values(os.path.join(
                        args.workdir, f"out-{name.replace(' ', '_')}-{nodes}-{fmt}.csv"))
                    if not same(expected, got, isolated if fmt == "csv" else set()):
                        sys.exit(f"MISMATCH: {name} on {src} disagrees with {first}")
            base = statistics.median(s for s, _, _ in samples[first])
            base_cpu = statistics.median(c for _, c, _ in samples[first])
            for name, _, _ in tools:
                secs = statistics.median(s for s, _, _ in samples[name])
                cpu = statistics.median(c for _, c, _ in samples[name])
                rss = statistics.median(r for _, _, r in samples[name])
                spread = ", ".join(f"{s:.2f}" for s, _, _ in samples[name])
                print(f"{nodes:>9} {fmt:8} {name:18} {secs:8.2f} s {over(secs, base):>7}x "
                      f"cpu {cpu:8.2f} s {over(cpu, base_cpu):>7}x "
                      f"{rss / edges:7.1f} B/edge  ({spread})", flush=True)
                rows.append((nodes, edges, fmt, name, secs, over(secs, base), cpu,
                             over(cpu, base_cpu), rss / edges))

    print(f"\n| nodes | edges | input | tool | wall s | x {first} | CPU s | x {first} "
          f"| peak RSS bytes/edge |")
    print("|---:|---:|---|---|---:|---:|---:|---:|---:|")
    for nodes, edges, fmt, name, secs, ratio, cpu, cpu_ratio, bpe in rows:
        print(f"| {nodes:,} | {edges:,} | {fmt} | {name} | {secs:.2f} | {ratio} | {cpu:.2f} "
              f"| {cpu_ratio} | {bpe:.0f} |")


if __name__ == "__main__":
    main()
