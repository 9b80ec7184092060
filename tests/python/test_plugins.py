"""The plug-in registry seen from Python, threads, and the documentation."""

import os
import pathlib
import pydoc
import shutil
import subprocess
import sys
import threading

import pytest

import quarn
from conftest import random_dag, reference_values

BROKEN = pathlib.Path(__file__).resolve().parents[1] / "data" / "cli" / "broken-plugins"


def test_plugins_lists_vessom_from_the_package_folder():
    (info,) = [p for p in quarn.plugins() if p.name == "Vessom"]
    assert (info.group, info.category, info.release) == ("Hierarchy", "Metric", "1.0")
    assert info.library.endswith("/lib/quarn/plugins/libvessom-4.1.0.so")
    assert os.path.isfile(info.library)


def test_load_plugins_reports_a_broken_library_and_loads_nothing_new():
    with pytest.raises(quarn.PluginError, match="libbroken.so"):
        quarn.load_plugins(BROKEN)
    with pytest.raises(quarn.PluginError, match="cannot read plug-in folder /no/such/folder"):
        quarn.load_plugins("/no/such/folder")
    # Loading the package's library again registers nothing and is no error.
    vessom = next(p.library for p in quarn.plugins() if p.name == "Vessom")
    assert quarn.load_plugins(vessom) == []


def run_fresh(code, **environment):
    """Runs code in a new interpreter with the test's PYTHONPATH; returns its result."""
    env = {key: value for key, value in os.environ.items() if key != "QUARN_PLUGIN_PATH"}
    env.update(environment)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          check=True)


@pytest.fixture
def vessom_copy(tmp_path):
    """A copy of the Vessom library in a folder of its own: the same plug-in, another file."""
    vessom = next(p.library for p in quarn.plugins() if p.name == "Vessom")
    shutil.copy(vessom, tmp_path / "libvessom-copy.so")
    return tmp_path / "libvessom-copy.so"


def test_quarn_plugin_path_folders_come_first_and_problems_are_warnings(vessom_copy):
    result = run_fresh(
        "import warnings, quarn\n"
        "with warnings.catch_warnings(record=True) as caught:\n"
        "    warnings.simplefilter('always')\n"
        "    print(quarn.plugins()[0].library)\n"
        "for w in caught:\n"
        "    print(w.category.__name__, w.message)\n",
        QUARN_PLUGIN_PATH=f"{vessom_copy.parent}::{BROKEN}")
    lines = result.stdout.splitlines()
    assert lines[0] == str(vessom_copy)
    # The broken library, and the package's own Vessom, whose name is taken by then.
    assert any(line.startswith("PluginWarning") and "libbroken.so" in line for line in lines)
    assert any("plug-in 'Vessom' is already registered" in line for line in lines)


def test_a_folder_given_before_first_use_overrides_the_package_folder(vessom_copy):
    result = run_fresh(
        "import warnings, quarn\n"
        "warnings.simplefilter('ignore')\n"
        f"print(quarn.load_plugins({str(vessom_copy.parent)!r}))\n"
        "print(quarn.plugins()[0].library)\n")
    assert result.stdout.splitlines() == ["['Vessom']", str(vessom_copy)]


def test_runs_from_many_threads_each_get_their_own_values():
    graphs = [random_dag(2000, 4, seed) for seed in range(8)]
    expected = [reference_values(graph) for graph in graphs]
    results = [None] * len(graphs)
    errors = []

    def work(i):
        try:
            for _ in range(5):
                results[i] = quarn.run("Vessom", graphs[i])
                assert results[i] == expected[i]
        except BaseException as error:  # reported by the main thread
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(graphs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors


@pytest.mark.parametrize("name", quarn.__all__)
def test_everything_public_is_documented(name):
    doc = getattr(quarn, name).__doc__
    assert doc and len(doc.split()) >= 5, name


def test_help_on_run_shows_the_signature_and_every_input_kind():
    text = pydoc.render_doc(quarn.run, renderer=pydoc.plaintext)
    assert "run(algorithm: 'str', graph, weight=None, default: 'float | None' = None, *" in text
    for kind in ["networkx", "igraph", "os.PathLike", "DataFrame", "CycleError"]:
        assert kind in text



def test_plugins_anyone_may_write_are_refused_unless_asked_for(vessom_copy):
    folder = vessom_copy.parent
    folder.chmod(0o777)
    try:
        code = ("import warnings, quarn\nwarnings.simplefilter('ignore')\n"
                f"try:\n    quarn.load_plugins({str(folder)!r})\n"
                "except quarn.PluginError as e:\n    print(e)\n"
                f"try:\n    quarn.load_plugins({str(vessom_copy)!r})\n"
                "except quarn.PluginError as e:\n    print(e)\n")
        lines = run_fresh(code).stdout.splitlines()
        assert lines == [
            f"plug-in folder {folder} is not loaded: anyone may write to it; remove that "
            f"(chmod go-w {folder}) or set QUARN_UNSAFE_PLUGINS=1 to load it anyway",
            f"plug-in library {vessom_copy} is not loaded: anyone may write to {folder}, which "
            f"holds it; remove that (chmod go-w {folder}) or set QUARN_UNSAFE_PLUGINS=1 to "
            "load it anyway"]
        assert run_fresh(code, QUARN_UNSAFE_PLUGINS="1").stdout == ""
        folder.chmod(0o755)
        vessom_copy.chmod(0o666)
        lines = run_fresh(code).stdout.splitlines()
        assert lines == [
            f"plug-in library {vessom_copy} is not loaded: anyone may write to it; remove that "
            f"(chmod go-w {vessom_copy}) or set QUARN_UNSAFE_PLUGINS=1 to load it anyway"] * 2
    finally:
        folder.chmod(0o755)


def test_the_stubs_name_the_parameters_of_every_function():
    import ast
    import inspect

    stubs = ast.parse((pathlib.Path(quarn.__file__).parent / "__init__.pyi").read_text())
    for node in stubs.body:
        if isinstance(node, ast.FunctionDef):
            args = node.args
            names = [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs]
            if args.vararg:
                names.insert(len(args.args), args.vararg.arg)
            assert names == list(inspect.signature(getattr(quarn, node.name)).parameters), \
                node.name
