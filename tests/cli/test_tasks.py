"""quarn-run on task tables: scheduled as read, from a file or standard input, the options
that a plan rules out, and the unit of its times.

QUARN_RUN names the program.
"""
import csv
import io
import json
import os
import pathlib
import subprocess

import pytest

QUARN_RUN = os.environ.get("QUARN_RUN")
EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "release-plan.csv"

# Test waits 3 after Build starts, Docs finishes at most 1 before Build does.
PLAN = """ID,Name,Duration,Predecessors
1,Design,5,
2,Build,10,1
3,Test,4,"2SS+3, 1"
4,Docs,3,2FF-1
5,Ship,0,"3;4"
"""
# By the forward and backward passes, by hand: name, start, finish, latest start, latest
# finish, slack, critical.
PLAN_SCHEDULE = [
    ["Design", "0", "5", "0", "5", "0", "true"],
    ["Build", "5", "15", "5", "15", "0", "true"],
    ["Test", "8", "12", "11", "15", "3", "false"],
    ["Docs", "11", "14", "12", "15", "1", "false"],
    ["Ship", "14", "14", "15", "15", "1", "false"],
]


def quarn_run(tmp_path, *arguments, stdin=None):
    return subprocess.run([QUARN_RUN, "Vessom", *arguments], cwd=tmp_path, input=stdin,
                          capture_output=True, text=True)


def schedule_rows(text):
    rows = list(csv.DictReader(io.StringIO(text)))
    return [[r["node"], r["earliest_start"], r["earliest_finish"], r["latest_start"],
             r["latest_finish"], r["slack"], r["critical"]] for r in rows]


@pytest.mark.parametrize("how", ["file", "stdin", "format"])
def test_a_task_table_is_scheduled_without_asking(tmp_path, how):
    (tmp_path / "plan.csv").write_text(PLAN)
    (tmp_path / "plan.txt").write_text(PLAN)
    arguments = {"file": ["plan.csv"], "stdin": ["-"],
                 "format": ["--input-format", "tasks", "plan.txt"]}[how]
    done = quarn_run(tmp_path, "-q", *arguments, stdin=PLAN if how == "stdin" else None)
    assert done.returncode == 0, done.stderr
    assert schedule_rows(done.stdout) == PLAN_SCHEDULE


def test_columns_named_by_the_options(tmp_path):
    (tmp_path / "plan.tsv").write_text("Key\tDays\tAfter\na\t2\t\nb\t3\ta SS+1\n")
    done = quarn_run(tmp_path, "-q", "plan.tsv", "--task-id", "key", "--duration", "Days",
                     "--predecessors", "After")
    assert done.returncode == 0, done.stderr
    assert schedule_rows(done.stdout) == [["a", "0", "2", "0", "2", "0", "true"],
                                          ["b", "1", "4", "1", "4", "0", "true"]]


@pytest.mark.parametrize("content, options, status, message", [
    (PLAN, ["--reverse"], 2, "is a task table, whose links say which way they go"),
    (PLAN, ["--workers", "2"], 2,
     "the link Build -> Test is SS; list scheduling on workers takes finish-to-start links only"),
    (PLAN, ["--condense"], 2, "condensing cycles takes finish-to-start links only"),
    (PLAN, ["--path"], 2, "a task table's schedule computes forward and backward; leave out --path"),
    (PLAN, ["--format", "graphml"], 2, "a task table's schedule is written as CSV, JSON, a Gantt chart"),
    (PLAN.replace('"3;4"', '"3;9"'), [], 2,
     "plan.csv:6: column 'Predecessors': no task '9' in the cell \"3;9\""),
    (PLAN.replace("2FF-1", "2FX-1"), [], 2, "plan.csv:5: column 'Predecessors': no task '2FX-1'"),
    (PLAN + "3,Again,1,\n", [], 2, "plan.csv:7: task '3' is listed again; first at plan.csv:4"),
    # A cycle is refused as every cycle is, its tasks named, without --condense's hint.
    (PLAN.replace("1,Design,5,", "1,Design,5,3FF"), [], 1,
     "The Graph must be acyclic\ncycles: 1 group of nodes lies on cycles (size 3)\n"
     "cycle: Design -> Test -> Design\n"),
])
def test_refusals_write_nothing(tmp_path, content, options, status, message):
    (tmp_path / "plan.csv").write_text(content)
    done = quarn_run(tmp_path, "plan.csv", "-o", "out.csv", *options)
    assert done.returncode == status, done.stderr
    assert message in done.stderr
    assert "--condense makes" not in done.stderr
    assert not (tmp_path / "out.csv").exists()


def test_finish_to_start_lags_go_on_workers(tmp_path):
    (tmp_path / "plan.csv").write_text(
        "ID,Duration,Predecessors\na,2,\nb,3,aFS+1\nc,4,\nd,1,\"b, c\"\n")
    done = quarn_run(tmp_path, "-q", "plan.csv", "--workers", "1", "--format", "json")
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout)
    start = {s["node"]: s["start"] for s in result["steps"]}
    # a's chain (2, the lag of 1, 3, 1) is longer than c's (4, 1) and goes first; b waits
    # for a and the lag, which c fills.
    assert start == {"a": 0, "c": 2, "b": 6, "d": 9}
    assert result["makespan"] == 10 and result["total_duration"] == 7


def test_any_time_unit_labels_the_outputs(tmp_path):
    (tmp_path / "plan.csv").write_text(PLAN)
    done = quarn_run(tmp_path, "plan.csv", "--time-unit", "wk", "-o", "plan.svg")
    assert done.returncode == 0, done.stderr
    assert "the project takes 15 wk" in done.stderr
    assert ">time (wk)<" in (tmp_path / "plan.svg").read_text()
    done = quarn_run(tmp_path, "-q", "plan.csv", "--time-unit", "wk", "--format", "json")
    assert json.loads(done.stdout)["time_unit"] == "wk"
    # A trace takes a unit it does not know as a second.
    done = quarn_run(tmp_path, "-q", "plan.csv", "--time-unit", "wk", "-o", "plan.trace.json")
    assert done.returncode == 0, done.stderr
    events = json.loads((tmp_path / "plan.trace.json").read_text())["traceEvents"]
    build = next(e for e in events if e["name"] == "Build")
    assert build["ts"] == 5e6 and build["dur"] == 10e6


def test_the_example_plan(tmp_path):
    done = quarn_run(tmp_path, "-q", str(EXAMPLE), "--time-unit", "d", "--format", "json")
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout)
    assert result["total_duration"] == 38
    critical = [s["node"] for s in result["steps"] if s["critical"]]
    assert critical == ["Requirements", "Design", "Backend", "Integration", "Beta", "Go live",
                        "Old system kept running"]
