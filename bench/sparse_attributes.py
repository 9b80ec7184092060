#!/usr/bin/python3
"""Peak memory of reading files with many sparse attributes: it should grow as the file.

Each file is a chain of --nodes nodes in which every node carries an attribute of its own
(named after it, numeric for even nodes and text for odd ones) and every edge one of its own
too, so that the number of distinct attribute names grows with the graph while each name has
a single carrier. One such file per format (GML, GEXF, GraphML, DOT) and size; each is read
by `quarn-run Vessom FILE -o OUT.graphml`, which writes every attribute back, and the table
gives the file's size, the run's peak resident set (median of --repeat), its ratio to the
file's size, wall and CPU seconds.

    /usr/bin/python3 bench/sparse_attributes.py --quarn-run build/release/bin/quarn-run \
        [--nodes 1000 10000 100000] [--formats gml dot] [--baseline OTHER/quarn-run]
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time


def value(i):
    """Node i's value: a number for even i, a text for odd ones."""
    return str(i) if i % 2 == 0 else "t%d" % i


def write_gml(out, n):
    out.write("graph [\n  directed 1\n")
    for i in range(n):
        v = value(i)
        out.write('  node [ id %d a%d %s ]\n' % (i, i, v if i % 2 == 0 else '"%s"' % v))
    for i in range(n - 1):
        out.write('  edge [ source %d target %d e%d %d ]\n' % (i, i + 1, i, i))
    out.write("]\n")


def write_gexf(out, n):
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
              '<gexf xmlns="http://gexf.net/1.3" version="1.3">\n'
              '<graph defaultedgetype="directed">\n<attributes class="node">\n')
    for i in range(n):
        out.write('<attribute id="a%d" title="a%d" type="%s"/>\n'
                  % (i, i, "double" if i % 2 == 0 else "string"))
    out.write('</attributes>\n<attributes class="edge">\n')
    for i in range(n - 1):
        out.write('<attribute id="e%d" title="e%d" type="double"/>\n' % (i, i))
    out.write('</attributes>\n<nodes>\n')
    for i in range(n):
        out.write('<node id="%d"><attvalues><attvalue for="a%d" value="%s"/></attvalues></node>\n'
                  % (i, i, value(i)))
    out.write('</nodes>\n<edges>\n')
    for i in range(n - 1):
        out.write('<edge source="%d" target="%d"><attvalues><attvalue for="e%d" value="%d"/>'
                  '</attvalues></edge>\n' % (i, i + 1, i, i))
    out.write('</edges>\n</graph>\n</gexf>\n')


def write_graphml(out, n):
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
              '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">\n')
    for i in range(n):
        out.write('<key id="a%d" for="node" attr.name="a%d" attr.type="%s"/>\n'
                  % (i, i, "double" if i % 2 == 0 else "string"))
    for i in range(n - 1):
        out.write('<key id="e%d" for="edge" attr.name="e%d" attr.type="double"/>\n' % (i, i))
    out.write('<graph edgedefault="directed">\n')
    for i in range(n):
        out.write('<node id="n%d"><data key="a%d">%s</data></node>\n' % (i, i, value(i)))
    for i in range(n - 1):
        out.write('<edge source="n%d" target="n%d"><data key="e%d">%d</data></edge>\n'
                  % (i, i + 1, i, i))
    out.write('</graph>\n</graphml>\n')


def write_dot(out, n):
    out.write("digraph g {\n")
    for i in range(n):
        out.write('  n%d [a%d="%s"];\n' % (i, i, value(i)))
    for i in range(n - 1):
        out.write('  n%d -> n%d [e%d=%d];\n' % (i, i + 1, i, i))
    out.write("}\n")


FORMATS = [("gml", write_gml), ("gexf", write_gexf), ("graphml", write_graphml),
           ("dot", write_dot)]


def run(program, path, output):
    """Peak resident set (MB), wall and CPU seconds of one run (wait4 gives the child's own)."""
    start = time.perf_counter()
    process = subprocess.Popen([program, "--quiet", "--default-dist", "1", "Vessom", path, "-o", output],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s %s failed: %s" % (program, path, stderr))
    return usage.ru_maxrss / 1024.0, wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quarn-run", required=True)
    parser.add_argument("--baseline", help="another build, run in turn with this one")
    parser.add_argument("--nodes", type=int, nargs="+", default=[1000, 10000, 100000])
    parser.add_argument("--formats", nargs="+", default=[name for name, _ in FORMATS])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    programs = [("this", args.quarn_run)] + ([("baseline", args.baseline)] if args.baseline else [])
    print("| format | nodes | file MB | build | peak MB | peak / file | wall s | CPU s |")
    print("|---|---:|---:|---|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, "out.graphml")
        for n in args.nodes:
            for name, write in FORMATS:
                if name not in args.formats:
                    continue
                path = os.path.join(folder, "sparse-%d.%s" % (n, name))
                with open(path, "w") as out:
                    write(out, n)
                size = os.path.getsize(path) / 2**20
                for label, program in programs:
                    runs = [run(program, path, output) for _ in range(args.repeat)]
                    peak = statistics.median(r[0] for r in runs)
                    wall = statistics.median(r[1] for r in runs)
                    cpu = statistics.median(r[2] for r in runs)
                    print("| %s | %d | %.2f | %s | %.0f | %.0f | %.2f | %.2f |"
                          % (name, n, size, label, peak, peak / size, wall, cpu), flush=True)
                os.unlink(path)


if __name__ == "__main__":
    main()
