"""Run the quarn framework's metric plug-ins on the graphs you already hold.

A metric plug-in computes one number per node of a directed graph; the bundled one,
"Vessom", gives every node of a directed acyclic graph the largest total edge weight of a
path that starts there (0 for a node without outgoing edges)::

    import networkx as nx, quarn
    G = nx.DiGraph([("a", "b", {"dist": 2}), ("b", "c", {"dist": 3})])
    quarn.run("Vessom", G)            # {'a': 5.0, 'b': 3.0, 'c': 0.0}

Graphs may be networkx DiGraphs and MultiDiGraphs, directed igraph Graphs, graph files (any
file quarn-run reads: GraphML, CSV/TSV edge lists, Graphviz DOT), pandas DataFrames of
edges and NumPy arrays of edge ends (run_arrays). The model around the plug-in is quarn-run's: node weights, the reversed
graph, cycle groups condensed into one node each, the heaviest path (heaviest_path) and the
critical-path schedule (schedule); report() writes quarn-run's HTML report, which a notebook
shows. Plug-ins come from the package's own plug-in folder, the folders of the
colon-separated environment variable QUARN_PLUGIN_PATH and those given to load_plugins().

Runs from several threads are safe: the framework runs one plug-in at a time, so they take
turns, and the GIL is released while a plug-in runs. Ctrl-C (KeyboardInterrupt) ends a run
of the main thread between its phases (converting the graph, the plug-in's run, the
model's steps, making the result) and while it waits for another thread's plug-in; a
plug-in's own run is not cut short.
"""

from __future__ import annotations

import numbers
import os
import sys
import threading
import warnings
from typing import NamedTuple

