/*
 * Lays out and draws a run's segment tree as SVG: one row of nodes per solution, each as wide as
 * its cluster, joined by curved bands carrying the respondents who move between clusters of
 * consecutive solutions. segment_tree_geometry turns the record into boxes and bands on one shared
 * scale. lineage_colours gives each solution's clusters palette colours that follow a cluster into
 * the next solution. draw_segment_tree opens the chart, then writes a group of bands and after it
 * a group of nodes with their labels, so nodes paint over band ends; outliers are cluster 0 and
 * come after clusters 1 to k.
 */
#include "report/segment_tree.h"

#include <algorithm>

#include "output/text_format.h"

namespace korvan {

namespace {

constexpr double WIDTH = 720;

// The node of cluster c (0 the outliers) in a row, or null when the row has none.
const TreeNode* node_of(const std::vector<TreeNode>& row, int cluster) {
  for (const TreeNode& node : row) {
    if (node.cluster == cluster) return &node;
  }
  return nullptr;
}

// Cluster numbers in drawing order: 1 to k, then the outliers.
std::vector<int> drawing_order(int clusters) {
  std::vector<int> order;
  for (int c = 1; c <= clusters; ++c) order.push_back(c);
  order.push_back(0);
  return order;
}

// A closed outline: a cubic curve down the left edge from the source's bottom to the target's top,
// with both control points at the vertical middle so the band leaves and enters vertically, a line
// across the target side, then the mirrored curve back up the right edge.
std::string band_path(const TreeBand& band) {
  const double middle = (band.from.y + band.to.y) / 2.0;
  const std::string x0 = svg_number(band.from.x), x1 = svg_number(band.to.x);
  const std::string x0w = svg_number(band.from.x + band.width), x1w = svg_number(band.to.x + band.width);
  const std::string y0 = svg_number(band.from.y), y1 = svg_number(band.to.y), ym = svg_number(middle);
  return "M" + x0 + "," + y0 + " C" + x0 + "," + ym + " " + x1 + "," + ym + " " + x1 + "," + y1 + " L" + x1w + "," + y1 +
         " C" + x1w + "," + ym + " " + x0w + "," + ym + " " + x0w + "," + y0 + " Z";
}

}  // namespace

// Gives each solution, in record order, one colour per cluster (index c-1 for cluster c). When
// previous_table links a solution to the one before, each previous cluster passes its palette
// place to its heir. Other clusters take a free place, and places repeat only when the palette
// runs out.
std::vector<SolutionColours> lineage_colours(const RunRecord& record) {
  const std::size_t palette = SEGMENT_COLOURS.size();
  std::vector<SolutionColours> colours;
  std::vector<std::size_t> previous;  // palette places of the previous solution's clusters
  std::vector<bool> ever_used(palette, false);
  for (const SectionFigures& section : record.sections) {
    const auto k = static_cast<std::size_t>(section.clusters);
    // Read as [previous cluster][this cluster], with row and column 0 the outliers. Only its row
    // count is checked: it must be one more than the previous solution's cluster count, or colours
    // are chosen afresh.
    const auto& table = section.previous_table;
    std::vector<std::size_t> places(k, palette);  // palette: none yet
    std::vector<bool> used(palette, false);
    if (!table.empty() && table.size() == previous.size() + 1) {
      // Each cluster's parent: the previous cluster most of its respondents came from.
      std::vector<std::size_t> parent(k, 0);
      // Ties go to the lowest previous cluster, since only a strictly larger count replaces it. A
      // cluster whose counts are all zero keeps parent 0, which matches no row, so it inherits
      // nothing.
      for (std::size_t c = 1; c <= k; ++c) {
        int most = 0;
        for (std::size_t r = 1; r < table.size(); ++r) {
          if (table[r][c] > most) most = table[r][c], parent[c - 1] = r;
        }
      }
      // Of a parent's children, the one that took most of its respondents inherits its colour.
      for (std::size_t r = 1; r < table.size(); ++r) {
        std::size_t heir = 0;
        for (std::size_t c = 1; c <= k; ++c) {
          if (parent[c - 1] == r && (heir == 0 || table[r][c] > table[r][heir])) heir = c;
        }
        const std::size_t place = previous[r - 1];
        // used keeps two heirs from sharing a place, which could arise when the previous solution
        // already repeated places.
        if (heir != 0 && !used[place]) places[heir - 1] = place, used[place] = true;
      }
    }
    for (std::size_t c = 0; c < k; ++c) {
      if (places[c] != palette) continue;
      std::size_t place = palette;
      for (std::size_t p = 0; p < palette && place == palette; ++p) {
        // First choice is a place free here and never worn before, so a new cluster is not
        // mistaken for a vanished one. Without a linking table, every free place qualifies, lowest
        // first.
        if (!used[p] && (!ever_used[p] || table.empty())) place = p;
      }
      for (std::size_t p = 0; p < palette && place == palette; ++p) {
        if (!used[p]) place = p;
      }
      // With more clusters than colours, places repeat by cluster index.
      if (place == palette) place = c % palette;
      places[c] = place;
      used[place] = true;
    }
    SolutionColours solution;
    for (const std::size_t place : places) {
      solution.push_back(SEGMENT_COLOURS[place]);
      // Marked only after the whole solution is placed, so its own choices don't count as earlier
      // use.
      ever_used[place] = true;
    }
    colours.push_back(solution);
    previous = places;
  }
  return colours;
}

TreeGeometry segment_tree_geometry(const RunRecord& record, const TreeLayout& layout) {
  TreeGeometry geometry;
  long widest = 1;
  std::size_t most_gaps = 0;
  for (const SectionFigures& section : record.sections) {
    long total = section.outliers;
    for (const int size : section.sizes) total += size;
    widest = std::max(widest, total);
    // A row's gaps are one fewer than its nodes, and the outliers count as a node only when they
    // have respondents.
    most_gaps = std::max(most_gaps, section.sizes.size() - (section.outliers > 0 ? 0 : 1));
  }
  // The widest row plus the most gaps fill the area exactly, and widest starts at 1 so an empty
  // record can't divide by zero. Example: widest 1000, most_gaps 4, width 630 and node_gap 10 give
  // (630 - 40) / 1000 = 0.59 pixels per respondent.
  geometry.scale = std::max(0.0, layout.area.width - layout.node_gap * static_cast<double>(most_gaps)) / static_cast<double>(widest);
  double y = layout.area.top;
  for (const SectionFigures& section : record.sections) {
    std::vector<TreeNode> row;
    for (int c = 1; c <= section.clusters; ++c) {
      row.push_back({section.clusters, c, section.sizes[static_cast<std::size_t>(c - 1)], {}});
    }
    if (section.outliers > 0) row.push_back({section.clusters, 0, section.outliers, {}});
    double row_width = layout.node_gap * static_cast<double>(row.size() - 1);
    for (const TreeNode& node : row) row_width += node.size * geometry.scale;
    // Each row is centred, so narrower rows are inset evenly on both sides.
    double x = layout.area.left + (layout.area.width - row_width) / 2.0;
    for (TreeNode& node : row) {
      node.box = {x, y, node.size * geometry.scale, layout.node_height};
      x += node.box.width + layout.node_gap;
    }
    geometry.rows.push_back(row);
    y += layout.node_height + layout.band_height;
  }
  // y has already stepped one band height past the last row, so that step is taken back.
  geometry.bottom = geometry.rows.empty() ? layout.area.top : y - layout.band_height;

  for (std::size_t s = 1; s < record.sections.size(); ++s) {
    const SectionFigures& section = record.sections[s];
    const auto& table = section.previous_table;
    // A solution without a linking table gets no bands above it, but its row still stands.
    if (table.empty()) continue;
    const std::vector<TreeNode>& upper = geometry.rows[s - 1];
    const std::vector<TreeNode>& lower = geometry.rows[s];
    const int previous_clusters = record.sections[s - 1].clusters;
    // Where the next band enters each target node.
    std::vector<double> entry(static_cast<std::size_t>(section.clusters + 1), 0.0);
    for (const int target : drawing_order(section.clusters)) {
      if (const TreeNode* node = node_of(lower, target)) entry[static_cast<std::size_t>(target)] = node->box.left;
    }
    std::vector<TreeBand> bands;
    for (const int source : drawing_order(previous_clusters)) {
      const TreeNode* from = node_of(upper, source);
      if (from == nullptr) continue;
      // A source's bands leave side by side from its left edge, in target order 1 to k then the
      // outliers.
      double exit = from->box.left;
      for (const int target : drawing_order(section.clusters)) {
        const int count = table[static_cast<std::size_t>(source)][static_cast<std::size_t>(target)];
        const TreeNode* to = node_of(lower, target);
        if (count == 0 || to == nullptr) continue;
        TreeBand band;
        band.from_clusters = previous_clusters;
        band.from_cluster = source;
        band.to_cluster = target;
        band.count = count;
        band.width = count * geometry.scale;
        band.from = {exit, from->box.bottom()};
        // A flow below FAINT_FLOW_SHARE of its source's size is marked faint and drawn nearly
        // transparent.
        band.faint = count < FAINT_FLOW_SHARE * from->size;
        exit += band.width;
        bands.push_back(band);
      }
    }
    // Entering the targets in the order of their sources, the outliers last.
    for (const int source : drawing_order(previous_clusters)) {
      for (TreeBand& band : bands) {
        if (band.from_cluster != source) continue;
        double& at = entry[static_cast<std::size_t>(band.to_cluster)];
        // node_of can't return null here, because bands were only made for targets found in lower.
        band.to = {at, node_of(lower, band.to_cluster)->box.top};
        at += band.width;
      }
    }
    geometry.bands.insert(geometry.bands.end(), bands.begin(), bands.end());
  }
  return geometry;
}

void draw_segment_tree(SvgWriter& writer, const RunRecord& record) {
  TreeLayout layout;
  // The area leaves 70 units on the left for the k labels and 20 on the right.
  layout.area = {70, 16, WIDTH - 90, 0};
  const TreeGeometry geometry = segment_tree_geometry(record, layout);
  const double height = geometry.bottom + 24;
  std::string description =
      "Rows of clusters from the smallest to the largest number of clusters, each node as wide as its cluster; "
      "bands show how many respondents move from a cluster of one solution to a cluster of the next. ";
  for (const auto& row : geometry.rows) {
    description += std::to_string(row.front().clusters) + " clusters:";
    for (const TreeNode& node : row) {
      description += node.cluster == 0 ? string_printf(" outliers %d", node.size) : string_printf(" %d of %d", node.cluster, node.size);
      description += &node == &row.back() ? "." : ",";
    }
    description += ' ';
  }
  open_chart(writer, "segment-tree", WIDTH, height, "Segment tree", description);
  const std::vector<SolutionColours> colours = lineage_colours(record);
  // Uses the lineage colours of the solution with that many clusters, and falls back to
  // cluster_colour when no section has that count.
  const auto colour = [&](int clusters, int cluster) {
    for (std::size_t s = 0; s < record.sections.size(); ++s) {
      if (record.sections[s].clusters == clusters) return colour_of(colours[s], cluster);
    }
    return cluster_colour(cluster);
  };
  writer.open("g", {{"class", "bands"}});
  for (const TreeBand& band : geometry.bands) {
    writer.open("path", {{"class", band.faint ? "band faint" : "band"},
                         {"d", band_path(band)},
                         {"fill", colour(band.from_clusters, band.from_cluster)},
                         {"fill-opacity", band.faint ? 0.12 : 0.45}});
    writer.element("title", {}, string_printf("%d respondents from %s of %d to %s of %d", band.count,
                                              band.from_cluster == 0 ? "the outliers" : ("cluster " + std::to_string(band.from_cluster)).c_str(),
                                              band.from_clusters,
                                              band.to_cluster == 0 ? "the outliers" : ("cluster " + std::to_string(band.to_cluster)).c_str(),
                                              band.from_clusters + 1));
    writer.close();
  }
  writer.close();
  writer.open("g", {{"class", "nodes"}, {"font-size", 10}});
  for (const auto& row : geometry.rows) {
    writer.element("text", {{"x", 8}, {"y", row.front().box.top + 14}}, "k = " + std::to_string(row.front().clusters));
    // Labels above narrow nodes climb a line where they would run into the one before.
    std::vector<double> label_ends;  // per line above the row, where its last label ends
    for (const TreeNode& node : row) {
      const std::string name = node.cluster == 0 ? "Outliers" : "Cluster " + std::to_string(node.cluster);
      const char* fill = colour(node.clusters, node.cluster);
      writer.open("rect", {{"class", node.cluster == 0 ? "node outliers" : "node"},
                           {"x", node.box.left},
                           {"y", node.box.top},
                           {"width", node.box.width},
                           {"height", node.box.height},
                           {"fill", fill}});
      writer.element("title", {}, string_printf("%s of %d: %d respondents", name.c_str(), node.clusters, node.size));
      writer.close();
      // The label inside a node wide enough, in black or white as reads better on it, else above it
      // on the page's white.
      const std::string label =
          node.cluster == 0 ? string_printf("out %d", node.size) : string_printf("%d: %d", node.cluster, node.size);
      // Label width is estimated at 6 units per character. Example: "3: 120" has 6 characters and
      // needs 36 units, so a node narrower than that gets its label above.
      const double label_width = 6.0 * static_cast<double>(label.size());
      const bool inside = node.box.width >= label_width;
      const double middle = node.box.left + node.box.width / 2;
      std::size_t line = 0;
      if (!inside) {
        while (line < label_ends.size() && label_ends[line] > middle - label_width / 2) ++line;
        if (line == label_ends.size()) label_ends.push_back(0.0);
        // Adds 2 units of space after the label before the next one on this line.
        label_ends[line] = middle + label_width / 2 + 2;
      }
      writer.element("text", {{"class", "node-label"},
                              {"x", middle},
                              {"y", inside ? node.box.top + 14 : node.box.top - 3 - 11.0 * static_cast<double>(line)},
                              {"text-anchor", "middle"},
                              {"fill", inside ? text_colour_on(fill) : "#000000"}},
                     label);
    }
  }
  // Closes the nodes group; the next close balances open_chart.
  writer.close();
  writer.close();
}

}  // namespace korvan
