#!/usr/bin/python3
"""The Python host against what a networkx or igraph user would write, side by side in one run.

On one random DAG (--nodes nodes, about --edges-per-node edges per node, weights uniform in
[-1, 10) with 0.1% NaN, node keys in no topological order, fixed seed), each of these runs in
an interpreter of its own, which builds the graph first (untimed) and then times only its job:

- quarn.run on the networkx DiGraph (conversion included), and on the igraph Graph;
- quarn.run_arrays on NumPy arrays of the same edges, and quarn.run on a pandas DataFrame of
  them (integer columns source, target, dist);
- networkx's own loop: topological_sort, then a dictionary DP over G.succ;
- python-igraph's loop: topological_sorting(), then a Python loop over get_inclist("out")
  and the dist list;
- the networkx conversion alone (quarn.run with node weights that no node has, an error
  found once the graph is converted): its time and peak memory per edge;
- with --limit, the reference limit (/work/shared/bench-reference's `limit`, built there) on
  the same edges as a CSV file: its CSR build plus compute phases, set against run_arrays.

For quarn the time is split into conversion (Python graph to host graph), check() (the
acyclicity test), run(), the job library's work around the plug-in (model: copying the
values out, and whatever node weights, reversing or condensing add) and making the Python
result. run_arrays is set against the check() and run() of its own graph, whose edges come
in another order. Beside each job's wall time is its CPU time (the process's, every thread).
Peak memory is the rise of the process's peak resident set over what it held once the graph
was built. Every job's values must agree with networkx's loop.

    /usr/bin/python3 bench/python_bench.py --pythonpath build/release/python --nodes 1000000
    /usr/bin/python3 bench/python_bench.py --pythonpath build/release/python --nodes 1000000 \\
        --limit /tmp/ref/limit
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import time

SEED = 42


def make_edges(nodes, edges_per_node):
    """Edge arrays of a random DAG without parallel edges, in random order."""
    import numpy as np

    rng = np.random.default_rng(SEED)
    rank = rng.permutation(nodes)
    count = edges_per_node * nodes
    a = rng.integers(0, nodes, count)
    b = rng.integers(0, nodes, count)
    keep = a != b
    a, b = a[keep], b[keep]
    swap = rank[a] > rank[b]
    a[swap], b[swap] = b[swap], a[swap]
    _, first = np.unique(a * nodes + b, return_index=True)
    order = rng.permutation(first)
    sources, targets = a[order], b[order]
    weights = rng.uniform(-1, 10, len(order))
    weights[rng.random(len(order)) < 0.001] = math.nan
    return sources, targets, weights


def peak_reset():
    """Resets the peak resident set to the current one; returns the current one in KiB."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    return memory_kib("VmRSS")


def memory_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field)