__all__ = [
    "CycleError",
    "HeaviestPath",
    "PluginError",
    "PluginInfo",
    "PluginWarning",
    "ReadError",
    "RefusedError",
    "Report",
    "ScheduleRow",
    "WorkerScheduleRow",
    "heaviest_path",
    "load_plugins",
    "plugins",
    "report",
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
    """The plug-in refused the graph because it has a directed cycle; condense=True runs it
    with each group of nodes on cycles merged into one node. The text is the plug-in's
    message, then the cycle and that way through.

    Attributes:
        cycle: one directed cycle, the one quarn-run shows first (a shortest one through the
            first node of the largest group), as the list of its node keys in path order
            (the first node not repeated at the end): the keys of the values of run().
        groups: every group of nodes that lie on cycles (a strongly connected component of
            more than one node, or a node with a self-loop), each a list of node keys in
            node order; the largest group first.
    """

    def __init__(self, message: str, cycle: list, groups: list | None = None) -> None:
        super().__init__(message)
        self.cycle = cycle
        self.groups = [list(cycle)] if groups is None else groups


class HeaviestPath(NamedTuple):
    """The heaviest path of a run, as quarn-run's --path gives it.

    Attributes:
        nodes: its node keys in path order; with condense, a group of nodes on cycles is the
            frozenset of its members' keys.
        weights: the weight of each edge between two consecutive nodes.
        total: the path's weight, the start node's value: the edge weights plus, with
            node_weight, the weights of the nodes on it.
    """

    nodes: list
    weights: list[float]
    total: float


class ScheduleRow(NamedTuple):
    """One step of the critical-path schedule: its duration (its node weight), its earliest
    and latest start and finish, its slack (latest less earliest start) and whether it is
    critical (slack 0, up to 1e-9 of the total duration)."""

    node: object
    duration: float
    earliest_start: float
    earliest_finish: float
    latest_start: float
    latest_finish: float
    slack: float
    critical: bool


class WorkerScheduleRow(NamedTuple):
    """A ScheduleRow of a schedule on workers, with the step's start and finish in the list
    schedule and its worker (from 1)."""

    node: object
    duration: float
    earliest_start: float
    earliest_finish: float
    latest_start: float
    latest_finish: float
    slack: float
    critical: bool
    start: float
    finish: float
    worker: int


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
        for problem in _quarn.load_plugins([os.fsencode(f) for f in _automatic_folders()]):
            warnings.warn(problem, PluginWarning, stacklevel=3)


def load_plugins(*paths: str | bytes | os.PathLike) -> list[str]:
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
        problems = _quarn.load_plugins([os.fsencode(path) for path in paths])
    added = [info[0] for info in _quarn.plugin_list() if info[0] not in before]
    _load_automatic()
    if problems:
        raise PluginError("; ".join(problems))
    return added


def plugins() -> list[PluginInfo]:
    """The registered plug-ins, sorted by name."""
    _load_automatic()
    return [PluginInfo(*info) for info in _quarn.plugin_list()]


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
    source=None,
    target=None,
    nodes=None,
    node_id: str | None = None,
):
    """Runs the metric plug-in ``algorithm`` on ``graph`` and returns every node's value.

    Args:
        algorithm: the name of a registered metric plug-in, such as "Vessom".
        graph: one of
            - a networkx DiGraph or MultiDiGraph (parallel edges kept), or a view of one;
              the result is a dict keyed by the graph's own node objects, in node order;
            - a directed igraph Graph; the result is a dict keyed by ``vs["name"]`` in
              vertex order when every vertex has a name and no two share one, else a list
              in vertex order;
            - a path (str, bytes or os.PathLike, as open() takes it) to a graph file that
              quarn-run reads: GraphML (.graphml, .xml), a CSV or TSV edge list with a
              header row (.csv, .tsv), an edge list without one as SNAP, networkx's
              write_edgelist and igraph's NCOL writer save it (.txt, .edges, .el, .ncol,
              .edgelist), Graphviz DOT (.dot, .gv), GML (.gml), GEXF (.gexf) or
              node-link JSON (.json), compressed or not; the result is a dict in the
              file's order, keyed
              by the names quarn-run shows the nodes by (the node attribute "name" when
              every node has one, else "label" when every node has one) when no two nodes
              share a name, else by node id (text that is not UTF-8 decoded with
              "surrogateescape");
            - a pandas DataFrame with one edge per row, from its column ``source`` to its
              column ``target`` (by default the first two columns, as quarn-run takes a
              CSV file's); the result is a dict keyed by the values of those columns, in
              the order quarn-run meets them in a CSV file (row by row, source first). Its
              weight rule is the file's, over the other columns; a missing value (NaN,
              None, NA: pandas' marks of an empty field) weighs ``default``, as an empty
              field of a CSV file does in quarn-run.
        weight: the edge attribute (a DataFrame's column) that holds each edge's weight.
            None is quarn-run's rule: "dist" if some edge has it, else "weight"; with
            neither, every edge weighs 1 when the edges have no numeric attribute at all, so
            that the values count edges, and numeric attributes of other names are a
            ValueError naming them. False reads no edge attribute, as quarn-run's
            --no-dist: every edge weighs ``default``, else 1 (0 with node_weight and in a
            schedule, where the nodes carry the weight).
        default: the weight of an edge without a value of that attribute (None and
            missing values alike): 0 when not given. Given, it also silences the rule, as
            quarn-run's --default-dist does: without "dist" every edge weighs ``default``.
        node_weight: the node attribute that holds each node's own weight, counted on every
            path through the node: a node's value is its weight plus the largest of 0 and,
            over its outgoing edges, the edge's weight plus the target's value. Edges then
            weigh 0 when the rule finds no edge weights, unless ``default`` says otherwise.
            For a DataFrame, a mapping (dict or pandas Series) from node to weight; a node
            it names that no edge does is a node without edges.
        default_node_weight: the weight of a node without a value of node_weight (0).
        condense: merge each group of nodes on cycles into one node (its node weight the sum
            of its members'), run on that acyclic graph and give every member its group's
            value; edges inside a group are dropped.
        reverse: run on the reversed graph: each node's value is that of the heaviest path
            ending there.
        format: the file format (a name quarn-run's --format takes, such as "graphml" or
            "csv") of a path whose extension does not tell it.
        source, target: the columns of a DataFrame's edge ends.
        nodes: the path of a node table (CSV or TSV with a header row, compressed or
            not) for a graph file, as quarn-run's --nodes: each column but the ids is a node
            attribute of the file (numeric when every value is a number), for node_weight,
            a schedule's durations and the names; an id no edge names is a node without
            edges. A repeated id, or a column the file has as a node attribute already, is
            a ReadError.
        node_id: the column of ``nodes`` that holds the node ids (the first by default).

    NaN weights are taken as quarn-run takes them: an edge (or node) weighing NaN makes
    the paths through it NaN, and a NaN path takes no part in the largest, so a node whose
    every path is NaN has the value 0; the heaviest path and the schedule leave such paths
    out likewise. Only a DataFrame's NaN is a missing value, which weighs ``default``.

    Raises:
        CycleError: the plug-in refused a graph with a directed cycle; the text names one
            cycle and condense=True, ``.cycle`` is that cycle, ``.groups`` every group of
            nodes on cycles.
        RefusedError: the plug-in refused the graph for another reason.
        TypeError: an edge's or node's weight is not a number (the text names it), or the
            graph is of no kind listed above.
        ValueError: the graph is undirected, the plug-in does not exist (the text suggests
            a near name) or is not a metric plug-in, a weight attribute named is on no edge
            (or node), the weight rule found only numeric edge attributes of other names,
            or a DataFrame lacks a column named or an edge end.
        FileNotFoundError, ReadError: a file that does not exist or cannot be read.
    """
    return _dispatch(
        algorithm, graph, weight, default, node_weight, default_node_weight, condense, reverse,
        format, None, "values", source, target, nodes, node_id
    )


