"""Run the quarn framework's metric plug-ins on the graphs you already hold.

A metric plug-in computes one number per node of a directed graph; the bundled one,
"Vessom", gives every node of a directed acyclic graph the largest total edge weight of a
path that starts there (0 for a node without outgoing edges)::

    import networkx as nx, quarn
    G = nx.DiGraph([("a", "b", {"dist": 2}), ("b", "c", {"dist": 3})])
    quarn.run("Vessom", G)            # {'a': 5.0, 'b': 3.0, 'c': 0.0}

Graphs may be networkx DiGraphs and MultiDiGraphs, directed igraph Graphs, graph files (any
file quarn-run reads: GraphML, CSV/TSV edge lists, Graphviz DOT) and NumPy arrays of edge
ends (run_arrays). Plug-ins come from the package's own plug-in folder, the folders of the
colon-separated environment variable QUARN_PLUGIN_PATH and those given to load_plugins().

Runs from several threads are safe: the framework runs one plug-in at a time, so they take
turns, and the GIL is released while a plug-in runs.
"""

from __future__ import annotations

import os
import sys
import threading
import warnings
from typing import NamedTuple

__all__ = [
    "CycleError",
    "PluginError",
    "PluginInfo",
    "PluginWarning",
    "ReadError",
    "RefusedError",
    "heaviest_path",
    "load_plugins",
    "plugins",
    "run",
    "run_arrays",
    "schedule",
]

__version__ = "1.0"


class PluginInfo(NamedTuple):
    """A registered plug-in: its name, group, category and release, and the library file
    it was loaded from."""

    name: str
    group: str
    category: str
    release: str
    library: str


class PluginWarning(UserWarning):
    """A library of an automatic plug-in folder (the package's own, QUARN_PLUGIN_PATH)
    could not be loaded; the other plug-ins are there all the same."""


class PluginError(RuntimeError):
    """A plug-in folder or library given to load_plugins() could not be loaded; the text
    names each one with the cause."""


class RefusedError(ValueError):
    """The plug-in refused the graph; the text is the plug-in's message."""


class CycleError(RefusedError):
    """The plug-in refused the graph because it has a directed cycle.

    Attributes:
        cycle: one directed cycle, as the list of its node keys in path order (the first
            node not repeated at the end): the graph's own node objects for networkx,
            vertex indices for igraph and arrays, node ids for files.
    """

    def __init__(self, message: str, cycle: list) -> None:
        super().__init__(message)
        self.cycle = cycle


class ReadError(ValueError):
    """A graph file could not be read.

    Attributes:
        msg: the cause.
        filename: the file.
        lineno, colno: where in the file, counting from 1; 0 when not known.
    """

    def __init__(self, msg: str, filename: str, lineno: int, colno: int) -> None:
        where = filename
        if lineno:
            where += f":{lineno}"
            if colno:
                where += f":{colno}"
        super().__init__(f"{where}: {msg}")
        self.msg = msg
        self.filename = filename
        self.lineno = lineno
        self.colno = colno


from . import _quarn  # noqa: E402  (the module raises the classes above)

_plugins_lock = threading.Lock()
_automatic_loaded = False


def _automatic_folders() -> list[str]:
    environment = os.environ.get("QUARN_PLUGIN_PATH", "")
    return [folder for folder in environment.split(":") if folder] + [
        _quarn.default_plugin_folder()
    ]


def _load_automatic() -> None:
    """Loads the automatic plug-in folders once, on first need."""
    global _automatic_loaded
    with _plugins_lock:
        if _automatic_loaded:
            return
        _automatic_loaded = True
        for problem in _quarn.load_plugins(_automatic_folders()):
            warnings.warn(problem, PluginWarning, stacklevel=3)


