"""Ctrl-C during a run: KeyboardInterrupt between the phases of the run and while the run
waits for the plug-in another thread runs, not once the run is over. The Waiting plug-in
(QUARN_TEST_WAITING_PLUGIN) holds its run until the test lets it go on, so that what the
test sees does not hang on timing: it creates QUARN_TEST_WAIT/entered when it starts and
ends once QUARN_TEST_WAIT/release exists."""

import os
import select
import signal
import subprocess
import sys
import time

import pytest

WAITING = os.environ.get("QUARN_TEST_WAITING_PLUGIN")
pytestmark = pytest.mark.skipif(WAITING is None, reason="the build's Waiting plug-in is not named")

# Only a bound for a broken run, which would otherwise hang the suite.
GIVE_UP = 300.0

PRELUDE = """
import os, sys, threading, time, warnings
import numpy as np, networkx as nx, quarn
warnings.simplefilter("ignore")
quarn.load_plugins(os.environ["QUARN_TEST_WAITING_PLUGIN"])
wait = os.environ["QUARN_TEST_WAIT"]
def say(*words):
    print(*words, flush=True)
"""


class Child:
    """A Python process running code; its lines are read as they come."""

    def __init__(self, code, folder):
        env = dict(os.environ, QUARN_TEST_WAIT=str(folder))
        env.pop("QUARN_PLUGIN_PATH", None)
        self.folder = folder
        self.process = subprocess.Popen([sys.executable, "-c", PRELUDE + code], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def line(self, release_when_entered=False):
        """The next line; None when the process ended first or GIVE_UP passed. With
        release_when_entered, a run of the Waiting plug-in is let go on once it starts."""
        end = time.monotonic() + GIVE_UP
        while time.monotonic() < end:
            if release_when_entered and (self.folder / "entered").exists():
                (self.folder / "release").touch()
            ready, _, _ = select.select([self.process.stdout], [], [], 0.01)
            if ready:
                text = self.process.stdout.readline()
                return text.split() if text else None
        return None

    def finish(self):
        (self.folder / "release").touch()
        try:
            self.process.communicate(timeout=GIVE_UP)
        finally:
            self.process.kill()


WAITERS = {
    "run on networkx": 'quarn.run("Vessom", nx.DiGraph([(1, 2)]))',
    "run on a file": 'quarn.run("Vessom", os.environ["SMALL_CSV"])',
    "run_arrays": 'quarn.run_arrays("Vessom", [0], [1])',
    "heaviest_path": 'quarn.heaviest_path("Vessom", nx.DiGraph([(1, 2)]))',
    "schedule": 'quarn.schedule("Vessom", nx.DiGraph([(1, 2)]), frame=False)',
    "plugins": "quarn.plugins()",
    "load_plugins": 'quarn.load_plugins(os.environ["QUARN_TEST_WAITING_PLUGIN"])',
}


@pytest.mark.parametrize("waiter", WAITERS)
def test_ctrl_c_ends_a_wait_for_the_plugin_another_thread_runs(tmp_path, waiter, monkeypatch):
    small = tmp_path / "small.csv"
    small.write_text("source,target,dist\na,b,1\n")
    monkeypatch.setenv("SMALL_CSV", str(small))
    child = Child(
        "threading.Thread(target=quarn.run, args=('Waiting', nx.DiGraph([(1, 2)])),\n"
        "                 daemon=True).start()\n"
        "while not os.path.exists(wait + '/entered'):\n"
        "    time.sleep(0.005)\n"
        "try:\n"
        "    say('waiting')\n"
        f"    {WAITERS[waiter]}\n"
        "    say('finished')\n"
        "except KeyboardInterrupt:\n"
        "    say('interrupted', os.path.exists(wait + '/release'))\n", tmp_path)
    try:
        assert child.line() == ["waiting"]
        time.sleep(0.2)  # most likely inside the call by now; were it not, the test would pass,
        # since a signal anywhere after 'waiting' is caught
        child.process.send_signal(signal.SIGINT)
        # Interrupted while the other thread's plug-in still runs: nothing let it go on yet.
        assert child.line() == ["interrupted", "False"]
    finally:
        child.finish()


def test_ctrl_c_during_the_conversion_of_a_large_graph_ends_it_before_the_plugin_runs(tmp_path):
    # The conversion of a graph of 10^6 edges takes a good part of a second, more than it
    # takes this process to send the signal once the child says it calls; should the signal
    # come late all the same (a loaded machine), the plug-in has started, and it is tried
    # again.
    child = Child(
        "rng = np.random.default_rng(1)\n"
        "ends = np.sort(rng.integers(0, 200_000, (1_000_000, 2)), axis=1)\n"
        "graph = nx.DiGraph()\n"
        "graph.add_edges_from(map(tuple, ends[ends[:, 0] != ends[:, 1]].tolist()))\n"
        "for attempt in range(10):\n"
        "    try:\n"
        "        say('calling')\n"
        "        quarn.run('Waiting', graph)\n"
        "        say('finished')\n"
        "    except KeyboardInterrupt:\n"
        "        say('interrupted', os.path.exists(wait + '/entered'))\n"
        "    while True:  # a signal that came after the run is no answer: wait on\n"
        "        try:\n"
        "            go_on = sys.stdin.readline()\n"
        "            break\n"
        "        except KeyboardInterrupt:\n"
        "            pass\n"
        "    if not go_on:\n"
        "        break\n", tmp_path)
    try:
        outcomes = []
        for _ in range(10):
            assert child.line() == ["calling"]
            child.process.send_signal(signal.SIGINT)
            outcome = child.line(release_when_entered=True)
            outcomes.append(outcome)
            if outcome == ["interrupted", "False"]:
                break
            for name in ("entered", "release"):
                (tmp_path / name).unlink(missing_ok=True)
            child.process.stdin.write("\n")
            child.process.stdin.flush()
        # Before the plug-in started: the conversion stopped at the signal.
        assert outcomes[-1] == ["interrupted", "False"], outcomes
    finally:
        child.finish()