def _dispatch(
    algorithm, graph, weight, default, node_weight, default_node_weight, condense, reverse,
    format, start, wanted, source=None, target=None, nodes=None, node_id=None, workers=0
):
    if weight is True:
        raise TypeError("weight is an attribute name, None (the rule) or False (no attribute)")
    default = _float_or_none(default, "default")
    if node_weight is None and default_node_weight is not None:
        raise ValueError("default_node_weight applies only with node_weight")
    default_node_weight = _float_or_none(default_node_weight, "default_node_weight") or 0.0
    model = (node_weight, default_node_weight, bool(reverse), bool(condense), start, wanted,
             workers)
    _load_automatic()
    if node_id is not None and nodes is None:
        raise ValueError("node_id names a column of nodes, which is not given")
    if nodes is not None and not isinstance(graph, (str, bytes, os.PathLike)):
        raise ValueError("nodes applies to graph files only")
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(graph, pandas.DataFrame):
        if format is not None:
            raise ValueError("format applies to graph files only")
        return _run_frame(algorithm, graph, source, target, weight, default, model)
    if source is not None or target is not None:
        raise ValueError("source and target apply to DataFrames only")
    if isinstance(graph, (str, bytes, os.PathLike)):
        return _run_file(algorithm, graph, weight, default, format, model, nodes, node_id)
    if format is not None:
        raise ValueError("format applies to graph files only")
    networkx = sys.modules.get("networkx")
    if networkx is not None and isinstance(graph, networkx.Graph):
        return _run_networkx(algorithm, graph, weight, default, model)
    igraph = sys.modules.get("igraph")
    if igraph is not None and isinstance(graph, igraph.Graph):
        return _run_igraph(algorithm, graph, weight, default, model)
    raise TypeError(
        "graph must be a networkx DiGraph or MultiDiGraph, a directed igraph Graph, a pandas "
        f"DataFrame of edges or the path of a graph file, not {type(graph).__name__}"
    )


def _run_networkx(algorithm: str, graph, weight, default, model):
    if not graph.is_directed():
        raise ValueError(
            f"the graph is an undirected networkx {type(graph).__name__}; quarn runs on "
            "directed graphs (DiGraph, MultiDiGraph)"
        )
    node_weight, default_node_weight, reverse, condense, start, wanted, workers = model
    node_weights = None
    if node_weight is not None:
        data = graph._node
        node_weights = [data[node].get(node_weight) for node in graph._succ]
    start_id = None
    if start is not None:
        if start not in graph:
            raise ValueError(f"the graph has no node {start!r}")
        start_id = next(i for i, node in enumerate(graph._succ) if node == start)
    return _quarn.run_networkx(
        algorithm, graph._succ, graph.is_multigraph(), weight, default, node_weights,
        str(node_weight), default_node_weight, reverse, condense, start_id, wanted,
        workers=workers
    )


def _all_numbers(values) -> bool:
    return all(value is None or isinstance(value, numbers.Real) for value in values)