def load_plugins(*paths: str | os.PathLike) -> list[str]:
    """Loads the plug-in libraries of each folder (every ``*.so`` in it, in name order) or
    each library file given, and returns the names of the plug-ins registered since.

    Folders given here take precedence over the automatic ones (the package's own and those
    of QUARN_PLUGIN_PATH) only when they are loaded before the automatic ones are, that is
    before the first other call to this module: the first library to register a name keeps
    it. Loading a library a second time does nothing, and registers nothing new.

    Raises:
        PluginError: a folder could not be read or a library could not be loaded (the
            loader's reason, a library without plug-ins, a name already taken). What could be
            loaded is loaded all the same.
    """
    before = {info[0] for info in _quarn.plugin_list()}
    with _plugins_lock:
        problems = _quarn.load_plugins([os.fspath(path) for path in paths])
    added = [info[0] for info in _quarn.plugin_list() if info[0] not in before]
    _load_automatic()
    if problems:
        raise PluginError("; ".join(problems))
    return added


def plugins() -> list[PluginInfo]:
    """The registered plug-ins, sorted by name."""
    _load_automatic()
    return [PluginInfo(*info) for info in _quarn.plugin_list()]


def _not_yet(what: str) -> NotImplementedError:
    return NotImplementedError(f"{what} is not available in this release of quarn")


def _check_pending(node_weight, default_node_weight, condense, reverse) -> None:
    if node_weight is not None or default_node_weight is not None:
        raise _not_yet("node_weight")
    if condense:
        raise _not_yet("condense")
    if reverse:
        raise _not_yet("reverse")


def _float_or_none(value, name: str) -> float | None:
    if value is None:
        return None
    try:
        return float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a number, not {value!r}") from None


def run(
    algorithm: str,
    graph,
    weight=None,
    default: float | None = None,
    *,
    node_weight=None,
    default_node_weight: float | None = None,
    condense: bool = False,
    reverse: bool = False,
    format: str | None = None,
):
    """Runs the metric plug-in ``algorithm`` on ``graph`` and returns every node's value.

    Args:
        algorithm: the name of a registered metric plug-in, such as "Vessom".
        graph: one of
            - a networkx DiGraph or MultiDiGraph (parallel edges kept), or a view of one;
              the result is a dict keyed by the graph's own node objects, in node order;
            - a directed igraph Graph; the result is a list in vertex order;
            - a path (str or os.PathLike) to a graph file that quarn-run reads: GraphML
              (.graphml, .xml), a CSV or TSV edge list with a header row (.csv, .tsv) or
              Graphviz DOT (.dot, .gv); the result is a dict keyed by node id, in the
              file's order.
        weight: the edge attribute that holds each edge's weight. None takes "dist" if
            some edge has it, else "weight" if some edge has it, else weighs every edge 1,
            so that the values count edges.
        default: the weight of an edge without a value of that attribute (None and
            missing values alike): 0 when not given. When the graph has neither "dist" nor
            "weight" and weight is None, every edge weighs ``default`` (1 when not given).
        node_weight, default_node_weight, condense, reverse: reserved for node weights,
            cycle condensing and the reversed graph, which this release does not offer;
            anything but their defaults raises NotImplementedError.
        format: the file format ("graphml", "csv", "tsv" or "dot") of a path whose
            extension does not tell it.

    Raises:
        CycleError: the plug-in refused a graph with a directed cycle; ``.cycle`` is one.
        RefusedError: the plug-in refused the graph for another reason.
        TypeError: an edge's weight is not a number (the text names the edge), or the
            graph is of no kind listed above.
        ValueError: the graph is undirected, the plug-in does not exist or is not a metric
            plug-in, or an explicit weight attribute is on no edge.
        FileNotFoundError, ReadError: a file that does not exist or cannot be read.
    """
    _check_pending(node_weight, default_node_weight, condense, reverse)
    default = _float_or_none(default, "default")
    _load_automatic()
    if isinstance(graph, (str, bytes, os.PathLike)):
        return _run_file(algorithm, os.fsdecode(graph), weight, default, format)
    if format is not None:
        raise ValueError("format applies to graph files only")
    networkx = sys.modules.get("networkx")
    if networkx is not None and isinstance(graph, networkx.Graph):
        return _run_networkx(algorithm, graph, weight, default)
    igraph = sys.modules.get("igraph")
    if igraph is not None and isinstance(graph, igraph.Graph):
        return _run_igraph(algorithm, graph, weight, default)
    raise TypeError(
        "graph must be a networkx DiGraph or MultiDiGraph, a directed igraph Graph or the "
        f"path of a graph file, not {type(graph).__name__}"
    )


