#!/usr/bin/python3
"""Checks quarn-run's values on a large edge list, the graph held in NumPy arrays only.

INPUT is the edge list quarn-run read: a CSV with a header row and three columns, source,
target and weight (as gen_dag of the reference writes it: integer node ids, weights as
Python writes floats, "nan" for a missing one). OUTPUT is quarn-run's CSV (header
node,value, one row per node that an edge names, in any order). Every node's value is the
largest total weight of a path starting at it; a NaN edge takes part in no path and the
empty path counts 0, so no value is below 0.

Checked:
  - OUTPUT names every node that an edge of INPUT names, each once, and no other node unless
    its value is 0 (a node without edges); every value is a number >= 0.
  - With --limit, every node's value against the reference limit's text output on the same
    file (`limit --out=text INPUT > LIMIT`: node,value for every id 0..N-1, sorted), both
    streamed, with a relative tolerance of 1e-9. Ids the output leaves out must be 0 there.
  - --sample K nodes (default 200, fixed --seed): each value recomputed here by a DP on the
    node's reachable subgraph. A node whose reachable set has more than --max-reach nodes is
    skipped, and one of its successors (drawn at random) is tried instead, so the sample
    leans towards nodes whose sets are near the cap; the number skipped is printed.

Memory: the input is read twice in blocks, never whole; the graph is kept in compressed rows
(12 bytes per edge, 4 per node: 8 from 2^32 edges on) beside each node's value and a byte of
marks, 13 bytes per node. Reading is spread over --jobs processes.

Exit status: 0 everything agrees; 1 a value or a node disagrees; 2 a usage error or an
input that cannot be read (a malformed line, a cycle).

    bench/check_values.py /work/big/r500m.csv out.csv --limit /work/big/r500m.limit.txt --jobs 4
"""

import argparse
import collections
import concurrent.futures
import io
import os
import resource
import sys
import time
import warnings

import numpy as np

TOLERANCE = 1e-9
BLOCK_BYTES = 1 << 23  # ~250,000 edge lines: small next to the graph, large to numpy
MAX_ID = 2**32 - 2  # the all-ones id marks an invalid node in the host

# Ids are read as int64 and checked: loadtxt wraps a negative or too large uint32 silently.
EDGE = np.dtype([("s", "<i8"), ("t", "<i8"), ("w", "<f8")])
VALUE = np.dtype([("n", "<i8"), ("v", "<f8")])


class InputError(Exception):
    pass


def read_header(path, expected_columns):
    try:
        with open(path, "rb") as f:
            line = f.readline()
    except OSError as e:
        raise InputError(f"{path}: cannot read: {e.strerror}")
    fields = line.rstrip(b"\r\n").split(b",")
    if not line.endswith(b"\n") or len(fields) != len(expected_columns):
        raise InputError(f"{path}:1: expected a header row of {len(expected_columns)} columns "
                         f"({','.join(expected_columns)})")
    try:
        float(fields[0])
        raise InputError(f"{path}:1: expected a header row, found the numbers of a row")
    except ValueError:
        pass
    return len(line)


def blocks(path, start):
    """(number of the block's first line, bytes of whole lines) from byte start to the end."""
    with open(path, "rb") as f:
        f.seek(start)
        line = 2
        rest = b""
        while True:
            data = f.read(BLOCK_BYTES)
            if not data:
                if rest:
                    yield line, rest
                return
            data = rest + data
            cut = data.rfind(b"\n") + 1
            rest = data[cut:]
            if cut:
                yield line, data[:cut]
                line += data.count(b"\n", 0, cut)


def explain(path, first_line, data, dtype):
    """The first line of data that does not read as a row of dtype, as path:line: cause."""
    columns = len(dtype.names)
    for number, raw in enumerate(data.split(b"\n"), first_line):
        text = raw.rstrip(b"\r").decode("ascii", "replace")
        if not text.strip():
            continue
        fields = text.split(",")
        if len(fields) != columns:
            return f"{path}:{number}: {len(fields)} fields, expected {columns}"
        for name, field in zip(dtype.names, fields):
            if dtype[name].kind == "i":
                if not field.strip().isdigit() or int(field) > MAX_ID:
                    return f"{path}:{number}: node id {field!r} is not an integer in 0..{MAX_ID}"
            else:
                try:
                    float(field)
                except ValueError:
                    return f"{path}:{number}: {field!r} is not a number"
    return f"{path}:{first_line}: a line in this block cannot be read"


