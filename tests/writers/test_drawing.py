"""The SVG drawing read back as XML: its orientation, which edges carry labels, a condensed
group as one node, and a partial drawing's caption and its bound on a hub's neighbours.

QUARN_RUN names the program.
"""
import os
import re
import subprocess
import xml.etree.ElementTree as ET

import pytest

QUARN_RUN = os.environ.get("QUARN_RUN")
SVG = "{http://www.w3.org/2000/svg}"


def centre(node):
    """The middle of a node's outline (a rounded box is a path, an ellipse an ellipse)."""
    shape = node.find(SVG + "path")
    if shape is None:
        shape = node.find(SVG + "polygon")
    if shape is None:
        shape = node.find(SVG + "ellipse")
        return float(shape.get("cx")), float(shape.get("cy"))
    outline = shape.get("d") or shape.get("points")
    numbers = [float(x) for x in re.findall(r"-?\d+(?:\.\d+)?", outline)]
    xs, ys = numbers[0::2], numbers[1::2]
    return (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2


def draw(tmp_path, edges, *options):
    """quarn-run Vessom on the edge list (source, target[, weight]) drawn as SVG: the
    drawing's nodes {title: texts}, edges {title: texts}, the caption's lines, the centre of
    each node by title, and standard error."""
    source = tmp_path / "graph.csv"
    weighted = all(len(e) == 3 for e in edges)
    with open(source, "w") as f:
        f.write("source,target,dist\n" if weighted else "source,target\n")
        for e in edges:
            f.write(",".join(str(x) for x in e) + "\n")
    out = tmp_path / "graph.svg"
    done = subprocess.run([QUARN_RUN, "Vessom", str(source), "-o", str(out), *options],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    root = ET.parse(out).getroot()
    nodes, links, centres, caption = {}, {}, {}, []
    for g in root.iter(SVG + "g"):
        kind = g.get("class")
        title = g.findtext(SVG + "title")
        texts = [t.text or "" for t in g.findall(SVG + "text")]
        if kind == "node":
            nodes[title] = texts
            centres[title] = centre(g)
        elif kind == "edge":
            links[title] = texts
        elif kind == "graph":
            caption = texts
    return nodes, links, caption, centres, done.stderr


def titles_by_name(nodes):
    return {texts[0]: title for title, texts in nodes.items()}


def ends(title):
    source, target = title.split("->")
    return source, target


@pytest.mark.parametrize("edges, across", [
    # A chain of twelve: deep and narrow, it goes down the page.
    ([("a%02d" % i, "a%02d" % (i + 1)) for i in range(11)], False),
    # Two nodes that each lead to the same twelve: shallow and wide, it goes across.
    ([(s, "t%02d" % i) for s in ("s1", "s2") for i in range(12)], True),
])
def test_orientation_follows_the_shape(tmp_path, edges, across):
    nodes, links, _, centres, _ = draw(tmp_path, edges, "-q")
    for title in links:
        (sx, sy), (tx, ty) = (centres[n] for n in ends(title))
        if across:
            assert tx > sx, title
        else:
            assert ty > sy, title  # SVG's y grows downwards


def test_a_graph_too_long_for_a_page_is_drawn_in_part_with_a_caption(tmp_path):
    # A chain of 200 cannot keep to about 1:4 either way: it is cut, and says so.
    edges = [("c%03d" % i, "c%03d" % (i + 1)) for i in range(199)]
    nodes, _, caption, _, err = draw(tmp_path, edges)
    text = " ".join(caption)
    assert "The whole graph does not fit a page" in text
    assert "30 of 200 nodes and 29 of 199 edges; 170 nodes and 170 edges left out" in text
    assert len(nodes) == 30
    assert "too long to read" in err


def test_a_drawing_of_many_long_edges_is_drawn_in_part(tmp_path):
    # Each node of a chain of 300 also leads to its end: of aspect near 1:2, but 45,000 ranks
    # passed by edges, which would take dot minutes and make a drawing metres long.
    edges = [("c%03d" % i, "c%03d" % (i + 1)) for i in range(299)]
    edges += [("c%03d" % i, "c299") for i in range(298)]
    nodes, _, caption, _, _ = draw(tmp_path, edges, "-q")
    assert "The whole graph does not fit a page" in " ".join(caption)
    assert len(nodes) <= 30 * 4


def label_count(links):
    return sum(1 for texts in links.values() if texts)


def test_no_edge_labels_when_every_edge_weighs_the_same(tmp_path):
    # Without weights every edge weighs 1: a "1" on each would tell nothing.
    nodes, links, _, _, _ = draw(tmp_path, [("a", "b"), ("b", "c"), ("a", "c")], "-q")
    assert len(links) == 3 and label_count(links) == 0
    weighed = [("a", "b", 2.5), ("b", "c", 2.5), ("a", "c", 2.5)]
    _, links, _, _, _ = draw(tmp_path, weighed, "-q")
    assert label_count(links) == 0


def test_edge_labels_on_a_small_graph_and_node_values_rounded(tmp_path):
    edges = [("a", "b", 15.969000000000001), ("b", "c", 1), ("a", "c", 2)]
    nodes, links, _, _, _ = draw(tmp_path, edges, "-q")
    assert sorted(texts[0] for texts in links.values()) == ["1", "15.969", "2"]
    assert nodes[titles_by_name(nodes)["a"]] == ["a", "16.969"]


def test_above_a_hundred_edges_only_the_heaviest_path_is_labelled(tmp_path):
    # The heaviest path u0 .. u9 (weight 5 each), each of its nodes with ten leaves: 109 edges.
    edges = [("u%d" % i, "u%d" % (i + 1), 5) for i in range(9)]
    edges += [("u%d" % i, "d%d_%d" % (i, k), 1) for i in range(10) for k in range(10)]
    nodes, links, caption, _, _ = draw(tmp_path, edges, "-q")
    assert not caption and len(links) == 109
    names = {title: texts[0] for title, texts in nodes.items()}
    labelled = {tuple(names[n] for n in ends(t)) for t, texts in links.items() if texts}
    # The path goes on from u9 to its first leaf, d9_0.
    path = {("u%d" % i, "u%d" % (i + 1)) for i in range(9)} | {("u9", "d9_0")}
    assert labelled == path


def test_a_condensed_group_is_one_node(tmp_path):
    # x -> {a, b, c} -> y, with two edges from the group to y.
    edges = [("x", "a"), ("a", "b"), ("b", "c"), ("c", "a"), ("c", "y"), ("b", "y")]
    nodes, links, _, _, _ = draw(tmp_path, edges, "-q", "--condense")
    assert len(nodes) == 3
    group = [texts for texts in nodes.values() if texts[0] == "3 nodes"]
    assert group and group[0][1] == "a, b, c", nodes
    assert len(links) == 2  # x -> group, group -> y


def test_a_hub_does_not_flood_the_partial_drawing(tmp_path):
    # The heaviest path p0 .. p9; p4 also leads to 300 leaves of small weight, h000 the
    # heaviest of them.
    edges = [("p%d" % i, "p%d" % (i + 1), 10) for i in range(9)]
    edges += [("p4", "h%03d" % i, 1) for i in range(300)]
    edges += [("h000", "z", 5)]
    nodes, links, caption, _, err = draw(tmp_path, edges, "--svg-max-nodes", "50")
    names = {title: texts[0] for title, texts in nodes.items()}
    leaves = sorted(n for n in names.values() if n.startswith("h"))
    assert set("p%d" % i for i in range(10)) <= set(names.values())
    assert len(leaves) == 3 and "h000" in leaves  # the heaviest few, h000 among them
    text = " ".join(caption)
    assert "13 of 311 nodes and 12 of 310 edges; 298 nodes and 298 edges left out" in text
    assert "the graph has more than 50 nodes" in err
