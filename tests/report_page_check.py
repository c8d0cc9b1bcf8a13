#!/usr/bin/env python3
"""Checks clusreport's page of the demo run as a browser left it (its dumped DOM) against the
run's records and text reports, and that the browser's screenshot of it is not blank.

    report_page_check.py DOM solutions.NN.json profile.NN.json WHICH_K_TEXT clusout.NN SHOT_PNG TEN_PNG

TEN_PNG is a screenshot of the 10-cluster solution alone.
"""
import json
import re
import struct
import sys
import zlib
from html.parser import HTMLParser

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children, self.text = [], ""

    def classes(self):
        return (self.attrs.get("class") or "").split()

    def all(self, tag=None, cls=None):
        for child in self.children:
            if (tag is None or child.tag == tag) and (cls is None or cls in child.classes()):
                yield child
            yield from child.all(tag, cls)

    def full_text(self):
        return self.text + "".join(child.full_text() for child in self.children)


VOID = {"meta", "br", "img", "input", "link", "hr"}


class Tree(HTMLParser):
    def __init__(self):
        super().__init__()
        self.root = Element("#root", [], None)
        self.at = self.root

    def handle_starttag(self, tag, attrs):
        element = Element(tag, attrs, self.at)
        self.at.children.append(element)
        if tag not in VOID:
            self.at = element

    def handle_startendtag(self, tag, attrs):
        self.at.children.append(Element(tag, attrs, self.at))

    def handle_endtag(self, tag):
        at = self.at
        while at is not self.root and at.tag != tag:
            at = at.parent
        if at is not self.root:
            self.at = at.parent

    def handle_data(self, data):
        self.at.text += data


def figure(value):
    return "-" if value is None else "%.2f" % value


def runs(values):
    """Runs of present values, as the which-k chart breaks its lines."""
    count, broken = 0, True
    for value in values:
        if value is None:
            broken = True
        else:
            count += broken
            broken = False
    return count