def worker(job, nodes, edges_per_node, keys):
    """Builds the graph the job needs, then times the job; prints one JSON line."""
    sources, targets, weights = make_edges(nodes, edges_per_node)
    names = [f"n{i}" for i in range(nodes)] if keys == "str" else list(range(nodes))
    graph = None
    if job in ("quarn.run networkx", "networkx loop", "networkx conversion"):
        import networkx as nx

        graph = nx.DiGraph()
        graph.add_nodes_from(names)
        graph.add_edges_from(
            (names[s], names[t], {"dist": w})
            for s, t, w in zip(sources.tolist(), targets.tolist(), weights.tolist()))
    elif job in ("quarn.run igraph", "igraph loop"):
        import igraph as ig

        graph = ig.Graph(n=nodes, edges=list(zip(sources.tolist(), targets.tolist())),
                         directed=True, edge_attrs={"dist": weights.tolist()})
    elif job == "quarn.run pandas":
        import pandas as pd

        graph = pd.DataFrame({"source": sources, "target": targets, "dist": weights})
    if job.startswith("quarn") or job == "networkx conversion":
        import quarn

        quarn.plugins()  # loads the plug-ins before the clock starts
    baseline = peak_reset()
    start = time.perf_counter()
    cpu_start = time.process_time()
    phases = None
    late = None  # makes the values once the clock has stopped
    if job == "networkx conversion":
        # Node weights that no node has are an error found once the graph is converted, before
        # the plug-in runs: the conversion's time and memory (and a list of one None per node).
        try:
            quarn.run("Vessom", graph, node_weight="no such attribute")
        except ValueError:
            pass
        phases = quarn._quarn.last_run_seconds()
        values = None
    elif job == "quarn.run networkx":
        result = quarn.run("Vessom", graph)
        values = [result[name] for name in names]
        phases = quarn._quarn.last_run_seconds()
    elif job == "quarn.run igraph":
        values = quarn.run("Vessom", graph)
        phases = quarn._quarn.last_run_seconds()
    elif job == "quarn.run_arrays":
        values = quarn.run_arrays("Vessom", sources, targets, weights, n=nodes)
        phases = quarn._quarn.last_run_seconds()
    elif job == "quarn.run pandas":
        result = quarn.run("Vessom", graph)

        def late():
            # A DataFrame's NaN is a missing value, which weighs 0: its values are those of
            # run_arrays with NaN read as 0. Nodes without edges are not in the frame.
            import numpy as np

            got = np.array([result.get(v, 0.0) for v in range(nodes)])
            expected = quarn.run_arrays("Vessom", sources, targets, np.nan_to_num(weights, nan=0.0),
                                        n=nodes)
            if not np.allclose(got, expected, rtol=1e-12, atol=1e-12):
                sys.exit("quarn.run pandas: the values are not those of run_arrays")
            return None
        phases = quarn._quarn.last_run_seconds()
    elif job == "networkx loop":
        import networkx as nx

        value = {}
        succ = graph.succ
        for node in reversed(list(nx.topological_sort(graph))):
            best = 0.0
            for target, data in succ[node].items():
                total = data.get("dist", 0.0) + value[target]
                if total > best:
                    best = total
            value[node] = best
        values = [value[name] for name in names]
    elif job == "igraph loop":
        order = graph.topological_sorting(mode="out")
        out_edges = graph.get_inclist(mode="out")
        dist = graph.es["dist"]
        edge_targets = [t for _, t in graph.get_edgelist()]
        value = [0.0] * graph.vcount()
        for v in reversed(order):
            best = 0.0
            for e in out_edges[v]:
                total = dist[e] + value[edge_targets[e]]
                if total > best:
                    best = total
            value[v] = best
        values = value
    seconds = time.perf_counter() - start
    cpu_seconds = time.process_time() - cpu_start
    peak = memory_kib("VmHWM") - baseline
    if late:
        values = late()
    print(json.dumps({"seconds": seconds, "cpu_seconds": cpu_seconds, "peak_kib": peak, "phases": phases,
                      "sum": None if values is None else math.fsum(float(v) for v in values),
                      "edges": int(len(sources))}))


def run_worker(args, job):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.abspath(args.pythonpath)
    env.pop("QUARN_PLUGIN_PATH", None)
    command = [sys.executable, os.path.abspath(__file__), "--worker", job, "--nodes",
               str(args.nodes), "--edges-per-node", str(args.edges_per_node), "--keys", args.keys]
    out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
    return json.loads(out.splitlines()[-1])