def _run_networkx(algorithm: str, graph, weight, default):
    if not graph.is_directed():
        raise ValueError(
            f"the graph is an undirected networkx {type(graph).__name__}; quarn runs on "
            "directed graphs (DiGraph, MultiDiGraph)"
        )
    return _quarn.run_networkx(algorithm, graph._succ, graph.is_multigraph(), weight, default)


def _run_igraph(algorithm: str, graph, weight, default):
    if not graph.is_directed():
        raise ValueError("the graph is an undirected igraph Graph; quarn runs on directed graphs")
    attributes = graph.es.attributes()
    if weight is None:
        weight = next((name for name in ("dist", "weight") if name in attributes), None)
    elif weight not in attributes and graph.ecount() > 0:
        raise ValueError(f"no edge of the graph has the attribute {weight!r}")
    weights = graph.es[weight] if weight is not None and graph.ecount() > 0 else None
    return _quarn.run_edge_list(
        algorithm, graph.vcount(), graph.get_edgelist(), weights, str(weight), default
    )


def _run_file(algorithm: str, path: str, weight, default, format):
    if not os.path.exists(path):
        raise FileNotFoundError(2, os.strerror(2), path)
    if weight is not None and not isinstance(weight, str):
        raise TypeError(f"the weight attribute of a file is named by a str, not {weight!r}")
    return _quarn.run_file(algorithm, path, format or "", weight, default)


def run_arrays(algorithm: str, sources, targets, weights=None, n: int | None = None):
    """Runs the metric plug-in ``algorithm`` on the graph whose edge i goes from node
    ``sources[i]`` to node ``targets[i]`` and weighs ``weights[i]``; returns a NumPy array of
    ``n`` float64 values, that of node k at index k.

    Args:
        algorithm: the name of a registered metric plug-in, such as "Vessom".
        sources, targets: one-dimensional integer arrays (any integer dtype, any strides) of
            node numbers from 0; lists are taken too. Each is read once, where it lies.
        weights: a one-dimensional array of float64, float32 or integers, one per edge;
            None weighs every edge 1.
        n: the number of nodes, for nodes that no edge touches; by default the largest
            node number plus one.

    Raises:
        CycleError: the plug-in refused a graph with a directed cycle; ``.cycle`` lists its
            node numbers.
        RefusedError: the plug-in refused the graph for another reason.
        TypeError: an array of another element type.
        ValueError: arrays of different lengths or more than one dimension, a negative
            node number or one not below n, an unknown or non-metric plug-in.
    """
    import numpy

    _load_automatic()
    sources, targets = numpy.asarray(sources), numpy.asarray(targets)
    if weights is not None:
        weights = numpy.asarray(weights)
    return _quarn.run_arrays(algorithm, sources, targets, weights, n)


def heaviest_path(
    algorithm: str,
    graph,
    weight=None,
    default: float | None = None,
    *,
    start=None,
    node_weight=None,
    default_node_weight: float | None = None,
    condense: bool = False,
    reverse: bool = False,
    format: str | None = None,
):
    """The heaviest path from ``start`` (by default from the node with the largest value),
    as quarn-run's --path gives it: its nodes, the weights of its edges and its total.

    Not available in this release: raises NotImplementedError. The arguments will be those
    of run(), and ``start`` a node key.
    """
    raise _not_yet("heaviest_path")


def schedule(
    algorithm: str,
    graph,
    weight=None,
    default: float | None = None,
    *,
    node_weight=None,
    default_node_weight: float | None = None,
    condense: bool = False,
    format: str | None = None,
):
    """The critical-path schedule of the graph (duration, earliest and latest start and
    finish, slack and whether it is critical, per node), as quarn-run's --schedule gives it.

    Not available in this release: raises NotImplementedError. The arguments will be those
    of run(), with node_weight the durations.
    """
    raise _not_yet("schedule")