def parse(path, first_line, data, dtype):
    """The rows of data; ids as uint32, every one checked."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error", DeprecationWarning)  # loadtxt reads "1.0" as an id 1
            rows = np.loadtxt(io.StringIO(data.decode("ascii")), delimiter=",", dtype=dtype,
                              comments=None, ndmin=1)
    except (ValueError, UnicodeDecodeError, DeprecationWarning):
        raise InputError(explain(path, first_line, data, dtype))
    ids = [name for name in dtype.names if dtype[name].kind == "i"]
    if rows.size and any(rows[i].min() < 0 or rows[i].max() > MAX_ID for i in ids):
        raise InputError(explain(path, first_line, data, dtype))
    narrow = np.dtype([(n, "<u4" if n in ids else dtype[n]) for n in dtype.names])
    return rows.astype(narrow)


def edges_with_counts(path, first_line, data):
    """The block's edges with each source's count (sorted unique sources)."""
    e = parse(path, first_line, data, EDGE)
    sources, counts = np.unique(e["s"], return_counts=True)
    return e["s"], e["t"], int(np.isnan(e["w"]).sum()), sources, counts


def edges_by_source(path, first_line, data):
    """The block's edges sorted by source (stable), each with its rank among its source's."""
    e = parse(path, first_line, data, EDGE)
    order = np.argsort(e["s"], kind="stable")
    s, t, w = e["s"][order], e["t"][order], e["w"][order]
    sources, starts, counts = np.unique(s, return_index=True, return_counts=True)
    rank = np.arange(s.size, dtype=np.int64) - np.repeat(starts, counts)
    return s, t, w, rank, sources, counts


def rows_of(path, dtype, work, jobs):
    """work(path, line, block) for each block of path after its header, in order."""
    start = read_header(path, ["source", "target", "dist"] if dtype is EDGE else ["node", "value"])
    if jobs <= 1:
        for line, data in blocks(path, start):
            yield work(path, line, data)
        return
    with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
        pending = collections.deque()
        for line, data in blocks(path, start):
            pending.append(pool.submit(work, path, line, data))
            if len(pending) >= 2 * jobs:  # bounded: never the whole file in flight
                yield pending.popleft().result()
        while pending:
            yield pending.popleft().result()


def parse_values(path, first_line, data):
    return parse(path, first_line, data, VALUE)


def values_of(path, jobs):
    return rows_of(path, VALUE, parse_values, jobs)


def grown(array, size):
    if size <= array.size:
        return array
    bigger = np.zeros(max(size, array.size + array.size // 2), dtype=array.dtype)
    bigger[: array.size] = array
    return bigger


def agree(expected, got):
    """Elementwise: equal, or within the relative tolerance of the larger magnitude."""
    with np.errstate(invalid="ignore"):
        return (expected == got) | (np.abs(expected - got)
                                    <= TOLERANCE * np.maximum(np.abs(expected), np.abs(got)))


class Report:
    def __init__(self):
        self.failed = False
        self.started = time.monotonic()

    def line(self, text):
        print(text, flush=True)

    def fail(self, text):
        self.failed = True
        print("FAIL: " + text, flush=True)

    def elapsed(self):
        return f"{time.monotonic() - self.started:.1f} s"


def show(pairs, limit=10):
    return "; ".join(f"node {n}: expected {x!r}, got {y!r}" for n, x, y in pairs[:limit])


def read_input_degrees(path, jobs):
    """Where each node's edges start (at index id + 1) and whether an edge names it (per node);
    the number of edges and of NaN weights."""
    degree = np.zeros(1 << 20, dtype=np.int64)
    named = np.zeros(1 << 20, dtype=np.uint8)
    edges = nans = 0
    top = -1
    for s, t, block_nans, sources, counts in rows_of(path, EDGE, edges_with_counts, jobs):
        if s.size == 0:
            continue
        top = max(top, int(s.max()), int(t.max()))
        degree = grown(degree, top + 3)
        named = grown(named, top + 1)
        degree[sources.astype(np.int64) + 2] += counts
        named[s] = 1
        named[t] = 1
        edges += s.size
        nans += block_nans
    degree = degree[: top + 3]
    np.cumsum(degree, out=degree)  # in place: slots[v + 1] is where v's edges start
    slots = degree.astype(np.uint32 if edges < 2**32 else np.uint64)
    return slots, named[: top + 1], edges, nans


def read_output(path, named, jobs, report):
    """The output's values by node id (NaN where absent); marks named[id] |= 2 for each."""
    n = named.size
    value = np.full(n, np.nan)
    extra = []  # ids no edge names: allowed only as 0
    rows = duplicates = negative = 0
    bad = []
    for r in values_of(path, jobs):
        ids, v = r["n"].astype(np.int64), r["v"]
        rows += ids.size
        inside = ids < n
        if not inside.all():
            extra.append(r[~inside])
            ids, v = ids[inside], v[inside]
        seen = (named[ids] & 2) != 0
        duplicates += int(seen.sum()) + (ids.size - np.unique(ids).size)
        named[ids] |= 2
        value[ids] = v
        wrong = ~(v >= 0)  # NaN or below 0
        negative += int(wrong.sum())
        if len(bad) < 10:
            bad.extend((n, "a number >= 0", x) for n, x in zip(ids[wrong][:10].tolist(),
                                                               v[wrong][:10].tolist()))
    unnamed = np.flatnonzero(named == 2)
    extra = np.concatenate(extra) if extra else np.zeros(0, dtype=VALUE)
    missing = np.flatnonzero(named == 1)
    report.line(f"output {path}: {rows} rows")
    if duplicates:
        report.fail(f"{duplicates} rows repeat a node already given")
    if negative:
        report.fail(f"{negative} values are NaN or below 0: " + show(bad))
    if missing.size:
        report.fail(f"{missing.size} nodes named by edges have no value, e.g. "
                    + ", ".join(map(str, missing[:10].tolist())))
    without_edges = unnamed.size + extra.size
    if without_edges:
        nonzero = int((value[unnamed] != 0).sum()) + int((extra["v"] != 0).sum())
        note = f"{without_edges} nodes without edges"
        if nonzero:
            report.fail(f"{note}, {nonzero} of them not 0")
        else:
            report.line(f"       {note}, all 0")
    if not (duplicates or negative or missing.size):
        report.line("       every node named by an edge once, every value >= 0")
    return value


