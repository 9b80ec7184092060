# Type stubs of the package quarn.
import os
from typing import Any, Literal, NamedTuple, overload

import numpy as np
import numpy.typing as npt

__version__: str

class PluginInfo(NamedTuple):
    name: str
    group: str
    category: str
    release: str
    library: str

class PluginWarning(UserWarning): ...
class PluginError(RuntimeError): ...
class RefusedError(ValueError): ...

class CycleError(RefusedError):
    cycle: list[Any]
    groups: list[list[Any]]
    def __init__(
        self, message: str, cycle: list[Any], groups: list[list[Any]] | None = ...
    ) -> None: ...

class HeaviestPath(NamedTuple):
    nodes: list[Any]
    weights: list[float]
    total: float

class ScheduleRow(NamedTuple):
    node: Any
    duration: float
    earliest_start: float
    earliest_finish: float
    latest_start: float
    latest_finish: float
    slack: float
    critical: bool

class WorkerScheduleRow(NamedTuple):
    node: Any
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
    msg: str
    filename: str
    lineno: int
    colno: int
    def __init__(self, msg: str, filename: str, lineno: int, colno: int) -> None: ...

def load_plugins(*paths: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> list[str]: ...
def plugins() -> list[PluginInfo]: ...
@overload
def run(
    algorithm: str,
    graph: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    weight: str | Literal[False] | None = ...,
    default: float | None = ...,
    *,
    node_weight: Any = ...,
    default_node_weight: float | None = ...,
    condense: bool = ...,
    reverse: bool = ...,
    format: str | None = ...,
    source: None = ...,
    target: None = ...,
    nodes: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = ...,
    node_id: str | None = ...,
) -> dict[str, float]: ...
@overload
def run(
    algorithm: str,
    graph: Any,
    weight: Any = ...,
    default: float | None = ...,
    *,
    node_weight: Any = ...,
    default_node_weight: float | None = ...,
    condense: bool = ...,
    reverse: bool = ...,
    format: None = ...,
    source: Any = ...,
    target: Any = ...,
    nodes: None = ...,
    node_id: None = ...,
) -> dict[Any, float] | list[float]: ...
def run_arrays(
    algorithm: str,
    sources: npt.ArrayLike,
    targets: npt.ArrayLike,
    weights: npt.ArrayLike | None = ...,
    n: int | None = ...,
    *,
    node_weights: npt.ArrayLike | None = ...,
    condense: bool = ...,
    reverse: bool = ...,
) -> npt.NDArray[np.float64]: ...
def heaviest_path(
    algorithm: str,
    graph: Any,
    weight: Any = ...,
    default: float | None = ...,
    *,
    start: Any = ...,
    node_weight: Any = ...,
    default_node_weight: float | None = ...,
    condense: bool = ...,
    reverse: bool = ...,
    format: str | None = ...,
    source: Any = ...,
    target: Any = ...,
    nodes: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = ...,
    node_id: str | None = ...,
) -> HeaviestPath: ...
def schedule(
    algorithm: str,
    graph: Any,
    weight: Any = ...,
    default: float | None = ...,
    *,
    node_weight: Any = ...,
    default_node_weight: float | None = ...,
    condense: bool = ...,
    reverse: bool = ...,
    format: str | None = ...,
    frame: bool | None = ...,
    source: Any = ...,
    target: Any = ...,
    nodes: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = ...,
    node_id: str | None = ...,
    workers: int | None = ...,
) -> Any: ...

class Report:
    html: str
    path: str | os.PathLike[str] | None
    notebook_max_nodes: int
    def __init__(self, html: str, path: str | os.PathLike[str] | None = ...) -> None: ...
    @property
    def nodes(self) -> int: ...
    def save(self, path: str | os.PathLike[str]) -> None: ...
    def _repr_html_(self) -> str: ...

def report(
    algorithm: str,
    graph: Any,
    weight: str | Literal[False] | None = ...,
    default: float | None = ...,
    *,
    path: str | os.PathLike[str] | None = ...,
    node_weight: str | None = ...,
    default_node_weight: float | None = ...,
    condense: bool = ...,
    reverse: bool = ...,
    schedule: bool = ...,
    format: str | None = ...,
    nodes: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = ...,
    node_id: str | None = ...,
    svg_max_nodes: int = ...,
) -> Report: ...
