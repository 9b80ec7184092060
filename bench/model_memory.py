#!/usr/bin/env python3
"""Peak memory of quarn-run for each model option, and its ratio to the default run.

    bench/model_memory.py --quarn-run build/release/bin/quarn-run FILE.csv [--repetitions 3]
        [--baseline OTHER/quarn-run]

Runs `quarn-run Vessom [options] FILE -o TEMP.csv` for the default, --reverse, --condense
and both, and prints the median peak resident set of each (MB) and its ratio to the
default; with --baseline the same for another build, run in turn with this one.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

OPTIONS = [[], ["--reverse"], ["--condense"], ["--reverse", "--condense"]]


def peak_mb(program, options, path, output):
    """The peak resident set of one run, in MB (wait4 gives the child's own)."""
    process = subprocess.Popen([program, "Vessom", *options, path, "-o", output, "--quiet"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s %s failed" % (program, " ".join(options)))
    return usage.ru_maxrss / 1024.0  # kilobytes on Linux


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--quarn-run", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    programs = [("this", args.quarn_run)] + ([("baseline", args.baseline)] if args.baseline else [])
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, "out.csv")
        peaks = {(name, i): [] for name, _ in programs for i in range(len(OPTIONS))}
        for _ in range(args.repetitions):
            for i, options in enumerate(OPTIONS):
                for name, program in programs:
                    peaks[(name, i)].append(peak_mb(program, options, args.file, output))
    print("| options | " + " | ".join("%s MB | x default" % name for name, _ in programs) + " |")
    print("|---|" + "---:|---:|" * len(programs))
    for i, options in enumerate(OPTIONS):
        cells = []
        for name, _ in programs:
            peak = statistics.median(peaks[(name, i)])
            cells.append("%.0f | %.2f" % (peak, peak / statistics.median(peaks[(name, 0)])))
        print("| %s | %s |" % (" ".join(options) or "default", " | ".join(cells)))


if __name__ == "__main__":
    main()
