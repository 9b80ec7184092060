# Tests of big_dag, the generator of the largest run: its graph, its determinism, its failures.
#   /usr/bin/python3 -m pytest -q -p no:cacheprovider bench/test_big_dag.py  (after a release build;
#   BIG_DAG and QUARN_RUN name other builds)

import math
import os
import resource
import signal
import subprocess
from collections import Counter, defaultdict, deque

import pytest

BIG_DAG = os.path.abspath(os.environ.get("BIG_DAG", "build/release/bin/big_dag"))
QUARN_RUN = os.path.abspath(os.environ.get("QUARN_RUN", "build/release/bin/quarn-run"))


def generate(path, nodes, degree, seed, threads=None, **kwargs):
    cmd = [BIG_DAG, str(nodes), str(degree), str(seed), str(path)]
    if threads is not None:
        cmd[1:1] = ["--threads", str(threads)]
    return subprocess.run(cmd, capture_output=True, text=True, **kwargs)


def read_rows(path):
    with open(path) as f:
        lines = f.read().splitlines()
    assert lines[0] == "source,target,dist"
    return [(int(s), int(t), float(d)) for s, t, d in (line.split(",") for line in lines[1:])]


def is_acyclic(rows):
    out = defaultdict(list)
    indegree = Counter()
    nodes = set()
    for s, t, _ in rows:
        out[s].append(t)
        indegree[t] += 1
        nodes.update((s, t))
    ready = deque(n for n in nodes if indegree[n] == 0)
    seen = 0
    while ready:
        n = ready.popleft()
        seen += 1
        for t in out[n]:
            indegree[t] -= 1
            if indegree[t] == 0:
                ready.append(t)
    return seen == len(nodes)


@pytest.fixture(scope="module")
def graph(tmp_path_factory):
    # Several blocks of rows (a block is 2^16), the last one short, so the block order and the
    # hand-over between threads both show.
    path = tmp_path_factory.mktemp("big_dag") / "g.csv"
    result = generate(path, 50000, 4, 42, threads=3)
    assert result.returncode == 0, result.stderr
    return path


def test_the_graph_is_a_dag_of_the_asked_size(graph):
    rows = read_rows(graph)
    assert len(rows) == 200000
    assert all(0 <= s < 50000 and 0 <= t < 50000 and s != t for s, t, _ in rows)
    assert is_acyclic(rows)
    # The ids are not a topological order: a good share of the edges run from a higher id.
    assert sum(s > t for s, t, _ in rows) > len(rows) // 4
    weights = [d for _, _, d in rows if not math.isnan(d)]
    assert all(0 <= d < 10 for d in weights)
    nans = len(rows) - len(weights)
    parallel = len(rows) - len({(s, t) for s, t, _ in rows})
    # 0.1% of 200000 each; a random pair repeats by chance only about 200000^2 / 2.5 * 10^9 = 16
    # times.
    assert 100 < nans < 300
    assert 150 < parallel < 350


def test_quarn_run_takes_it_as_acyclic(graph, tmp_path):
    result = subprocess.run([QUARN_RUN, "-q", "Vessom", str(graph), "-o", str(tmp_path / "v.csv")],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize("threads", [1, 2, 16])
def test_the_bytes_depend_on_the_seed_only(graph, tmp_path, threads):
    again = tmp_path / "again.csv"
    assert generate(again, 50000, 4, 42, threads=threads).returncode == 0
    assert again.read_bytes() == graph.read_bytes()


def test_another_seed_gives_another_graph(graph, tmp_path):
    other = tmp_path / "other.csv"
    assert generate(other, 50000, 4, 43).returncode == 0
    assert other.read_bytes() != graph.read_bytes()


@pytest.mark.parametrize("args", [
    [],
    ["10", "4", "1"],
    ["1", "4", "1", "f.csv"],           # no edge has two distinct ends
    ["4294967297", "4", "1", "f.csv"],  # ids would not fit 32 bits
    ["ten", "4", "1", "f.csv"],
    ["10", "-1", "1", "f.csv"],
    ["10", "nan", "1", "f.csv"],
    ["10", "4", "-1", "f.csv"],
    ["--threads", "0", "10", "4", "1", "f.csv"],
    ["--bogus", "10", "4", "1", "f.csv"],
])
def test_bad_arguments_exit_2(tmp_path, args):
    result = subprocess.run([BIG_DAG] + args, capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 2
    assert result.stderr.startswith("big_dag: ")
    assert not (tmp_path / "f.csv").exists()


def test_help():
    result = subprocess.run([BIG_DAG, "--help"], capture_output=True, text=True)
    assert result.returncode == 0
    assert result.stdout.startswith("Usage: big_dag")


def test_an_unwritable_place_exits_2(tmp_path):
    result = generate(tmp_path / "no" / "such" / "g.csv", 100, 4, 1)
    assert result.returncode == 2
    assert "g.csv.partial" in result.stderr


def limit_file_size():
    # The kernel then fails the write with EFBIG as a full disk fails it with ENOSPC.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))


def test_a_failed_write_leaves_no_file(tmp_path):
    path = tmp_path / "g.csv"
    result = generate(path, 50000, 4, 1, preexec_fn=limit_file_size)
    assert result.returncode == 2
    assert "g.csv: write failed" in result.stderr
    assert os.listdir(tmp_path) == []