def _run_igraph(algorithm: str, graph, weight, default, model):
    if not graph.is_directed():
        raise ValueError("the graph is an undirected igraph Graph; quarn runs on directed graphs")
    node_weight, default_node_weight, reverse, condense, start, wanted, workers = model
    attributes = graph.es.attributes()
    if weight is None or weight is False:
        weight, missing = _quarn.choose_weight(
            "dist" in attributes,
            "weight" in attributes,
            lambda: [
                repr(name)
                for name in attributes
                if name not in ("dist", "weight") and _all_numbers(graph.es[name])
            ],
            default,
            node_weight is not None or wanted == "schedule",
            weight is False,
        )
    else:
        if weight not in attributes and graph.ecount() > 0:
            if weight in graph.vs.attributes():
                raise ValueError(
                    f"{weight!r} is a vertex attribute; give it as node_weight={weight!r}"
                )
            raise ValueError(f"no edge of the graph has the attribute {weight!r}")
        missing = 0.0 if default is None else default
    weights = graph.es[weight] if weight is not None and graph.ecount() > 0 else None
    node_weights = None
    if node_weight is not None:
        if node_weight not in graph.vs.attributes():
            raise ValueError(f"no vertex of the graph has the attribute {node_weight!r}")
        node_weights = graph.vs[node_weight]
    keys = _vertex_names(graph)
    if keys is None:
        start = _vertex_number(start)
    elif start is not None:
        try:
            start = keys.index(start)
        except ValueError:
            raise ValueError(f"the graph has no vertex named {start!r}") from None
    # The graph itself: its edge list is read from igraph's arrays where the module can.
    return _quarn.run_edge_list(
        algorithm, graph.vcount(), graph, weights, str(weight), missing,
        node_weights, str(node_weight), default_node_weight, reverse, condense, start, wanted,
        keys, workers=workers
    )


def _vertex_names(graph) -> list | None:
    """The vertices' names (vs["name"]) as the keys of a result, when every vertex has one
    and no two share it; else None, the vertices keyed by number."""
    if "name" not in graph.vs.attributes():
        return None
    names = graph.vs["name"]
    if None in names:
        return None
    try:
        if len(set(names)) != len(names):
            return None
    except TypeError:  # a name that cannot be a key
        return None
    return names


def _vertex_number(start):
    if start is None:
        return None
    if isinstance(start, bool) or not isinstance(start, numbers.Integral):
        raise TypeError(f"start must be a vertex number, not {start!r}")
    return int(start)


def _run_file(algorithm: str, graph, weight, default, format, model, nodes=None, node_id=None):
    # As open() takes it: the bytes os.fsencode gives go to the system unchanged.
    path = os.fsencode(graph)
    if not os.path.exists(path):
        raise FileNotFoundError(2, os.strerror(2), os.fspath(graph))
    nodes_path = b""
    if nodes is not None:
        if not isinstance(nodes, (str, bytes, os.PathLike)):
            raise TypeError(f"nodes is the path of a node table, not {nodes!r}")
        nodes_path = os.fsencode(nodes)
        if not os.path.exists(nodes_path):
            raise FileNotFoundError(2, os.strerror(2), os.fspath(nodes))
    if node_id is not None and not isinstance(node_id, str):
        raise TypeError(f"node_id is a column name, a str, not {node_id!r}")
    node_weight, default_node_weight, reverse, condense, start, wanted, workers = model
    no_weight = weight is False
    if no_weight:
        weight = None
    for name, value in (("weight", weight), ("node_weight", node_weight), ("start", start)):
        if value is not None and not isinstance(value, str):
            raise TypeError(f"the {name} of a file is named by a str, not {value!r}")
    if start is not None:
        start = start.encode("utf-8", "surrogateescape")  # the file's bytes, as ids are decoded
    return _quarn.run_file(
        algorithm, path, format or "", weight, no_weight, default, node_weight,
        default_node_weight, reverse, condense, start, wanted, nodes_path, node_id or "",
        workers=workers
    )


def _frame_column(frame, name, what: str):
    if name not in frame.columns:
        raise ValueError(
            f"the DataFrame has no column {name!r} for {what}; it has "
            + ", ".join(repr(c) for c in frame.columns[:5])
            + (f" and {len(frame.columns) - 5} more" if len(frame.columns) > 5 else "")
        )
    column = frame[name]
    if getattr(column, "ndim", 1) != 1:
        raise ValueError(f"the DataFrame has more than one column {name!r}")
    return column


