# Tests of check_values.py on hand-built files: what it accepts, what it catches, how it fails.
#   /usr/bin/python3 -m pytest -q -p no:cacheprovider bench/test_check_values.py

import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
# Imported by its name from beside this file: the reading processes find its functions so.
sys.path.insert(0, HERE)
import check_values  # noqa: E402

# A NaN edge takes part in no path: counted as 0, 1 -> 2 would give node 1 the value 5.5, and
# a NaN propagated by max would spoil nodes 0, 1 and 5. 0 -> 2 is doubled (parallel edges).
# Node 6 is in no edge, so quarn-run leaves it out and the limit writes 0.
EDGES = """source,target,dist
0,1,2.0
0,2,nan
0,2,1.0
1,3,-1.0
1,2,nan
2,3,5.0
3,4,0.5
1,4,nan
5,0,-3.0
5,7,1.0
"""
VALUES = {0: 6.5, 1: 0.0, 2: 5.5, 3: 0.5, 4: 0.0, 5: 3.5, 7: 0.0}
LIMIT = "node,value\n" + "".join(f"{n},{VALUES.get(n, 0.0)!r}\n" for n in range(8))


def values_csv(values):
    # quarn-run writes in the order the file names the nodes, not by id
    return "node,value\n" + "".join(f"{n},{v!r}\n" for n, v in reversed(list(values.items())))


def run(tmp_path, capsys, edges=EDGES, output=None, limit=None, args=(), block_bytes=None):
    paths = []
    for name, text in (("g.csv", edges), ("out.csv", output or values_csv(VALUES))):
        (tmp_path / name).write_text(text)
        paths.append(str(tmp_path / name))
    if limit is not None:
        (tmp_path / "limit.txt").write_text(limit)
        paths += ["--limit", str(tmp_path / "limit.txt")]
    saved = sys.argv, check_values.BLOCK_BYTES
    sys.argv = ["check_values.py", *paths, "--sample", "7", "--jobs", "1", *args]
    if block_bytes:
        check_values.BLOCK_BYTES = block_bytes
    try:
        code = check_values.main()
    except SystemExit as e:  # argparse's usage errors
        code = e.code
    finally:
        sys.argv, check_values.BLOCK_BYTES = saved
    out, err = capsys.readouterr()
    return code, out, err


def test_right_values_agree_with_the_limit_and_the_dp(tmp_path, capsys):
    code, out, _ = run(tmp_path, capsys, limit=LIMIT)
    assert code == 0, out
    assert "8 values; 7 compared" in out and "0 differ" in out
    assert "sample: 7 nodes" in out and "4 values above 0" in out
    assert out.rstrip().endswith("all agree")


@pytest.mark.parametrize("block_bytes,jobs", [(16, "1"), (16, "2"), (1 << 20, "2")])
def test_blocks_and_processes_change_nothing(tmp_path, capsys, block_bytes, jobs):
    # 16 bytes: about one line per block, so every boundary falls inside or after a line
    code, out, _ = run(tmp_path, capsys, limit=LIMIT, args=["--jobs", jobs],
                       block_bytes=block_bytes)
    assert code == 0, out


def test_a_cap_of_one_node_descends_to_the_sinks(tmp_path, capsys):
    # only 4 has no successor; every draw of another node is skipped and walks down to it
    descended = 0
    for seed in range(10):
        code, out, _ = run(tmp_path, capsys,
                           args=["--sample", "1", "--max-reach", "1", "--seed", str(seed)])
        assert code == 0 and "subgraphs of 1..1 nodes" in out, out
        descended += "1 of the sample reached from them" in out
    assert descended


@pytest.mark.parametrize("change,expected", [
    ({2: 5.5 * (1 + 1e-8)}, "differ from the DP"),
    ({1: 5.5}, "differ from the DP"),  # the NaN edge 1 -> 2 counted as 0
    ({5: -1.0}, "NaN or below 0"),
    ({3: float("nan")}, "NaN or below 0"),
    ({4: None}, "have no value"),  # the row left out
    ({6: 1.0}, "1 nodes without edges, 1 of them not 0"),
    ({9: 0.0, 6: 0.0}, None),  # nodes without edges, 0: allowed (a run with --nodes)
])
def test_wrong_outputs_fail(tmp_path, capsys, change, expected):
    values = dict(VALUES)
    for node, value in change.items():
        if value is None:
            del values[node]
        else:
            values[node] = value
    code, out, _ = run(tmp_path, capsys, output=values_csv(values))
    if expected is None:
        assert code == 0, out
    else:
        assert code == 1 and expected in out and out.rstrip().endswith("FAILED"), out


