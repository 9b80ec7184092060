"""How quarn-run starts and what it shows while it runs: under valgrind and through the
dynamic loader on an input past 64 MB (where it once started itself again), and the line of
its phases on a terminal, and nothing of it off one.

QUARN_RUN names the program.
"""
import os
import pty
import select
import shutil
import subprocess

import pytest

QUARN_RUN = os.environ.get("QUARN_RUN")
LOADER = "/lib64/ld-linux-x86-64.so.2"
# Two ids of 34 MiB each: past 64 MB in bytes, yet three edges to run, which keeps valgrind
# to seconds.
LONG = 34 << 20


@pytest.fixture(scope="module")
def large_input(tmp_path_factory):
    path = tmp_path_factory.mktemp("large") / "long ids.csv"
    with open(path, "w") as f:
        f.write("source,target,dist\n")
        f.write("a" * LONG + ",b,1.5\n")
        f.write("b," + "c" * LONG + ",2\n")
        f.write("x,b,3\n")
    assert path.stat().st_size > 64 << 20
    return path


def check_values(out):
    rows = out.read_text().splitlines()
    assert rows[0] == "node,value"
    values = {row.rsplit(",", 1)[0][:3]: row.rsplit(",", 1)[1] for row in rows[1:]}
    assert values == {"aaa": "3.5", "b": "2", "ccc": "0", "x": "5"}


@pytest.mark.parametrize("wrapper", [
    pytest.param(["valgrind", "-q", "--error-exitcode=3"], id="valgrind"),
    pytest.param([LOADER], id="ld.so"),
])
def test_large_input_runs_under_a_wrapper(tmp_path, large_input, wrapper):
    if shutil.which(wrapper[0]) is None:
        pytest.skip(f"{wrapper[0]} is not installed")
    if wrapper[0] == "valgrind" and os.environ.get("QUARN_SANITIZED"):
        pytest.skip("valgrind cannot run a program built with the address sanitizer")
    out = tmp_path / "values.csv"
    done = subprocess.run(wrapper + [QUARN_RUN, "-q", "Vessom", str(large_input), "-o", str(out)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    check_values(out)


def chain(tmp_path, nodes=2000):
    path = tmp_path / "chain.csv"
    path.write_text("source,target,dist\n"
                    + "".join(f"n{i},n{i + 1},1\n" for i in range(nodes)))
    return path


def on_terminal(args, cwd):
    """quarn-run's exit code and all it wrote on standard error, a terminal (a pty)."""
    leader, follower = pty.openpty()
    proc = subprocess.Popen([QUARN_RUN, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    seen = b""
    while True:
        ready, _, _ = select.select([leader], [], [], 60)
        if not ready:
            proc.kill()
            pytest.fail("quarn-run went quiet for a minute")
        try:
            data = os.read(leader, 65536)
        except OSError:  # EIO: the program closed its end
            break
        if not data:
            break
        seen += data
    os.close(leader)
    return proc.wait(), seen.decode()


def test_phases_show_on_one_terminal_line(tmp_path):
    source = chain(tmp_path)
    code, seen = on_terminal(["Vessom", str(source), "-o", "values.csv"], tmp_path)
    assert code == 0
    # Each phase redraws the line from its start and erases what was left of the last one.
    for phase in ["preparing the weights", "running Vessom", f"writing values.csv"]:
        assert f"\r{phase}...\x1b[K" in seen, seen
    assert "\n" not in seen, seen  # all on the one line
    assert seen.endswith("\r\x1b[K"), seen  # cleared when done
    assert (tmp_path / "values.csv").read_text().startswith("node,value\nn0,2000\n")


def test_a_note_starts_on_a_cleared_line(tmp_path):
    source = tmp_path / "nan.csv"
    source.write_text("source,target,dist\na,b,nan\nb,c,1\n")
    code, seen = on_terminal(["Vessom", str(source), "-o", "values.csv"], tmp_path)
    assert code == 0
    note = seen.index("quarn-run: note:")
    assert seen[:note].endswith("\r\x1b[K"), seen
    assert seen.endswith("\r\x1b[K"), seen


@pytest.mark.parametrize("args", [
    pytest.param(["Vessom", "{source}", "-o", "values.csv"], id="off-terminal"),
    pytest.param(["-q", "Vessom", "{source}", "-o", "values.csv"], id="quiet"),
])
def test_no_phases_off_a_terminal_or_when_quiet(tmp_path, args):
    source = chain(tmp_path)
    args = [a.format(source=source) for a in args]
    if "-q" in args:
        code, seen = on_terminal(args, tmp_path)
    else:
        done = subprocess.run([QUARN_RUN, *args], cwd=tmp_path, capture_output=True, text=True)
        code, seen = done.returncode, done.stderr
    assert code == 0
    assert seen == ""


def test_rows_on_the_terminal_do_not_run_into_the_line(tmp_path):
    # Standard output on the same terminal: the line is cleared before the rows come.
    source = chain(tmp_path, 3)
    leader, follower = pty.openpty()
    proc = subprocess.Popen([QUARN_RUN, "Vessom", str(source)], stdin=subprocess.DEVNULL,
                            stdout=follower, stderr=follower)
    os.close(follower)
    seen = b""
    while True:
        try:
            data = os.read(leader, 65536)
        except OSError:
            break
        if not data:
            break
        seen += data
    os.close(leader)
    assert proc.wait() == 0
    text = seen.decode()
    rows = text.index("node,value")
    assert text[:rows].endswith("\r\x1b[K"), text
    assert "writing standard output" not in text