def _frame_numbers(column, name, missing: float, where: str):
    """The column as float64, a missing value weighing missing; TypeError naming the first
    value that is not a number, by its label in column (where says what labels are)."""
    import numpy
    import pandas

    absent = column.isna().to_numpy()
    if pandas.api.types.is_numeric_dtype(column.dtype):
        values = column.to_numpy(dtype=numpy.float64, na_value=numpy.nan)
    else:
        # Text is no number, as everywhere in the package; only object columns are looked at
        # value by value.
        for label, value in column[~absent].items():
            if isinstance(value, (str, bytes)) or not isinstance(value, numbers.Real):
                raise TypeError(
                    f"{where} {label!r} has {name!r} = {value!r} ({type(value).__name__}), which "
                    "is not a number"
                )
        values = column.to_numpy(dtype=numpy.float64, na_value=numpy.nan)
    if absent.any():
        values = numpy.where(absent, missing, values)
    return values


def _plain_integers(dtype) -> bool:
    """Whether a column of dtype holds NumPy integers that int64 holds too."""
    import numpy

    return isinstance(dtype, numpy.dtype) and (
        dtype.kind == "i" or (dtype.kind == "u" and dtype.itemsize < 8))


def _run_frame(algorithm: str, frame, source, target, weight, default, model):
    import numpy
    import pandas

    node_weight, default_node_weight, reverse, condense, start, wanted, workers = model
    columns = list(frame.columns)
    if source is None or target is None:
        if len(columns) < 2:
            raise ValueError("the DataFrame needs two columns, the edges' source and target")
        # As quarn-run takes a CSV file's: the first two columns, less the one named.
        if source is None:
            source = columns[1] if target == columns[0] else columns[0]
        if target is None:
            target = columns[1] if source == columns[0] else columns[0]
    if source == target:
        raise ValueError(f"source and target name the same column {source!r}")
    sources = _frame_column(frame, source, "source")
    targets = _frame_column(frame, target, "target")
    absent = sources.isna().to_numpy()
    if absent.any():
        raise ValueError(f"row {sources.index[absent.argmax()]!r} has no {source!r}")
    # As in quarn-run's CSV files, a row without a target is a node without edges.
    edge_rows = ~targets.isna().to_numpy()
    row_count = len(frame)
    # Nodes in the order quarn-run meets them in a CSV file: row by row, source first.
    numbered = None
    if all(_plain_integers(c.dtype) for c in (sources, targets)):
        numbered = _quarn.first_seen(sources.to_numpy(), targets.to_numpy())
    if numbered is not None:
        codes, uniques = numbered
    else:
        ends = pandas.concat([sources, targets], ignore_index=True)
        row_major = numpy.arange(2 * row_count).reshape(2, row_count).T.ravel()
        codes, uniques = pandas.factorize(ends.take(row_major))
        codes = codes.reshape(row_count, 2)
    keys = uniques.tolist() if hasattr(uniques, "tolist") else list(uniques)
    all_edges = bool(edge_rows.all())
    if not all_edges:
        codes = codes[edge_rows]
    edge_count = len(codes)

    node_weighted = node_weight is not None or wanted == "schedule"
    others = [c for c in columns if c != source and c != target]
    if weight is None or weight is False:
        def numeric(c):
            dtype = frame[c].dtype
            return pandas.api.types.is_numeric_dtype(dtype) and not pandas.api.types.is_bool_dtype(dtype)
        chosen, missing = _quarn.choose_weight(
            "dist" in others,
            "weight" in others and numeric("weight"),
            lambda: [repr(c) for c in others if c not in ("dist", "weight") and numeric(c)],
            default,
            node_weighted,
            weight is False,
        )
    else:
        if weight == source or weight == target:
            raise ValueError(f"weight names the edge end column {weight!r}")
        chosen, missing = weight, 0.0 if default is None else default
    if chosen is None:
        weights = numpy.full(edge_count, missing)
    else:
        column = _frame_column(frame, chosen, "the weight")
        weights = _frame_numbers(column if all_edges else column[edge_rows], chosen, missing, "row")

    node_weights = None
    if node_weight is not None:
        if isinstance(node_weight, (str, bytes)) or not hasattr(node_weight, "keys"):
            raise TypeError(
                "the node weights of a DataFrame are a mapping from node to weight (a dict or "
                f"a pandas Series), not {type(node_weight).__name__}"
            )
        table = node_weight if isinstance(node_weight, pandas.Series) else pandas.Series(
            dict(node_weight), dtype=object)
        if not table.index.is_unique:
            raise ValueError("the node weights name a node twice")
        # Nodes of the table that no edge names are nodes all the same, without edges.
        extra = table.index[~table.index.isin(uniques)]
        keys += extra.tolist()
        node_weights = _frame_numbers(
            table.reindex(pandas.Index(keys, tupleize_cols=False)), "node_weight",
            default_node_weight, "node")
    half = codes[:, 0], codes[:, 1]
    start_id = None
    if start is not None:
        index = pandas.Index(keys, tupleize_cols=False)
        try:
            start_id = index.get_loc(start)
        except (KeyError, TypeError):
            raise ValueError(f"the DataFrame has no node {start!r}") from None
    result = _quarn.run_arrays(
        algorithm, half[0], half[1], weights, len(keys), node_weights, bool(reverse),
        bool(condense), start_id, wanted, keys, workers=workers
    )
    if wanted != "values":
        return result
    return dict(zip(keys, result.tolist()))