def compare_limit(path, value, named, jobs, report):
    """Streams the limit's node,value rows (ids 0..N-1 in order) against value."""
    n = value.size
    expected_id = 0
    compared = differ = zero_elsewhere = 0
    bad = []
    largest = 0.0
    for r in values_of(path, jobs):
        ids, x = r["n"].astype(np.int64), r["v"]
        if ids.size == 0:
            continue
        if ids[0] != expected_id or (ids.size > 1 and np.any(np.diff(ids) != 1)):
            raise InputError(f"{path}: expected the ids 0..N-1 in order, as limit --out=text "
                             f"writes them (a break after id {expected_id - 1})")
        expected_id = int(ids[-1]) + 1
        inside = ids < n
        beyond = x[~inside]
        if beyond.size and np.any(beyond != 0):
            report.fail(f"{path}: {int((beyond != 0).sum())} ids beyond the input's are not 0")
        ids, x = ids[inside], x[inside]
        has = (named[ids] & 2) != 0
        absent = x[~has]
        if absent.size and np.any(absent != 0):
            where = ids[~has][absent != 0]
            report.fail(f"{where.size} nodes without a value in the output are not 0 in the "
                        "limit's, e.g. " + ", ".join(map(str, where[:10].tolist())))
        zero_elsewhere += int((~has).sum()) + int((~inside).sum())
        ids, x = ids[has], x[has]
        y = value[ids]
        ok = agree(x, y)
        compared += ids.size
        if not ok.all():
            differ += int((~ok).sum())
            if len(bad) < 10:
                bad.extend(zip(ids[~ok][:10].tolist(), x[~ok][:10].tolist(), y[~ok][:10].tolist()))
        finite = np.isfinite(x) & np.isfinite(y) & ok
        if finite.any():
            scale = np.maximum(np.abs(x[finite]), np.abs(y[finite]))
            with np.errstate(invalid="ignore", divide="ignore"):
                rel = np.where(scale > 0, np.abs(x[finite] - y[finite]) / scale, 0.0)
            largest = max(largest, float(rel.max()))
    if expected_id < n:
        report.fail(f"{path}: ends at id {expected_id - 1}; the input names ids up to {n - 1}")
    report.line(f"limit  {path}: {expected_id} values; {compared} compared with a relative "
                f"tolerance of {TOLERANCE:g}, {differ} differ (largest agreeing relative "
                f"difference {largest:.3g}); {zero_elsewhere} without a value in the output, "
                f"0 in the limit's")
    if differ:
        report.fail(f"{differ} values differ from the limit's: " + show(bad))


