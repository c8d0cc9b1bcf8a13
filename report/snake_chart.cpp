/*
 * Computes and draws the snake chart: how far each cluster's mean of each variable lies from its
 * grand mean. deviation supplies every value; snake_geometry puts one point per cluster and
 * variable on a single scale around a central zero line; snake_panels reuses that scale's largest
 * deviation and row middles for a row of per-cluster bar panels. draw_snake_chart first writes a
 * text description of all deviations, then either hands off to draw_snake_panels from
 * SNAKE_PANELS_FROM clusters on, or draws the axes, one coloured line per cluster with points and
 * numbered ends, and a legend of up to five entries per row.
 */
#include "report/snake_chart.h"

#include <algorithm>
#include <cmath>

#include "output/text_format.h"

namespace korvan {

namespace {

constexpr double WIDTH = 720;
constexpr double ROW_HEIGHT = 22;
constexpr double LABEL_COLUMN = 210;

}  // namespace

// Expects cluster and variable within means and grand_means; the deviations table is used only
// where both indices fall inside it.
double deviation(const SectionFigures& section, std::size_t cluster, std::size_t variable) {
  // The engine's own deviation where the record has it; older records only the rounded means.
  if (cluster < section.deviations.size() && variable < section.deviations[cluster].size()) {
    return section.deviations[cluster][variable];
  }
  // The fallback subtracts already rounded means, so it can differ slightly from the engine's
  // figure.
  return section.means[cluster][variable] - section.grand_means[variable];
}

SnakeGeometry snake_geometry(const SectionFigures& section, const ChartBox& plot) {
  SnakeGeometry geometry;
  geometry.plot = plot;
  geometry.zero_x = plot.left + plot.width / 2.0;
  const std::size_t variables = section.grand_means.size();
  for (std::size_t c = 0; c < section.means.size(); ++c) {
    // The largest absolute deviation over every cluster and variable, so the extreme value in
    // either direction reaches an edge of the plot.
    for (std::size_t v = 0; v < variables; ++v) geometry.largest = std::max(geometry.largest, std::abs(deviation(section, c, v)));
  }
  const double half = plot.width / 2.0;
  // Example: a 470-wide plot and largest 1.5 give 235 / 1.5 = 156.67 per unit, so a deviation of
  // -0.75 sits 117.5 left of zero_x. All zero deviations give 0 and every point lies on the zero
  // line.
  const double per_unit = geometry.largest > 0.0 ? half / geometry.largest : 0.0;
  const double row = variables > 0 ? plot.height / static_cast<double>(variables) : 0.0;
  // Row middles: a height of 88 with 4 variables gives rows of 22 and row 0 at plot.top + 11.
  for (std::size_t v = 0; v < variables; ++v) geometry.row_y.push_back(plot.top + (static_cast<double>(v) + 0.5) * row);
  for (std::size_t c = 0; c < section.means.size(); ++c) {
    std::vector<Point> line;
    for (std::size_t v = 0; v < variables; ++v) line.push_back({geometry.zero_x + deviation(section, c, v) * per_unit, geometry.row_y[v]});
    geometry.lines.push_back(line);
  }
  return geometry;
}

std::vector<SnakePanel> snake_panels(const SectionFigures& section, const ChartBox& plot) {
  const SnakeGeometry lines = snake_geometry(section, plot);
  const std::size_t k = section.means.size();
  const std::size_t variables = section.grand_means.size();
  // Example: 7 clusters across 490 give panels 70 wide, each with a half width of 32 after the
  // 3-unit gap.
  const double width = k > 0 ? plot.width / static_cast<double>(k) : 0.0;
  const double half = width / 2.0 - 3.0;  // a gap between neighbouring panels
  // Uses the lines' largest deviation so every panel shares one scale and the panels can be
  // compared directly.
  const double per_unit = lines.largest > 0.0 ? half / lines.largest : 0.0;
  const double row = variables > 0 ? plot.height / static_cast<double>(variables) : 0.0;
  std::vector<SnakePanel> panels;
  for (std::size_t c = 0; c < k; ++c) {
    SnakePanel panel;
    panel.cluster = static_cast<int>(c) + 1;
    panel.box = {plot.left + static_cast<double>(c) * width, plot.top, width, plot.height};
    panel.zero_x = panel.box.left + width / 2.0;
    for (std::size_t v = 0; v < variables; ++v) {
      const double length = deviation(section, c, v) * per_unit;
      // The bar starts at the smaller of zero and zero plus length, so a negative deviation
      // extends left with a positive width; it is 60% of the row high, centred on the row's
      // middle.
      panel.bars.push_back({std::min(panel.zero_x, panel.zero_x + length), lines.row_y[v] - 0.3 * row, std::abs(length), 0.6 * row});
    }
    panels.push_back(panel);
  }
  return panels;
}

namespace {

void draw_snake_panels(SvgWriter& writer, const SectionFigures& section, const std::vector<std::string>& labels,
                       const SolutionColours& colours, const std::string& description) {
  const double rows = static_cast<double>(section.grand_means.size());
  // The plot starts at y 34 to leave room above for each panel's number and colour swatch.
  const ChartBox plot{LABEL_COLUMN + 10, 34, WIDTH - LABEL_COLUMN - 20, rows * variable_row_height(labels, ROW_HEIGHT)};
  const SnakeGeometry geometry = snake_geometry(section, plot);
  const std::vector<SnakePanel> panels = snake_panels(section, plot);
  // 26 below the plot holds the scale caption.
  open_chart(writer, "snake panels", WIDTH, plot.bottom() + 26,
             string_printf("Deviations from the grand means, %d clusters", section.clusters), description);
  writer.open("g", {{"class", "axes"}, {"font-size", 11}});
  for (std::size_t v = 0; v < geometry.row_y.size(); ++v) {
    const double y = geometry.row_y[v];
    writer.empty("line", {{"x1", plot.left}, {"y1", y}, {"x2", plot.right()}, {"y2", y}, {"stroke", "#eeeeee"}});
    // labels must have an entry for every variable.
    draw_variable_label(writer, labels[v], plot.left - 8, y, "end");
  }
  writer.element("text", {{"x", plot.left}, {"y", plot.bottom() + 20}, {"text-anchor", "start"}},
                 string_printf("Each panel from %.2f to %+.2f around its cluster's zero line (the grand mean)", -geometry.largest,
                               geometry.largest));
  writer.close();
  writer.open("g", {{"class", "clusters"}});
  for (const SnakePanel& panel : panels) {
    const char* colour = colour_of(colours, panel.cluster);
    writer.open("g", {{"class", "panel"}, {"data-cluster", panel.cluster}});
    // sizes is indexed by the panel's number minus 1 and must have an entry for every cluster.
    writer.element("title", {}, string_printf("Cluster %d of %d (%d respondents)", panel.cluster, section.clusters,
                                              section.sizes[static_cast<std::size_t>(panel.cluster - 1)]));
    writer.element("text", {{"class", "panel-label"}, {"x", panel.zero_x}, {"y", plot.top - 20}, {"text-anchor", "middle"},
                            {"font-size", 11}, {"font-weight", "bold"}, {"fill", colour}},
                   std::to_string(panel.cluster));
    // A small swatch under the number, then a zero line running 4 beyond the plot at each end.
    writer.empty("rect", {{"x", panel.zero_x - 8}, {"y", plot.top - 14}, {"width", 16}, {"height", 6}, {"fill", colour}});
    writer.empty("line", {{"class", "zero"}, {"x1", panel.zero_x}, {"y1", plot.top - 4}, {"x2", panel.zero_x},
                          {"y2", plot.bottom() + 4}, {"stroke", "#000000"}});
    for (const ChartBox& bar : panel.bars) {
      writer.empty("rect", {{"class", "deviation"}, {"x", bar.left}, {"y", bar.top}, {"width", bar.width}, {"height", bar.height},
                            {"fill", colour}});
    }
    writer.close();
  }
  writer.close();
  writer.close();
}

}  // namespace

void draw_snake_chart(SvgWriter& writer, const SectionFigures& section, const std::vector<std::string>& labels,
                      const SolutionColours& colours) {
  const double rows = static_cast<double>(section.grand_means.size());
  // Rows as high as the longest question text's lines need.
  const ChartBox plot{LABEL_COLUMN + 10, 30, WIDTH - LABEL_COLUMN - 40, rows * variable_row_height(labels, ROW_HEIGHT)};
  const SnakeGeometry geometry = snake_geometry(section, plot);
  std::string description = string_printf("Deviations of the cluster means from the grand means, %d clusters, one line per cluster. ",
                                          section.clusters);
  for (std::size_t c = 0; c < section.means.size(); ++c) {
    description += string_printf("Cluster %zu:", c + 1);
    for (std::size_t v = 0; v < section.grand_means.size(); ++v) {
      // Each deviation is written with its sign; the last variable of a cluster ends with a
      // period.
      description += string_printf(" %s %+.2f%s", labels[v].c_str(), deviation(section, c, v), v + 1 < section.grand_means.size() ? "," : ".");
    }
    description += ' ';
  }
  // The description is built first so both layouts carry the same text.
  if (section.clusters >= SNAKE_PANELS_FROM) {
    draw_snake_panels(writer, section, labels, colours, description);
    return;
  }
  // Legend rows round up at five per row: 6 clusters give (6 + 4) / 5 = 2 rows.
  const double legend_rows = static_cast<double>((section.means.size() + 4) / 5);
  // Height: 30 for the range labels under the plot plus 16 per legend row.
  open_chart(writer, "snake", WIDTH, plot.bottom() + 30 + 16 * legend_rows, string_printf("Deviations from the grand means, %d clusters", section.clusters),
             description);
  writer.open("g", {{"class", "axes"}, {"font-size", 11}});
  for (std::size_t v = 0; v < geometry.row_y.size(); ++v) {
    const double y = geometry.row_y[v];
    writer.empty("line", {{"x1", plot.left}, {"y1", y}, {"x2", plot.right()}, {"y2", y}, {"stroke", "#eeeeee"}});
    draw_variable_label(writer, labels[v], plot.left - 8, y, "end");
  }
  writer.empty("line", {{"class", "zero"}, {"x1", geometry.zero_x}, {"y1", plot.top - 6}, {"x2", geometry.zero_x},
                        {"y2", plot.bottom() + 6}, {"stroke", "#000000"}, {"stroke-width", 1.5}});
  writer.element("text", {{"x", geometry.zero_x}, {"y", plot.top - 12}, {"text-anchor", "middle"}}, "0 (grand mean)");
  writer.element("text", {{"x", plot.left}, {"y", plot.bottom() + 20}, {"text-anchor", "start"}},
                 string_printf("%.2f", -geometry.largest));
  writer.element("text", {{"x", plot.right()}, {"y", plot.bottom() + 20}, {"text-anchor", "end"}},
                 string_printf("%+.2f", geometry.largest));
  writer.close();
  writer.open("g", {{"class", "clusters"}});
  for (std::size_t c = 0; c < geometry.lines.size(); ++c) {
    const int cluster = static_cast<int>(c) + 1;
    writer.open("g", {{"class", "cluster-line"}});
    writer.element("title", {}, string_printf("Cluster %d of %d (%d respondents)", cluster, section.clusters, section.sizes[c]));
    writer.empty("polyline", {{"class", "line"}, {"points", point_list(geometry.lines[c])}, {"fill", "none"},
                              {"stroke", colour_of(colours, cluster)}, {"stroke-width", 2.5}});
    for (const Point& point : geometry.lines[c]) {
      writer.empty("circle", {{"cx", point.x}, {"cy", point.y}, {"r", 3}, {"fill", colour_of(colours, cluster)}});
    }
    // The cluster's number at both ends of its line: the colour is never the only mark.
    if (!geometry.lines[c].empty()) {
      for (const bool first : {true, false}) {
        const Point& end = first ? geometry.lines[c].front() : geometry.lines[c].back();
        // The first number sits 6 above the first point and the last 14 below the last point, so
        // neither covers its point marker.
        writer.element("text", {{"class", "line-label"}, {"x", end.x}, {"y", first ? end.y - 6 : end.y + 14},
                                {"text-anchor", "middle"}, {"font-size", 10}, {"font-weight", "bold"},
                                {"fill", colour_of(colours, cluster)}},
                       std::to_string(cluster));
      }
    }
    writer.close();
  }
  writer.close();
  // The legend under the plot.
  writer.open("g", {{"class", "legend"}, {"font-size", 11}});
  for (std::size_t c = 0; c < geometry.lines.size(); ++c) {
    // Five entries per row, 90 apart: cluster 6 (c = 5) starts a second row at x plot.left and y
    // plot.bottom() + 52.
    const double x = plot.left + static_cast<double>(c % 5) * 90.0;
    const double y = plot.bottom() + 36 + 16.0 * static_cast<double>(c / 5);
    writer.empty("line", {{"x1", x}, {"y1", y}, {"x2", x + 20}, {"y2", y}, {"stroke", colour_of(colours, static_cast<int>(c) + 1)},
                          {"stroke-width", 2.5}});
    writer.element("text", {{"x", x + 24}, {"y", y + 4}}, string_printf("Cluster %zu", c + 1));
  }
  writer.close();
  writer.close();
}

}  // namespace korvan