def run_arrays(
    algorithm: str,
    sources,
    targets,
    weights=None,
    n: int | None = None,
    *,
    node_weights=None,
    condense: bool = False,
    reverse: bool = False,
):
    """Runs the metric plug-in ``algorithm`` on the graph whose edge i goes from node
    ``sources[i]`` to node ``targets[i]`` and weighs ``weights[i]``; returns a NumPy array of
    ``n`` float64 values, that of node k at index k.

    Args:
        algorithm: the name of a registered metric plug-in, such as "Vessom".
        sources, targets: one-dimensional integer arrays (any integer dtype, any strides) of
            node numbers from 0; lists are taken too. Each is read once, where it lies.
        weights: a one-dimensional array of float64, float32 or integers, one per edge;
            None weighs every edge 1 (0 with node_weights, where the nodes carry the weight).
        n: the number of nodes, for nodes that no edge touches; by default the largest
            node number plus one, or the length of node_weights when that is more. Node
            numbers are at most 4294967293 (n at most 4294967294), what the host holds.
        node_weights: one number per node, each node's own weight (as run's node_weight).
        condense, reverse: as for run().

    Raises:
        CycleError: the plug-in refused a graph with a directed cycle; ``.cycle`` and
            ``.groups`` list node numbers.
        RefusedError: the plug-in refused the graph for another reason.
        TypeError: an array of another element type.
        ValueError: arrays of different lengths or more than one dimension, a negative
            node number or one not below n (or above what the host holds), node_weights not
            one per node, an unknown or non-metric plug-in, or an algorithm name with a NUL.
    """
    import numpy

    _load_automatic()
    sources, targets = numpy.asarray(sources), numpy.asarray(targets)
    if weights is not None:
        weights = numpy.asarray(weights)
    if node_weights is not None:
        node_weights = numpy.asarray(node_weights, dtype=numpy.float64)
    return _quarn.run_arrays(
        algorithm, sources, targets, weights, n, node_weights, bool(reverse), bool(condense),
        None, "values", None
    )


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
    source=None,
    target=None,
    nodes=None,
    node_id: str | None = None,
) -> HeaviestPath:
    """The heaviest path from ``start``, as quarn-run's --path gives it: its nodes, the
    weights of its edges and its total, the start's value.

    Takes the arguments of run(). ``start`` is a node key, as run() keys the nodes (a node
    object for networkx; a vertex name for igraph when the values are keyed by names, else
    a vertex number; a node id, else a name, for files, as --path=NODE takes them; a value
    of a DataFrame's end columns); None starts at the node with the
    largest value (the first in node order among equals). Each step follows the first
    outgoing edge whose weight plus its target's value makes up the node's value. With
    reverse=True the path is the heaviest one ending at ``start``, listed in the graph's own
    direction; with condense=True a group of nodes on cycles is one step, the frozenset of
    its members. A graph without nodes has the empty path of total 0.

    Raises: as run(); ValueError also for a start that is no node of the graph.
    """
    nodes, weights, total = _dispatch(
        algorithm, graph, weight, default, node_weight, default_node_weight, condense, reverse,
        format, start, "path", source, target, nodes, node_id
    )
    return HeaviestPath(nodes, weights, total)