def build_rows(path, offsets, edges, jobs):
    """Compressed rows: offsets (node v's edges at offsets[v]..offsets[v+1]), targets, weights.
    Fills offsets (from read_input_degrees) in place."""
    index = offsets.dtype.type
    targets = np.empty(edges, dtype=np.uint32)
    weights = np.empty(edges, dtype=np.float64)
    for s, t, w, rank, sources, counts in rows_of(path, EDGE, edges_by_source, jobs):
        slot = offsets[s.astype(np.int64) + 1].astype(np.int64) + rank
        targets[slot] = t
        weights[slot] = w
        offsets[sources.astype(np.int64) + 1] += counts.astype(index)  # v's next slot
    return offsets[:-1], targets, weights  # now offsets[v] is where v's edges start


def edge_slots(offsets, nodes):
    """The slots of all out-edges of nodes, node by node."""
    starts = offsets[nodes].astype(np.int64)
    lengths = offsets[nodes + 1].astype(np.int64) - starts
    total = int(lengths.sum())
    if total == 0:
        return np.zeros(0, dtype=np.int64), lengths
    shift = np.repeat(starts - (np.cumsum(lengths) - lengths), lengths)
    return shift + np.arange(total, dtype=np.int64), lengths


def reachable(node, offsets, targets, cap, mark):
    """The sorted nodes reachable from node (itself included), or None beyond cap."""
    found = [np.array([node], dtype=np.int64)]
    mark[node] = True
    frontier = found[0]
    total = 1
    while frontier.size and total <= cap:
        slots, _ = edge_slots(offsets, frontier)
        step = np.unique(targets[slots]).astype(np.int64)
        step = step[~mark[step]]
        mark[step] = True
        found.append(step)
        total += step.size
        frontier = step
    nodes = np.concatenate(found)
    mark[nodes] = False
    return None if total > cap else np.sort(nodes)


def heaviest_from(node, nodes, offsets, targets, weights):
    """The value of node, by the DP on the subgraph of nodes (closed under successors)."""
    slots, lengths = edge_slots(offsets, nodes)
    source = np.repeat(np.arange(nodes.size), lengths)
    target = np.searchsorted(nodes, targets[slots].astype(np.int64))
    weight = weights[slots]
    first = np.concatenate(([0], np.cumsum(lengths)))  # local rows
    into = np.argsort(target, kind="stable")  # edges grouped by target, for the predecessors
    into_first = np.concatenate(([0], np.cumsum(np.bincount(target, minlength=nodes.size))))
    waiting = lengths.copy()
    value = np.zeros(nodes.size)
    ready = np.flatnonzero(waiting == 0)
    settled = 0
    while ready.size:
        settled += ready.size
        busy = ready[lengths[ready] > 0]
        if busy.size:
            own, _ = edge_slots(first, busy)
            path = weight[own] + value[target[own]]
            path[np.isnan(path)] = -np.inf  # a NaN edge takes part in no path
            groups = np.concatenate(([0], np.cumsum(lengths[busy])[:-1]))
            value[busy] = np.maximum(0.0, np.maximum.reduceat(path, groups))
        back, _ = edge_slots(into_first, ready)
        preds = source[into[back]]
        done = np.bincount(preds, minlength=nodes.size)
        waiting -= done
        touched = np.unique(preds)
        ready = touched[waiting[touched] == 0]
    if settled != nodes.size:
        raise InputError(f"the nodes reachable from {node} hold a cycle")
    return value[np.searchsorted(nodes, node)], slots.size


