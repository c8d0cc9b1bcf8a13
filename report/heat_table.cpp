/*
 * Lays out and draws a solution's heat table as an inline <svg>. heat_table_geometry computes
 * every row and cell from the section's means, and draw_heat_table writes them with the column
 * headings, each variable's F ratio and a shading legend. Rows are written in the variables' order
 * but carry their F rank and the row height as data attributes, which the page's script uses to
 * slide them into F order without redrawing. Shading strength is a deviation's share of the
 * largest absolute deviation, so the most distinct cell reaches MOST_OPACITY whenever any mean
 * differs from its grand mean.
 */
#include "report/heat_table.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "output/text_format.h"
#include "statistics/f_ratio.h"
#include "report/snake_chart.h"

namespace korvan {

namespace {

constexpr double WIDTH = 720;
constexpr double ROW_HEIGHT = 22;
constexpr double LABEL_COLUMN = 210;
constexpr double HEADER_HEIGHT = 36;  // two lines: "Cluster" over the number
constexpr double LEGEND_HEIGHT = 34;
// The strongest shading: dark enough to see, light enough for black figures on it.
constexpr double MOST_OPACITY = 0.6;

// Walks every cluster in section.means against every variable; with no deviation at all the result
// is 0.
double largest_deviation(const SectionFigures& section) {
  double largest = 0.0;
  for (std::size_t c = 0; c < section.means.size(); ++c) {
    for (std::size_t v = 0; v < section.grand_means.size(); ++v) largest = std::max(largest, std::abs(deviation(section, c, v)));
  }
  return largest;
}

// What the shading means, under the table: swatches from far below to far above the grand mean.
void draw_heat_legend(SvgWriter& writer, double top, double largest) {
  writer.open("g", {{"class", "heat-legend"}, {"font-size", 11}});
  writer.element("text", {{"x", 4}, {"y", top + 12}}, "Shading: the mean against the grand mean");
  // There are five swatches, at -1, -0.5, 0, 0.5 and 1 times the largest deviation. Each is 56
  // wide on a 60 step from x = 250, so the last ends at 546 and the closing text starts at 556.
  const struct {
    double deviation;
    const char* fill;
  } steps[] = {{-1.0, "#D55E00"}, {-0.5, "#D55E00"}, {0.0, "#ffffff"}, {0.5, "#0072B2"}, {1.0, "#0072B2"}};
  double x = LABEL_COLUMN + 40;
  for (const auto& step : steps) {
    writer.empty("rect", {{"class", "legend-swatch"}, {"x", x}, {"y", top}, {"width", 56}, {"height", 16}, {"fill", step.fill},
                          {"fill-opacity", MOST_OPACITY * std::abs(step.deviation) + (step.deviation == 0.0 ? 1.0 : 0.0)},
                          {"stroke", "#999999"}});
    writer.element("text", {{"x", x + 28}, {"y", top + 12}, {"text-anchor", "middle"}},
                   step.deviation == 0.0 ? std::string("0") : string_printf("%+.2f", step.deviation * largest));
    x += 60;
  }
  writer.element("text", {{"x", x + 6}, {"y", top + 12}}, "below (vermillion) or above (blue)");
  writer.close();
}

}  // namespace

std::vector<std::size_t> variables_by_f(const SectionFigures& section) {
  std::vector<std::size_t> order(section.f_ratios.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // stable_sort keeps variables with equal F ratios in their original order; f_ratio_before
  // decides which ratio counts as larger.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return f_ratio_before(section.f_ratios[a], section.f_ratios[b]); });
  return order;
}

HeatGeometry heat_table_geometry(const SectionFigures& section, const ChartBox& table, double label_width) {
  HeatGeometry geometry;
  const std::size_t variables = section.grand_means.size();
  const auto k = static_cast<std::size_t>(section.clusters);
  // With no variables the row height is 0 instead of a division by zero.
  geometry.row_height = variables > 0 ? table.height / static_cast<double>(variables) : 0.0;
  // The k cluster columns and one F column share the width left after the labels. With a width of
  // 720, labels of 210 and k = 4, each column is 102 and f_x = 210 + 4 x 102 = 618.
  const double column = (table.width - label_width) / static_cast<double>(k + 1);
  geometry.f_x = table.left + label_width + static_cast<double>(k) * column;
  double largest = 0.0;
  for (std::size_t c = 0; c < k; ++c) {
    for (std::size_t v = 0; v < variables; ++v) largest = std::max(largest, std::abs(deviation(section, c, v)));
  }
  const std::vector<std::size_t> by_f = variables_by_f(section);
  for (std::size_t v = 0; v < variables; ++v) {
    const double top = table.top + static_cast<double>(v) * geometry.row_height;
    // A variable's rank is its position in the F order: if variable 3 has the largest F, its row
    // gets rank 0.
    const auto rank = static_cast<int>(std::find(by_f.begin(), by_f.end(), v) - by_f.begin());
    geometry.rows.push_back({v, top, rank});
    for (std::size_t c = 0; c < k; ++c) {
      const double difference = deviation(section, c, v);
      // Cells are pushed row by row, so the cell of variable v and cluster c sits at v * k + c,
      // the index draw_heat_table reads back. Clusters are numbered from 1 here.
      geometry.cells.push_back({v, static_cast<int>(c) + 1,
                                ChartBox{table.left + label_width + static_cast<double>(c) * column, top, column, geometry.row_height},
                                section.means[c][v], largest > 0.0 ? std::abs(difference) / largest : 0.0, difference > 0.0});
    }
  }
  return geometry;
}

void draw_heat_table(SvgWriter& writer, const SectionFigures& section, const std::vector<std::string>& labels,
                     const std::string& id) {
  const std::size_t variables = section.grand_means.size();
  // Rows as high as the longest question text's lines need.
  const double row_height = variable_row_height(labels, ROW_HEIGHT);
  const ChartBox table{0, HEADER_HEIGHT, WIDTH, static_cast<double>(variables) * row_height};
  const HeatGeometry geometry = heat_table_geometry(section, table, LABEL_COLUMN);
  const auto k = static_cast<std::size_t>(section.clusters);
  // This is the same formula as heat_table_geometry's, on the same width and label column, so
  // headings and figures line up with the cells; table.left is 0, so no offset is needed.
  const double column = (table.width - LABEL_COLUMN) / static_cast<double>(k + 1);
  std::string description = string_printf(
      "Cluster means of every variable, %d clusters, shaded blue above and vermillion below the grand mean, with each "
      "variable's F ratio. ",
      section.clusters);
  // The text alternative recites every variable's cluster means and F, so screen readers get the
  // figures, not just the picture.
  for (std::size_t v = 0; v < variables; ++v) {
    description += labels[v] + ":";
    for (std::size_t c = 0; c < k; ++c) description += string_printf(" %.2f", section.means[c][v]);
    description += ", F " + figure_field(section.f_ratios[v], 0, 2) + ". ";
  }
  const double height = table.bottom() + LEGEND_HEIGHT;
  // data-step carries the row height; the page's script multiplies it by the gap between a row's
  // rank and its position to slide the row.
  writer.open("svg", {{"id", id},
                      {"class", "chart heat-table"},
                      {"viewBox", "0 0 " + svg_number(WIDTH) + " " + svg_number(height)},
                      {"width", WIDTH},
                      {"height", height},
                      {"role", "img"},
                      {"aria-label", string_printf("Cluster means and F ratios, %d clusters. ", section.clusters) + description},
                      {"data-step", geometry.row_height}});
  writer.element("title", {}, string_printf("Cluster means and F ratios, %d clusters", section.clusters));
  writer.element("desc", {}, description);
  writer.open("g", {{"class", "header"}, {"font-size", 11}, {"font-weight", "bold"}});
  writer.element("text", {{"x", 4}, {"y", HEADER_HEIGHT - 8}}, "Variable");
  // Each heading on two lines, so that ten clusters' headings stay apart.
  const auto heading = [&](double x, const std::string& upper, const std::string& lower) {
    writer.open("text", {{"class", "column-heading"}, {"x", x}, {"y", HEADER_HEIGHT - 21}, {"text-anchor", "middle"}});
    writer.element("tspan", {{"x", x}}, upper);
    writer.element("tspan", {{"x", x}, {"dy", 13}}, lower);
    writer.close();
  };
  for (std::size_t c = 0; c < k; ++c) {
    heading(LABEL_COLUMN + (static_cast<double>(c) + 0.5) * column, "Cluster", std::to_string(c + 1));
  }
  heading(geometry.f_x + column / 2, "F", "ratio");
  writer.close();
  for (const HeatRow& row : geometry.rows) {
    // data-position and data-rank are the row's place in the variables' order and in the F order;
    // the script moves the whole group, so label, cells and F travel together.
    writer.open("g", {{"class", "heat-row"}, {"data-position", static_cast<int>(row.variable)}, {"data-rank", row.rank_by_f},
                      {"font-size", 11}});
    writer.empty("rect", {{"x", 0}, {"y", row.top}, {"width", WIDTH}, {"height", geometry.row_height}, {"fill", "#ffffff"},
                          {"stroke", "#dddddd"}});
    const double middle = row.top + geometry.row_height / 2;
    draw_variable_label(writer, labels[row.variable], 4, middle, "start");
    for (std::size_t c = 0; c < k; ++c) {
      const HeatCell& cell = geometry.cells[row.variable * k + c];
      writer.open("rect", {{"class", "heat-cell"},
                           {"x", cell.box.left},
                           {"y", cell.box.top},
                           {"width", cell.box.width},
                           {"height", cell.box.height},
                           {"fill", cell.above ? "#0072B2" : "#D55E00"},
                           {"fill-opacity", MOST_OPACITY * cell.strength}});
      // Each cell's tooltip gives the exact mean and grand mean, since the shading alone shows
      // only direction and strength.
      writer.element("title", {}, string_printf("%s, cluster %d: mean %.2f, grand mean %.2f", labels[row.variable].c_str(),
                                                cell.cluster, cell.mean, section.grand_means[row.variable]));
      writer.close();
      writer.element("text", {{"class", "mean"}, {"x", cell.box.left + column / 2}, {"y", middle + 4}, {"text-anchor", "middle"}},
                     string_printf("%.2f", cell.mean));
    }
    writer.element("text", {{"class", "f-ratio"}, {"x", geometry.f_x + column / 2}, {"y", middle + 4}, {"text-anchor", "middle"},
                            {"font-weight", "bold"}},
                   figure_field(section.f_ratios[row.variable], 0, 2));
    writer.close();
  }
  // The legend sits 10 below the last row, inside the LEGEND_HEIGHT added to the chart's height.
  draw_heat_legend(writer, table.bottom() + 10, largest_deviation(section));
  writer.close();
}

}  // namespace korvan
