"""A task table read by quarn.schedule: the same schedule as quarn-run's, and the same
refusals of what a plan rules out."""

import csv
import io
import os
import subprocess

import pytest

import quarn

PLAN = """ID,Name,Duration,Predecessors
1,Design,5,
2,Build,10,1
3,Test,4,"2SS+3, 1"
4,Docs,3,2FF-1
5,Ship,0,"3;4"
"""


@pytest.fixture
def plan(tmp_path):
    path = tmp_path / "plan.csv"
    path.write_text(PLAN)
    return path


def test_the_schedule_is_quarn_runs(plan):
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    done = subprocess.run([os.environ["QUARN_RUN"], "-q", "Vessom", str(plan)],
                          capture_output=True, text=True, timeout=60, env=env)
    assert done.returncode == 0, done.stderr
    expected = [(r["node"], *(float(r[c]) for c in quarn.ScheduleRow._fields[1:-1]),
                 r["critical"] == "true") for r in csv.DictReader(io.StringIO(done.stdout))]
    for given in (plan, str(plan)):
        assert [tuple(row) for row in quarn.schedule("Vessom", given, frame=False)] == expected
    assert expected[2][:3] == ("Test", 4.0, 8.0)  # the SS link's lag, not a finish-to-start


@pytest.mark.parametrize("arguments, message", [
    (dict(reverse=True), "a task table's links say which way they go"),
    (dict(condense=True), "the link 'Build' -> 'Test' is SS"),
])
def test_what_a_plan_rules_out(plan, arguments, message):
    with pytest.raises(ValueError, match=message):
        quarn.schedule("Vessom", plan, **arguments)


def test_values_of_a_plan_are_its_schedule(plan):
    with pytest.raises(ValueError, match="is a task table, a plan: quarn.schedule"):
        quarn.run("Vessom", plan)


def test_a_malformed_link_is_a_read_error(plan):
    plan.write_text(PLAN.replace("2FF-1", "2FF-x"))
    with pytest.raises(quarn.ReadError) as error:
        quarn.schedule("Vessom", plan)
    assert error.value.lineno == 5
    assert "the lag of '2FF-x' is not a number" in str(error.value)