def check_sample(path, offsets, targets, weights, value, named, args, report):
    n = value.size
    rng = np.random.default_rng(args.seed)
    mark = np.zeros(n, dtype=bool)
    chosen = set()
    skipped = descended = draws = 0
    sizes = []
    results = []
    while len(chosen) < args.sample and draws < 100 * args.sample + 1000:
        draws += 1
        node = int(rng.integers(n))
        if not named[node] & 1 or node in chosen:
            continue
        nodes = reachable(node, offsets, targets, args.max_reach, mark)
        while nodes is None:  # too many: a successor reaches fewer
            skipped += 1
            first, last = int(offsets[node]), int(offsets[node + 1])
            node = int(targets[first + int(rng.integers(last - first))])
            nodes = reachable(node, offsets, targets, args.max_reach, mark)
            descended += nodes is not None
        if node in chosen:
            continue
        chosen.add(node)
        dp, edges = heaviest_from(node, nodes, offsets, targets, weights)
        sizes.append((nodes.size, edges))
        results.append((node, dp, float(value[node])))
    if not results:
        report.fail("no node could be sampled")
        return
    ids = np.array([r[0] for r in results])
    dp = np.array([r[1] for r in results])
    got = np.array([r[2] for r in results])
    ok = agree(dp, got)
    node_sizes = np.array([s[0] for s in sizes])
    edge_sizes = np.array([s[1] for s in sizes])
    report.line(f"sample: {len(results)} nodes (seed {args.seed}), each value recomputed on its "
                f"reachable subgraph of at most {args.max_reach} nodes: {skipped} nodes skipped "
                f"as too large, {descended} of the sample reached from them through a successor; "
                f"subgraphs of {node_sizes.min()}..{node_sizes.max()} nodes (median "
                f"{int(np.median(node_sizes))}) and up to {edge_sizes.max()} edges; "
                f"{int((dp > 0).sum())} values above 0, the largest {dp.max():.17g}; "
                f"{int((~ok).sum())} differ")
    if len(results) < args.sample:
        report.fail(f"only {len(results)} of {args.sample} nodes found within {draws} draws")
    if not ok.all():
        report.fail("values differ from the DP on the reachable subgraph: "
                    + show(list(zip(ids[~ok].tolist(), dp[~ok].tolist(), got[~ok].tolist()))))


def main():
    ap = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="\n\n".join(__doc__.split("\n\n")[1:]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("input", help="the edge list quarn-run read (source,target,dist)")
    ap.add_argument("output", help="quarn-run's node,value CSV")
    ap.add_argument("--limit", metavar="FILE", help="the reference limit's --out=text output")
    ap.add_argument("--sample", type=int, default=200, metavar="K",
                    help="nodes to recompute on their reachable subgraph (default 200; 0: none)")
    ap.add_argument("--seed", type=int, default=1, help="of the sample (default 1)")
    ap.add_argument("--max-reach", type=int, default=100000, metavar="NODES",
                    help="largest reachable set recomputed (default 100000)")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                    help="processes that read the files (default min(4, cores))")
    args = ap.parse_args()
    if args.sample < 0 or args.max_reach < 1 or args.jobs < 1:
        ap.error("--sample must be >= 0, --max-reach and --jobs >= 1")

    report = Report()
    try:
        # the headers first: a wrong path should not wait for a pass over a big input
        read_header(args.output, ["node", "value"])
        if args.limit:
            read_header(args.limit, ["node", "value"])
        slots, named, edges, nans = read_input_degrees(args.input, args.jobs)
        report.line(f"input  {args.input}: {edges} edges ({nans} weigh NaN), node ids up to "
                    f"{named.size - 1}, {int(named.sum())} named by edges  [{report.elapsed()}]")
        value = read_output(args.output, named, args.jobs, report)
        report.line(f"       [{report.elapsed()}]")
        if args.limit:
            compare_limit(args.limit, value, named, args.jobs, report)
            report.line(f"       [{report.elapsed()}]")
        if args.sample:
            offsets, targets, weights = build_rows(args.input, slots, edges, args.jobs)
            del slots
            report.line(f"graph  in compressed rows  [{report.elapsed()}]")
            check_sample(args.input, offsets, targets, weights, value, named, args, report)
    except InputError as e:
        print(f"check_values: {e}", file=sys.stderr)
        return 2
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    report.line(f"peak RSS {peak / 2**20:.0f} MiB ({peak / max(edges, 1):.1f} B/edge) in this "
                f"process, {report.elapsed()}")
    report.line("FAILED" if report.failed else "all agree")
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