def run_limit(args, workdir):
    """The reference limit on the same edges: (build + compute seconds, peak KiB, value sum)."""
    sources, targets, weights = make_edges(args.nodes, args.edges_per_node)
    path = os.path.join(workdir, "dag.csv")
    with open(path, "w") as f:
        f.write("source,target,dist\n")
        f.writelines(f"{s},{t},{w!r}\n" for s, t, w in
                     zip(sources.tolist(), targets.tolist(), weights.tolist()))
    done = subprocess.run([args.limit, "--out=check", path], check=True, capture_output=True,
                          text=True)
    timing = dict(re.findall(r"(\w+)=(\S+)", done.stderr))
    checksum = dict(re.findall(r"(\w+)=(\S+)", done.stdout))
    return float(timing["build_s"]) + float(timing["compute_s"]), float(checksum["sum"])


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pythonpath", default="build/release/python",
                        help="the folder that holds the package quarn")
    parser.add_argument("--nodes", type=int, default=1000000)
    parser.add_argument("--edges-per-node", type=int, default=4)
    parser.add_argument("--keys", choices=["str", "int"], default="str",
                        help="networkx node keys: 'n123' strings or the integers")
    parser.add_argument("--repetitions", type=int, default=1)
    parser.add_argument("--limit", help="the reference limit's `limit` program")
    parser.add_argument("--worker", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        worker(args.worker, args.nodes, args.edges_per_node, args.keys)
        return

    jobs = ["quarn.run networkx", "quarn.run igraph", "quarn.run_arrays", "quarn.run pandas",
            "networkx loop", "igraph loop", "networkx conversion"]
    results = {job: [] for job in jobs}
    for _ in range(args.repetitions):
        for job in jobs:  # alternated, so that drift hits every job alike
            results[job].append(run_worker(args, job))
            print(f"  {job}: {results[job][-1]['seconds']:.2f} s", file=sys.stderr)
    limit = None
    if args.limit:
        with tempfile.TemporaryDirectory() as workdir:
            limit = run_limit(args, workdir)

    reference = results["networkx loop"][0]["sum"]
    for job in jobs:
        got = results[job][0]["sum"]
        if got is not None and not math.isclose(got, reference, rel_tol=1e-9):
            sys.exit(f"{job}: the values sum to {got!r}, networkx's loop to {reference!r}")
    if limit and not math.isclose(limit[1], reference, rel_tol=1e-9):
        sys.exit(f"limit: the values sum to {limit[1]!r}, networkx's loop to {reference!r}")

    edges = results[jobs[0]][0]["edges"]
    print(f"random DAG: {args.nodes} nodes, {edges} edges, {args.keys} keys, "
          f"median of {args.repetitions}")
    seconds = {job: median([r["seconds"] for r in results[job]]) for job in jobs}
    ours = seconds["quarn.run networkx"]
    cpu = {job: median([r["cpu_seconds"] for r in results[job]]) for job in jobs}
    print(f"{'job':<22}{'seconds':>9}{'x quarn.run':>13}{'CPU s':>9}{'x quarn.run':>13}"
          f"{'peak MiB':>10}"
          f"{'convert':>9}{'check':>8}{'run':>8}{'model':>8}{'result':>8}")
    for job in jobs:
        runs = results[job]
        peak = median([r["peak_kib"] for r in runs]) / 1024
        line = (f"{job:<22}{seconds[job]:>9.3f}{seconds[job] / ours:>13.2f}{cpu[job]:>9.3f}"
                f"{cpu[job] / cpu['quarn.run networkx']:>13.2f}{peak:>10.0f}")
        if runs[0]["phases"]:
            phases = {k: median([r["phases"][k] for r in runs]) for k in runs[0]["phases"]}
            line += "".join(f"{phases[k]:>{w}.3f}" for k, w in
                            [("convert", 9), ("check", 8), ("run", 8), ("model", 8),
                             ("result", 8)])
        print(line)
    def phases_of(job):
        return {k: median([r["phases"][k] for r in results[job]])
                for k in ("convert", "check", "run", "result")}

    phases = phases_of("quarn.run networkx")
    # The arrays' edges come in another order than networkx's, grouped by source, which
    # changes how run() meets the memory: run_arrays is set against its own check + run.
    arrays_phases = phases_of("quarn.run_arrays")
    arrays = seconds["quarn.run_arrays"]
    print()
    print(f"networkx loop / quarn.run networkx: {seconds['networkx loop'] / ours:.1f}x "
          f"(goal at least 10x)")
    print(f"igraph loop / quarn.run igraph:     "
          f"{seconds['igraph loop'] / seconds['quarn.run igraph']:.1f}x (goal at least 5x)")
    print(f"quarn.run pandas / run_arrays:      "
          f"{seconds['quarn.run pandas'] / seconds['quarn.run_arrays']:.2f} (goal at most 1.5)")
    conversion = median([r["peak_kib"] for r in results["networkx conversion"]]) * 1024 / edges
    print(f"networkx conversion's peak:         {conversion:.1f} B/edge (goal at most 40)")
    print(f"conversion / (check + run):         "
          f"{phases['convert'] / (phases['check'] + phases['run']):.2f} (goal at most 1)")
    print(f"run_arrays / its check + run:       "
          f"{arrays / (arrays_phases['check'] + arrays_phases['run']):.2f} (goal at most 1.5)")
    if limit:
        print(f"run_arrays / limit build+compute:   {arrays / limit[0]:.2f} "
              f"(limit {limit[0]:.3f} s)")


if __name__ == "__main__":
    main()