def png_pixels(path):
    """(width, height, rows of RGB(A) tuples) of an 8-bit RGB or RGBA PNG, with zlib alone."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6):
        raise ValueError("PNG of depth %d, colour type %d" % (depth, colour))
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


def main():
    dom_path, record_path, profile_path, which_k_path, clusout_path, shot_path, ten_path = sys.argv[1:8]
    page = open(dom_path, encoding="utf-8").read()
    record = json.load(open(record_path))
    profile = json.load(open(profile_path))
    tree = Tree()
    tree.feed(page)
    root = tree.root
    solutions = record["solutions"]
    n = record["data"]["respondents"]
    minimum = record["control"]["min_cluster_size"]
    variables = len(record["labels"])

    # Self-contained: nothing anywhere names a resource.
    check("://" not in page, "the page holds an address")
    for element in root.all():
        for name in element.attrs:
            check(name not in ("src", "href", "xlink:href", "srcset"), "<%s> has %s" % (element.tag, name))

    # Every chart: an inline <svg> with a title and a text alternative.
    charts = list(root.all("svg"))
    kinds = {}
    for svg in charts:
        kind = [c for c in svg.classes() if c != "chart"][0]
        kinds[kind] = kinds.get(kind, 0) + 1
        check(svg.attrs.get("role") == "img" and len(svg.attrs.get("aria-label", "")) > 20, "a %s has no text alternative" % kind)
        check([c.tag for c in svg.children[:2]] == ["title", "desc"], "a %s has no title and description" % kind)
    k_count = len(solutions)
    check(kinds == {"which-k": 1, "segment-tree": 1, "size-bars": k_count, "snake": k_count, "heat-table": k_count,
                    "category-bars": len(profile["categorical"])}, "charts: %s" % kinds)

    # Which k: lines broken where a figure is missing, a bar per solution, the marked ones.
    which_k = next(root.all("svg", "which-k"))
    expected_lines = (runs([s["reproducibility"] for s in solutions]) + runs([s["mean_agreement"] for s in solutions]) +
                      runs([s["variance_explained"] for s in solutions]) +
                      runs([s["replications"][s["chosen"] - 1].get("within_ss") for s in solutions]))
    check(len(list(which_k.all("polyline", "line"))) == expected_lines, "which-k lines")
    smallest = [min(s["sizes"]) for s in solutions]
    marked = [m < minimum or round(100.0 * m / n, 2) < 5.0 for m in smallest]
    check(len(list(which_k.all("rect", "bar"))) == k_count, "which-k bars")
    check(len(list(which_k.all("rect", "marked"))) == sum(marked), "which-k marked bars")
    check(len(list(which_k.all("path", "mark"))) == sum(marked), "which-k marks")

    # The table below it, against the record and against clustab's table of the same figures.
    rows = list(root.all("tr", None))
    table_rows = [r for r in rows if "data-clusters" in r.attrs]
    check(len(table_rows) == k_count, "which-k table rows")
    text_rows = {}
    for line in open(which_k_path):
        fields = line.split()
        if fields and fields[0].rstrip("*").isdigit():
            text_rows.setdefault(int(fields[0].rstrip("*")), fields)  # the table, not the chart after it
    for row, section, is_marked in zip(table_rows, solutions, marked):
        cells = {c.classes()[1]: c.full_text() for c in row.all("td")}
        k = section["clusters"]
        wanted = {"clusters": "%d%s" % (k, "*" if is_marked else ""),
                  "reproducibility": figure(None if section.get("copies") else section["reproducibility"]), "agreement": figure(section["mean_agreement"]),
                  "overall-f": figure(section["overall_f"]), "explained": figure(section["variance_explained"]),
                  "smallest": str(min(section["sizes"])), "outliers": str(section["outliers"])}
        for name, value in wanted.items():
            check(cells.get(name) == value, "k %d %s: page %s, record %s" % (k, name, cells.get(name), value))
        text = text_rows.get(k, [])
        check(text[:6] == [cells["clusters"], cells["reproducibility"], cells["agreement"], cells["overall-f"],
                           cells["explained"], cells["smallest"]], "k %d: page %s, clustab %s" % (k, cells, text))

    # The segment tree: a node per cluster and per row with outliers, a band per non-empty cell.
    tree_svg = next(root.all("svg", "segment-tree"))
    nodes = sum(s["clusters"] + (s["outliers"] > 0) for s in solutions)
    bands = faint = 0
    for before, after in zip(solutions, solutions[1:]):
        source = [before["outliers"]] + before["sizes"]
        for r, row in enumerate(after["previous_table"]):
            for c, count in enumerate(row):
                if count and (r > 0 or before["outliers"] > 0) and (c > 0 or after["outliers"] > 0):
                    bands += 1
                    faint += count < 0.05 * source[r]
    check(len(list(tree_svg.all("rect", "node"))) == nodes, "tree nodes")
    check(len(list(tree_svg.all("path", "band"))) == bands, "tree bands")
    check(len(list(tree_svg.all("path", "faint"))) == faint, "faint bands")

    # Per solution: its sizes and F ratios as the record and clusout print them.
    clusout = open(clusout_path, encoding="latin-1").read().replace("\r", "").split("\n")
    # The report is appended to: the run's last batch holds the last blocks.
    blocks = [i for i, line in enumerate(clusout) if line.strip() == "Cluster Means and F Ratios"][-k_count:]
    check(len(blocks) == k_count, "clusout's blocks of means: %d" % len(blocks))
    for section, block in zip(solutions, blocks):
        k = section["clusters"]
        part = next(s for s in root.all("section", "solution") if s.attrs.get("data-clusters") == str(k))
        snake = next(part.all("svg", "snake"))
        if "panels" in snake.classes():
            check(len(list(snake.all("g", "panel"))) == k, "k %d snake panels" % k)
            check(len(list(snake.all("rect", "deviation"))) == k * variables, "k %d snake bars" % k)
        else:
            check(len(list(snake.all("polyline", "line"))) == k, "k %d snake lines" % k)
        heat = next(part.all("svg", "heat-table"))
        check(len(list(heat.all("rect", "heat-cell"))) == k * variables, "k %d heat cells" % k)
        sizes_svg = next(part.all("svg", "size-bars"))
        bars = list(sizes_svg.all("rect", "bar"))
        check(len(bars) == k + (section["outliers"] > 0), "k %d size bars" % k)
        page_sizes = [t.full_text() for t in sizes_svg.all("text", "size")]
        page_f = [t.full_text() for t in heat.all("text", "f-ratio")]
        record_sizes = [str(s) for s in section["sizes"]] + ([str(section["outliers"])] if section["outliers"] else [])
        check(page_sizes == record_sizes, "k %d sizes: page %s, record %s" % (k, page_sizes, record_sizes))
        check(page_f == ["%.2f" % f for f in section["f_ratios"]], "k %d F: page %s, record" % (k, page_f))
        size_line = next(line for line in clusout[block:] if line.startswith("Cluster Size"))
        check(size_line.split()[2:2 + k] == page_sizes[:k], "k %d sizes: page %s, clusout %s" % (k, page_sizes, size_line))
        first = clusout.index(size_line, block) + 1
        text_f = [line.split()[-1] for line in clusout[first:first + variables]]
        check(page_f == text_f, "k %d F: page %s, clusout %s" % (k, page_f, text_f))

    # Categorical profiles: a segment per non-empty cell, the marked ones starred.
    for svg, variable in zip(root.all("svg", "category-bars"), profile["categorical"]):
        clusters = profile["clusters"]
        cells = [(cat, c) for cat in range(len(variable["categories"])) for c in range(clusters)
                 if variable["counts"][cat][c] > 0]
        marked_cells = [1 for cat, c in cells if variable["residuals"] and abs(variable["residuals"][cat][c]) >= 1.96]
        check(len(list(svg.all("rect", "segment"))) == len(cells), "%s segments" % variable["name"])
        check(len(list(svg.all("rect", "marked"))) == len(marked_cells), "%s marked segments" % variable["name"])

    # Colours as six-digit hex wherever the charts give one.
    for element in root.all():
        for name in ("fill", "stroke"):
            value = element.attrs.get(name)
            check(value is None or value == "none" or re.fullmatch(r"#[0-9A-Fa-f]{6}", value), "%s=%s" % (name, value))

    # The 10-cluster solution: ten distinct segment colours in its bars and lines, each with its number.
    ten = next((s for s in root.all("section", "solution") if s.attrs.get("data-clusters") == "10"), None)
    check(ten is not None, "no solution of 10 clusters")
    segment_fills = []
    if ten is not None:
        bars = [b for b in next(ten.all("svg", "size-bars")).all("rect", "bar") if "outliers" not in b.classes()]
        segment_fills = [b.attrs["fill"].lower() for b in bars]
        check(len(set(segment_fills)) == 10, "the 10 clusters' bars have %d colours" % len(set(segment_fills)))
        check(not any(f == "#999999" for f in segment_fills), "a cluster has the outliers' grey")
        snake = next(ten.all("svg", "snake"))
        check("panels" in snake.classes(), "ten clusters' deviations drawn as tangled lines, not panels")
        panel_fills = [next(p.all("rect", "deviation")).attrs["fill"].lower() for p in snake.all("g", "panel")]
        check(panel_fills == segment_fills, "the snake's panels and the bars colour the clusters differently")
        labels = [t.full_text() for t in snake.all("text", "panel-label")]
        check(labels == [str(c) for c in range(1, 11)], "the snake's panels lack their numbers")

    # The tree colours by lineage: the cluster that takes most of its parent's respondents keeps its colour.
    fills = {}
    for node in tree_svg.all("rect", "node"):
        title = next(node.all("title")).full_text()
        match = re.match(r"(Cluster (\d+)|Outliers) of (\d+):", title)
        if match and match.group(2):
            fills[(int(match.group(3)), int(match.group(2)))] = node.attrs["fill"].lower()
    for before, after in zip(solutions, solutions[1:]):
        table = after["previous_table"]
        if not table:
            continue
        k = after["clusters"]
        parent = {}
        for c in range(1, k + 1):
            counts = [table[r][c] for r in range(1, len(table))]
            if max(counts) > 0:
                parent[c] = 1 + counts.index(max(counts))
        for r in range(1, len(table)):
            children = [c for c in parent if parent[c] == r]
            if children:
                heir = max(children, key=lambda c: (table[r][c], -c))
                check(fills.get((k, heir)) == fills.get((before["clusters"], r)),
                      "cluster %d of %d does not keep the colour of cluster %d of %d" % (heir, k, r, before["clusters"]))
        check(len(set(fills.get((k, c)) for c in range(1, k + 1))) == k, "the tree repeats a colour among %d clusters" % k)
    if ten is not None:
        check(segment_fills == [fills.get((10, c)) for c in range(1, 11)], "the tree and the 10-cluster charts disagree")

    # Legends: the heat tables' shading, the snake's clusters, the marks of the categorical cells.
    check(all(list(svg.all("g", "heat-legend")) for svg in root.all("svg", "heat-table")), "a heat table lacks its legend")
    check(all(list(svg.all("g", "legend")) or list(svg.all("text", "panel-label")) for svg in root.all("svg", "snake")),
          "a snake chart lacks its legend")
    for svg in root.all("svg", "category-bars"):
        if list(svg.all("rect", "marked")):
            check(list(svg.all("text", "residual-legend")), "marked cells without their legend")
            shares = "".join(t.full_text() for t in svg.all("text", "share"))
            check("\u25b2" in shares or "\u25bc" in shares, "marked cells without \u25b2 or \u25bc")
    check("paint-order" not in page, "a label has a halo")

    # p-values as clusprof writes them, in every test's table cell and caption.
    p_pattern = r"p (<\.0001|[01]\.\d{4})"
    for table in root.all("table", "numeric-profile"):
        for row in list(table.all("tr"))[1:]:
            cells = [c.full_text() for c in row.all("td")]
            check(re.fullmatch(p_pattern, cells[-2]), "a numeric profile's p-value reads %r" % cells[-2])
    for variable, caption in zip(profile["categorical"], (f for f in root.all("figcaption") if "chi-square" in f.full_text())):
        check(re.search(p_pattern, caption.full_text()), "a chi-square caption without its p-value: %r" % caption.full_text())
    check(len([f for f in root.all("figcaption") if "chi-square" in f.full_text()]) ==
          len([v for v in profile["categorical"] if v["chi_square"] is not None]), "chi-square captions")

    # The summary first, the chosen solution marked, the settings in the appendix at the end.
    body_sections = [s for s in root.all("section") if s.parent.tag == "main"]
    check(body_sections and "summary" in body_sections[0].classes(), "the page does not open with its summary")
    check(body_sections and "appendix" in body_sections[-1].classes(), "the page does not end with its appendix")
    check(len(list(root.all("section", "chosen"))) == 1, "not one solution marked chosen")
    check("lines_per_page" not in page, "a setting by its file name")

    # The screenshot of ten clusters shows every segment colour.
    _, _, ten_pixels = png_pixels(ten_path)
    ten_colours = set()
    for row in ten_pixels:
        ten_colours.update(row)
    for fill in segment_fills:
        rgb = tuple(int(fill[i:i + 2], 16) for i in (1, 3, 5))
        check(rgb in ten_colours, "the screenshot of ten clusters lacks %s" % fill)

    # The screenshot: many colours, much ink, and the charts' own colours.
    width, height, pixels = png_pixels(shot_path)
    colours, ink = set(), 0
    for row in pixels:
        colours.update(row)
        ink += sum(1 for p in row if p != (255, 255, 255))
    check(len(colours) >= 16, "the screenshot has %d colours" % len(colours))
    check(ink > 0.05 * width * height, "the screenshot is nearly blank")
    check((86, 180, 233) in colours and (0, 114, 178) in colours, "the screenshot lacks the charts' colours")

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