def schedule(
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
    frame: bool | None = None,
    source=None,
    target=None,
    nodes=None,
    node_id: str | None = None,
    workers: int | None = None,
):
    """The critical-path schedule of a graph of steps, as quarn-run's --schedule gives it:
    per node its duration, earliest start and finish, latest start and finish, slack and
    whether it is critical.

    Takes the arguments of run(). ``node_weight`` names the durations (for a DataFrame: a
    mapping from node to duration); without it every
    step takes 0 and the edge weights carry all the time, as in an activity-on-arrow
    network. Edge weights are lags between the end of one step and the start of the next;
    edges without one weigh 0 unless ``default`` says otherwise. A step starts at 0 at the
    earliest; the project's total duration is the largest earliest finish. It is computed
    from two runs of the plug-in, on the graph and on its reverse. With condense=True each
    member of a group of nodes on cycles has its group's times, the group's duration the
    sum of its members'. With reverse=True an edge leads from a step to a step it needs
    (``a depends on b`` as the edge a -> b): the schedule is that of the reversed graph.

    With ``workers=N`` the steps are also scheduled on N identical workers, as quarn-run's
    --workers does: list scheduling, a known heuristic rather than an optimum. A step is
    ready once every step before it has finished (plus the lag); whenever a worker is free,
    the ready step with the longest remaining chain (its own duration included) starts on
    the free worker of the lowest number, ties to the step first in node order. Each row
    then has its ``start``, ``finish`` and ``worker`` (from 1), a WorkerScheduleRow; the
    makespan is the last finish.

    Returns:
        a list of ScheduleRow (WorkerScheduleRow with workers) in node order; or, with
        frame=True, or frame=None (the default) when pandas is installed, a pandas
        DataFrame of those columns indexed by node, whose
        ``attrs["total_duration"]`` is the total duration and, with workers,
        ``attrs["workers"]`` and ``attrs["makespan"]`` the workers and the makespan.

    Raises: as run(); ImportError for frame=True without pandas; TypeError for workers that
    is not a whole number, ValueError for one below 1 or above 1000000.
    """
    if workers is None:
        workers = 0
    elif isinstance(workers, bool) or not isinstance(workers, numbers.Integral):
        raise TypeError(f"workers is a whole number, not {workers!r}")
    elif not 1 <= workers <= 1000000:
        raise ValueError(f"workers is a whole number from 1 to 1000000, not {workers!r}")
    keys, columns, total, makespan = _dispatch(
        algorithm, graph, weight, default, node_weight, default_node_weight, condense,
        bool(reverse), format, None, "schedule", source, target, nodes, node_id, int(workers)
    )
    if frame is None:
        try:
            import pandas  # noqa: F401
        except ImportError:
            frame = False
        else:
            frame = True
    row_type = WorkerScheduleRow if workers else ScheduleRow
    if not frame:
        return [row_type(*row) for row in zip(keys, *columns)]
    import pandas

    table = pandas.DataFrame(
        dict(zip(row_type._fields[1:], columns)),
        index=pandas.Index(keys, name="node", tupleize_cols=False),
    )
    table.attrs["total_duration"] = total
    if workers:
        table.attrs["workers"] = int(workers)
        table.attrs["makespan"] = makespan
    return table


