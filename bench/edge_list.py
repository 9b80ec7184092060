#!/usr/bin/python3
"""Edge lists without a header against the same graph as CSV: quarn-run's whole job on each.

The CSV comes from gen_dag of ../shared/bench-reference (`gen_dag random N 4 SEED`); awk
writes the same edges as an edge list (`source target weight`, as networkx's
write_weighted_edgelist and igraph's NCOL writer do), as networkx's write_edgelist does
(`source target {'weight': w}`) and as SNAP does (tabs, '#' comments, no weight; set against
the CSV without its weights). The runs alternate, once each per repetition; each line is the
median of wall time, of CPU time (user plus system, every thread) and of peak RSS, with its
ratio to the CSV's. The values of each run are compared with the CSV's.

    make BUILD=/tmp/ref -C ../shared/bench-reference
    bench/edge_list.py --gen-dag /tmp/ref/gen_dag --quarn-run build/release/bin/quarn-run \\
        --edges 4000000
"""

import argparse
import os
import statistics
import subprocess


def timed(cmd, out):
    with open(out, "w") as sink:
        done = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", *cmd], stdout=sink,
                              stderr=subprocess.PIPE, text=True, check=True)
    wall, user, system, rss = done.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(system), int(rss)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--gen-dag", required=True)
    ap.add_argument("--quarn-run", required=True)
    ap.add_argument("--edges", type=int, default=4000000, help="about 4 per node")
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--workdir", default="/tmp/quarn-edge-list-bench")
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    prefix = os.path.join(args.workdir, "g")
    files = {name: prefix + ext for name, ext in [
        ("csv", ".csv"), ("csv, no weights", ".plain.csv"), ("edge list", ".el"),
        ("networkx data", ".edgelist"), ("SNAP, no weights", ".txt")]}
    if not os.path.exists(files["SNAP, no weights"]):
        subprocess.run([args.gen_dag, "random", str(args.edges // 4), "4", "42", prefix,
                        "--no-graphml"], check=True)
        awk = {"csv, no weights": "NR==1{print \"source,target\"} NR>1{print $1\",\"$2}",
               "edge list": "NR>1{print $1\" \"$2\" \"$3}",
               "networkx data": "NR>1{print $1\" \"$2\" {'weight': \"$3\"}\"}",
               "SNAP, no weights": "NR==1{print \"# FromNodeId\\tToNodeId\"} "
                                   "NR>1{print $1\"\\t\"$2}"}
        for name, program in awk.items():
            with open(files[name], "w") as out:
                subprocess.run(["awk", "-F,", program, files["csv"]], stdout=out, check=True)
    samples = {name: [] for name in files}
    for _ in range(args.repetitions):
        for name, path in files.items():
            samples[name].append(timed([args.quarn_run, "-q", "Vessom", path],
                                       os.path.join(args.workdir, "values " + name)))
    for base, names in [("csv", ["edge list", "networkx data"]),
                        ("csv, no weights", ["SNAP, no weights"])]:
        with open(os.path.join(args.workdir, "values " + base)) as f:
            expected = f.read()
        medians = {n: [statistics.median(s[i] for s in samples[n]) for i in range(3)]
                   for n in [base, *names]}
        wall0, cpu0, _ = medians[base]
        for name in [base, *names]:
            with open(os.path.join(args.workdir, "values " + name)) as f:
                same = "same values" if f.read() == expected else "VALUES DIFFER"
            wall, cpu, rss = medians[name]
            print(f"{name:18} wall {wall:6.2f} s ({wall / wall0:4.2f}x)  cpu {cpu:6.2f} s "
                  f"({cpu / cpu0:4.2f}x)  rss {rss / 1024:6.0f} MB  {same}")


if __name__ == "__main__":
    main()
