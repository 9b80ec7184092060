#!/usr/bin/python3
"""Reading DOT against the length of its tokens: the time per byte should stay flat.

cgraph's scanner goes over a token again from its start each time it reads more of the file,
so before the reader bounded tokens and squeezed comments, a token cost the square of its length
(a 4 MB quoted id took 7.8 s). Three sweeps, each run of quarn-run timed as the median of
--repeat runs, its output to /dev/null:

- quoted ids: --count nodes in a chain, each id a quoted string of L bytes, L up to the
  bound of 16 KB: the file grows as L, and so should the time;
- comments: one /* */ comment of L bytes before a small graph (comments have no bound);
- refused: one quoted id of L bytes past the bound, which is refused at its first 16 KB,
  so its time should not grow at all.

    /usr/bin/python3 bench/dot_tokens.py --quarn-run build/release/bin/quarn-run
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time


def timed(quarn_run, path, repeat, expect_ok):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        done = subprocess.run([quarn_run, "--quiet", "Vessom", path], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if (done.returncode == 0) != expect_ok:
            raise SystemExit(f"{path}: exit {done.returncode}: {done.stderr.decode()}")
    return statistics.median(times)


def sweep(title, quarn_run, folder, lengths, make, repeat, expect_ok):
    print(f"\n{title}")
    print(f"{'token bytes':>12} {'file MB':>9} {'seconds':>9} {'s per MB':>9} {'vs first':>9}")
    first = None
    for length in lengths:
        path = os.path.join(folder, f"tokens-{length}.dot")
        with open(path, "w") as out:
            make(out, length)
        size = os.path.getsize(path) / 2**20
        seconds = timed(quarn_run, path, repeat, expect_ok)
        per = seconds / size
        first = first or per
        print(f"{length:>12} {size:>9.1f} {seconds:>9.3f} {per:>9.4f} {per / first:>9.2f}")
        os.unlink(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quarn-run", required=True)
    parser.add_argument("--count", type=int, default=2000, help="ids in the first sweep")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    def quoted_ids(out, length):
        out.write("digraph {\n")
        ids = [f'"{i:08d}{"x" * (length - 10)}"' for i in range(args.count)]
        for a, b in zip(ids, ids[1:]):
            out.write(f"{a} -> {b}\n")
        out.write("}\n")

    def comment(out, length):
        out.write("digraph {\n/*" + "c" * length + "*/\na -> b\n}\n")

    def refused(out, length):
        out.write('digraph {\n"' + "x" * length + '" -> b\n}\n')

    with tempfile.TemporaryDirectory() as folder:
        sweep(f"{args.count} quoted ids of L bytes each (quotes included)", args.quarn_run,
              folder, [1024, 2048, 4096, 8192, 16384], quoted_ids, args.repeat, True)
        sweep("one comment of L bytes", args.quarn_run, folder,
              [2**20, 4 * 2**20, 16 * 2**20, 64 * 2**20], comment, args.repeat, True)
        sweep("one quoted id of L bytes, past the bound (refused)", args.quarn_run, folder,
              [2**20, 4 * 2**20, 16 * 2**20, 64 * 2**20], refused, args.repeat, False)


if __name__ == "__main__":
    main()