class Report:
    """quarn-run's HTML report of a run (report()): one page that opens in a browser from
    disk with nothing to fetch, and shows itself in a notebook.

    Attributes:
        html: the page, as text.
        path: the file it was written to, or None.
        nodes: how many nodes the graph has.
    """

    #: Above this many nodes a notebook shows a compact form (the summary and the critical
    #: path), not the page, which holds every node and would weigh on the notebook file.
    notebook_max_nodes = 20000

    def __init__(self, html: str, path=None) -> None:
        self.html = html
        self.path = path
        self._data = None

    def _summary(self) -> dict:
        if self._data is None:
            import json

            start = self.html.index('id="report-data">') + len('id="report-data">')
            self._data = json.loads(self.html[start:self.html.index("</script>", start)])
        return self._data

    @property
    def nodes(self) -> int:
        return self._summary()["nodes"]

    def save(self, path) -> None:
        """Writes the page to path, replacing a file there only once it is whole."""
        path = os.fspath(path)
        folder = os.path.dirname(os.path.abspath(path))
        import tempfile

        handle, temporary = tempfile.mkstemp(dir=folder, prefix=".report.", suffix=".html")
        try:
            with os.fdopen(handle, "w", encoding="utf-8") as out:
                out.write(self.html)
            os.chmod(temporary, 0o666 & ~_umask())
            os.replace(temporary, path)
        except BaseException:
            try:
                os.unlink(temporary)
            except OSError:
                pass
            raise
        self.path = path

    def _repr_html_(self) -> str:
        import html

        data = self._summary()
        if data["nodes"] > self.notebook_max_nodes:
            names = [data["names"][n] for n in data["path"]]
            where = f" Open {html.escape(os.fspath(self.path))} for the whole report." \
                if self.path is not None else " Save it (save()) to see the whole report."
            return (f"<div><b>{html.escape(data['title'])}</b>: {data['nodes']} nodes, "
                    f"{data['edges']} edges, weight {html.escape(data['weight'])}, total "
                    f"{data['total']}.<br>Critical path: "
                    f"{html.escape(' -> '.join(names))}.<br><i>{where.strip()}</i></div>")
        # In a frame of its own, so that its styles, scripts and ids stay out of the notebook's.
        return (f'<iframe srcdoc="{html.escape(self.html, quote=True)}" '
                'style="width: 100%; height: 900px; border: 1px solid #d0d7de"></iframe>')

    def __repr__(self) -> str:
        return f"<quarn.Report of {self.nodes} nodes{'' if self.path is None else ' at ' + repr(self.path)}>"


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def report(
    algorithm: str,
    graph,
    weight=None,
    default: float | None = None,
    *,
    path=None,
    node_weight: str | None = None,
    default_node_weight: float | None = None,
    condense: bool = False,
    reverse: bool = False,
    schedule: bool = False,
    format: str | None = None,
    nodes=None,
    node_id: str | None = None,
    svg_max_nodes: int = 2000,
) -> Report:
    """quarn-run's HTML report (-o report.html) of a run: the summary and the critical path,
    the drawing (with pan and zoom; clicking a node lights its heaviest path), a table of
    every node to sort and filter, and with schedule=True the Gantt chart.

    Takes the arguments of run() for a graph file (a path), with ``node_weight`` a node
    attribute's name; a networkx or igraph graph is written to a GraphML file first (its
    node keys as ids, which must be text GraphML holds). ``path``, when given, is where the
    page is written (replacing a file there only once it is whole); the Report returned
    shows itself in a notebook. Above ``svg_max_nodes`` nodes the drawing is partial (the
    heaviest path and its neighbours) and the table still whole.

    Raises: as run(); TypeError for a graph of another kind.
    """
    import tempfile

    _load_automatic()
    if isinstance(svg_max_nodes, bool) or not isinstance(svg_max_nodes, int) or \
            not 1 <= svg_max_nodes <= 1_000_000_000:
        raise ValueError(f"svg_max_nodes is a whole number from 1 to 1000000000, not "
                         f"{svg_max_nodes!r}")
    for name, value in (("weight", weight), ("node_weight", node_weight)):
        if value is not None and value is not False and not isinstance(value, str):
            raise TypeError(f"the {name} of a report is named by a str, not {value!r}")
    no_weight = weight is False
    arguments = (algorithm, format or "", None if no_weight else weight, no_weight,
                 _float_or_none(default, "default"), node_weight,
                 _float_or_none(default_node_weight, "default_node_weight") or 0.0,
                 bool(reverse), bool(condense), bool(schedule))
    if nodes is not None and not isinstance(nodes, (str, bytes, os.PathLike)):
        raise TypeError(f"nodes is the path of a node table, not {nodes!r}")
    table = (os.fsencode(nodes) if nodes is not None else b"", node_id or "")

    def from_file(file):
        file = os.fsencode(file)
        if not os.path.exists(file):
            raise FileNotFoundError(2, os.strerror(2), os.fsdecode(file))
        name, format_name, *rest = arguments
        page = _quarn.report_file(name, file, format_name, *rest, *table, svg_max_nodes)
        return page.decode("utf-8")

    if isinstance(graph, (str, bytes, os.PathLike)):
        page = from_file(graph)
    else:
        with tempfile.TemporaryDirectory() as folder:
            file = os.path.join(folder, "graph.graphml")
            kind = type(graph).__module__.split(".")[0]
            if kind == "networkx":
                import networkx

                networkx.write_graphml(graph, file)
            elif kind == "igraph":
                graph.write_graphml(file)
            else:
                raise TypeError("report() takes a graph file, a networkx graph or an igraph "
                                f"Graph, not {type(graph).__name__}")
            page = from_file(file)
    result = Report(page)
    if path is not None:
        result.save(path)
    return result
