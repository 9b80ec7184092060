#!/usr/bin/env python3
"""Drawing time of quarn-run's SVG against graph size, printed as a table.

    bench/drawing_time.py --quarn-run build/release/bin/quarn-run [--nodes 100 1000 10000]
        [--shape random|hub|chain] [--workdir DIR] [--repetitions 3]

For each size it writes a graph (random: a DAG of N nodes and about 4N edges, weights
uniform in [-1, 10); hub: one node that every other node leads to, and a chain through them;
chain: a path of N nodes with a second edge per node to a random later one), then runs
`quarn-run Vessom FILE -o FILE.svg` and `... -o FILE.csv`, and prints the median wall time
and CPU-seconds (user plus system, Graphviz's child included) of each, and the ratio of the
drawing's wall time to that of the values alone, with the SVG's size in pt. The drawing is
bounded when its time stays within seconds as N grows past --svg-max-nodes (2000).
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import time


def write_graph(path, nodes, shape, seed=1):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write("source,target,dist\n")
        if shape == "random":
            rank = list(range(nodes))
            rng.shuffle(rank)
            seen = set()
            for _ in range(4 * nodes):
                a, b = rng.randrange(nodes), rng.randrange(nodes)
                if a == b:
                    continue
                if rank[a] > rank[b]:
                    a, b = b, a
                if (a, b) not in seen:
                    seen.add((a, b))
                    f.write("%d,%d,%.3f\n" % (a, b, rng.uniform(-1, 10)))
        elif shape == "hub":
            for i in range(1, nodes):
                f.write("%d,0,%.3f\n" % (i, rng.uniform(0, 10)))
                if i + 1 < nodes:
                    f.write("%d,%d,%.3f\n" % (i, i + 1, rng.uniform(0, 10)))
        else:
            for i in range(nodes - 1):
                f.write("%d,%d,%.3f\n" % (i, i + 1, rng.uniform(0, 10)))
                j = rng.randrange(i + 1, nodes)
                if j != i + 1:
                    f.write("%d,%d,%.3f\n" % (i, j, rng.uniform(0, 10)))


def run(program, graph, output):
    """Wall and CPU seconds of one run (wait4 counts the children it waited for)."""
    start = time.monotonic()
    process = subprocess.Popen([program, "Vessom", graph, "-o", output, "--quiet"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed on %s: %s" % (program, graph, process.stderr.read().decode()))
    return wall, usage.ru_utime + usage.ru_stime


def svg_size(path):
    with open(path, errors="replace") as f:
        head = f.read(4096)
    match = re.search(r'<svg width="(\d+)pt" height="(\d+)pt"', head)
    return "%s x %s" % match.groups() if match else "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quarn-run", required=True)
    parser.add_argument("--nodes", type=int, nargs="+", default=[100, 1000, 2000, 10000, 100000])
    parser.add_argument("--shape", choices=["random", "hub", "chain"], default="random")
    parser.add_argument("--workdir", default="/tmp/drawing-bench")
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    print("%10s %10s %10s %10s %10s %8s  %s" % ("nodes", "svg s", "svg cpu s", "csv s",
                                                 "csv cpu s", "svg/csv", "svg pt"))
    for nodes in args.nodes:
        graph = os.path.join(args.workdir, "%s-%d.csv" % (args.shape, nodes))
        if not os.path.exists(graph):
            write_graph(graph, nodes, args.shape)
        svg, csv = graph[:-4] + ".svg", graph[:-4] + ".out.csv"
        drawn, table = [], []
        for _ in range(args.repetitions):  # in turn, so that a drift touches both alike
            drawn.append(run(args.quarn_run, graph, svg))
            table.append(run(args.quarn_run, graph, csv))
        sw, sc = (statistics.median(x) for x in zip(*drawn))
        cw, cc = (statistics.median(x) for x in zip(*table))
        print("%10d %10.2f %10.2f %10.2f %10.2f %8.1f  %s" % (nodes, sw, sc, cw, cc,
                                                               sw / max(cw, 1e-3), svg_size(svg)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
