"""Shared helpers of the quarn tests: the obvious reference computation and random DAGs."""

import math
import random

import networkx as nx
import pytest


def reference_values(graph, weight="dist", default=0.0):
    """Every node's heaviest-path value the obvious way: nodes in reverse topological order,
    each the largest of 0 and weight + successor's value over its out-edges (a NaN sum
    takes no part); keyed in the graph's node order."""
    value = {}
    for node in reversed(list(nx.topological_sort(graph))):
        best = 0.0
        for _, target, w in graph.out_edges(node, data=weight, default=default):
            total = (default if w is None else w) + value[target]
            if total > best:
                best = total
        value[node] = best
    return {node: value[node] for node in graph}


def random_dag(nodes, edges_per_node, seed, multigraph=False, nan_share=0.01):
    """A random DAG: edges from a lower to a higher rank of a random permutation, weights in
    [-1, 10) with some NaN, node keys in no topological order."""
    rng = random.Random(seed)
    rank = list(range(nodes))
    rng.shuffle(rank)
    graph = nx.MultiDiGraph() if multigraph else nx.DiGraph()
    graph.add_nodes_from(range(nodes))
    for _ in range(edges_per_node * nodes):
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if rank[a] == rank[b]:
            continue
        if rank[a] > rank[b]:
            a, b = b, a
        w = math.nan if rng.random() < nan_share else rng.uniform(-1, 10)
        graph.add_edge(a, b, dist=w)
    return graph


def assert_same_values(got, expected):
    assert list(got) == list(expected)  # the graph's own keys, in its node order
    for key in expected:
        assert got[key] == pytest.approx(expected[key], rel=1e-12, abs=1e-12), key