def test_a_repeated_row_fails(tmp_path, capsys):
    code, out, _ = run(tmp_path, capsys, output=values_csv(VALUES) + "3,0.5\n")
    assert code == 1 and "1 rows repeat a node" in out, out


def test_a_difference_only_the_limit_sees(tmp_path, capsys):
    # no sample: the limit's check alone must catch a change below the printed digits
    wrong = dict(VALUES)
    wrong[0] = 6.5 + 1e-7
    code, out, _ = run(tmp_path, capsys, output=values_csv(wrong), limit=LIMIT,
                       args=["--sample", "0"])
    assert code == 1 and "node 0: expected 6.5, got 6.5000001" in out, out
    # within the tolerance
    close = dict(VALUES)
    close[0] = 6.5 * (1 + 1e-12)
    code, out, _ = run(tmp_path, capsys, output=values_csv(close), limit=LIMIT,
                       args=["--sample", "0"])
    assert code == 0, out


@pytest.mark.parametrize("limit,code,expected", [
    (LIMIT.replace("6,0.0\n", "6,2.0\n"), 1, "not 0 in the limit's"),
    (LIMIT.replace("3,0.5\n", ""), 2, "ids 0..N-1 in order"),
    (LIMIT + "8,1.0\n", 1, "ids beyond the input's are not 0"),
    (LIMIT.replace("7,0.0\n", ""), 1, "ends at id 6"),
])
def test_limit_files_that_do_not_fit(tmp_path, capsys, limit, code, expected):
    got, out, err = run(tmp_path, capsys, limit=limit, args=["--sample", "0"])
    assert got == code and expected in out + err, out + err


@pytest.mark.parametrize("edges,expected", [
    (EDGES.replace("3,4,0.5", "3,4"), "g.csv:8: 2 fields, expected 3"),
    (EDGES.replace("5,0,-3.0", "v5,0,-3.0"), "g.csv:10: node id 'v5' is not an integer"),
    (EDGES.replace("5,0,-3.0", "5,4294967295,-3.0"), "g.csv:10: node id '4294967295'"),
    (EDGES.replace("5,0,-3.0", "4294967296,0,-3.0"), "g.csv:10: node id '4294967296'"),
    (EDGES.replace("5,0,-3.0", "-1,0,-3.0"), "g.csv:10: node id '-1'"),
    (EDGES.replace("5,0,-3.0", "5.0,0,-3.0"), "g.csv:10: node id '5.0'"),
    (EDGES.replace("5,0,-3.0", "# 5,0,-3.0"), "g.csv:10: node id '# 5'"),  # no comments in a CSV
    (EDGES.replace("2,3,5.0", "2,3,five"), "g.csv:7: 'five' is not a number"),
    (EDGES.split("\n", 1)[1], "g.csv:1: expected a header row"),
    (EDGES + "4,2,1.0\n", "reachable from"),  # 2 -> 3 -> 4 -> 2
])
def test_unreadable_inputs_exit_2_naming_the_line(tmp_path, capsys, edges, expected):
    code, out, err = run(tmp_path, capsys, edges=edges, block_bytes=16)
    assert code == 2 and expected in err, out + err


def test_usage_errors_exit_2(tmp_path, capsys):
    code, _, err = run(tmp_path, capsys, args=["--max-reach", "0"])
    assert code == 2 and "--max-reach" in err
    sys_argv = ["check_values.py", str(tmp_path / "missing.csv"), str(tmp_path / "out.csv")]
    saved, sys.argv = sys.argv, sys_argv
    try:
        assert check_values.main() == 2
    finally:
        sys.argv = saved
    assert "missing.csv: cannot read" in capsys.readouterr().err
