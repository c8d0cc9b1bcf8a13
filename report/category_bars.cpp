/*
 * Draws a categorical variable's profile as one stacked horizontal bar per cluster.
 * category_bar_geometry turns counts[category][cluster] into placed segments with percents and
 * residual marks. draw_category_bars uses those same segments for the SVG shapes and for a
 * spelled-out text description. It then adds cluster labels, a legend of six swatches per line
 * and, only if a cell is marked, a line explaining the marks.
 */
#include "report/category_bars.h"

#include <algorithm>
#include <cmath>

#include "statistics/profile_tests.h"
#include "output/text_format.h"

namespace korvan {

namespace {

// Bars start after a 90-wide label column and stop 20 short of the right edge, so they are 720 -
// 90 - 20 = 610 wide; each cluster row is 24 high.
constexpr double WIDTH = 720;
constexpr double ROW_HEIGHT = 24;
constexpr double LABEL_COLUMN = 90;

}  // namespace

const char* residual_mark(double residual) { return residual > 0.0 ? OVER_MARK : UNDER_MARK; }

std::vector<CategorySegment> category_bar_geometry(const ProfileRecordCategorical& variable, int clusters, const ChartBox& plot) {
  std::vector<CategorySegment> segments;
  // Zero clusters give a zero row height and no segments.
  const double row = clusters > 0 ? plot.height / clusters : 0.0;
  const std::vector<std::vector<double>> expected = expected_counts(variable.counts);
  for (int c = 0; c < clusters; ++c) {
    const auto column = static_cast<std::size_t>(c);
    long total = 0;
    // The cluster's total is its column sum over all categories, the base of its percents.
    for (const auto& counts : variable.counts) total += counts[column];
    double x = plot.left;
    for (std::size_t category = 0; category < variable.counts.size(); ++category) {
      const int count = variable.counts[category][column];
      if (count == 0 || total == 0) continue;
      CategorySegment segment;
      segment.category = static_cast<int>(category);
      segment.cluster = c + 1;
      segment.count = count;
      segment.percent = 100.0 * count / static_cast<double>(total);
      // The bar fills the middle 70 % of the row, starting 15 % down. x advances by each width so
      // segments abut: counts 30 and 10 of 40 on 610 give widths 457.5 and 152.5.
      segment.box = {x, plot.top + (c + 0.15) * row, plot.width * count / static_cast<double>(total), 0.7 * row};
      // Without residuals a segment stays unmarked, with residual 0; residual_marked weighs the
      // residual against the cell's expected count.
      if (variable.residuals) {
        segment.residual = (*variable.residuals)[category][column];
        segment.marked = residual_marked(segment.residual, expected[category][column]);
      }
      x += segment.box.width;
      segments.push_back(segment);
    }
  }
  return segments;
}

void draw_category_bars(SvgWriter& writer, const ProfileRecordCategorical& variable, int clusters) {
  // Legend lines round up: 7 categories take (7 + 5) / 6 = 2 lines.
  const double legend_rows = static_cast<double>((variable.categories.size() + 5) / 6);
  const ChartBox plot{LABEL_COLUMN, 6, WIDTH - LABEL_COLUMN - 20, clusters * ROW_HEIGHT};
  const std::vector<CategorySegment> segments = category_bar_geometry(variable, clusters, plot);
  std::string description = "Shares of the categories of " + variable.label + " per cluster; " + OVER_MARK +
                            " marks a cell over-represented, " + UNDER_MARK +
                            " one under-represented (adjusted residual beyond 1.96 either way). ";
  for (const CategorySegment& segment : segments) {
    description += string_printf("Cluster %d, %s: %d (%.2f%%)%s. ", segment.cluster,
                                 variable.categories[static_cast<std::size_t>(segment.category)].c_str(), segment.count,
                                 segment.percent, segment.marked ? string_printf(", residual %+.2f %s", segment.residual, residual_mark(segment.residual)).c_str() : "");
  }
  if (variable.chi_square) {
    description += string_printf("Chi-square %.2f on %d df, p %s.", *variable.chi_square, variable.df,
                                 p_value_text(*variable.p_value).c_str());
    const std::string small =
        small_expected_sentence(variable.small_expected_cells, variable.cells, variable.minimum_expected);
    if (!small.empty()) description += " " + small;
  }
  const bool any_marked = std::any_of(segments.begin(), segments.end(), [](const CategorySegment& s) { return s.marked; });
  // The height is the plot, a gap of 10, then 18 per legend line, plus one more line when the
  // residual legend is drawn.
  open_chart(writer, "category-bars", WIDTH, plot.bottom() + 10 + 18 * (legend_rows + (any_marked ? 1 : 0)),
             "Categories of " + variable.label, description);
  writer.open("g", {{"font-size", 11}});
  for (int c = 1; c <= clusters; ++c) {
    // The row is ROW_HEIGHT because the plot is clusters × ROW_HEIGHT high; adding 4 puts the
    // baseline near the row's middle.
    writer.element("text", {{"x", LABEL_COLUMN - 8}, {"y", plot.top + (c - 0.5) * ROW_HEIGHT + 4}, {"text-anchor", "end"}},
                   "Cluster " + std::to_string(c));
  }
  for (const CategorySegment& segment : segments) {
    const std::string& category = variable.categories[static_cast<std::size_t>(segment.category)];
    // Marked cells get a black outline 2 wide, the others a thin white one separating neighbours.
    writer.open("rect", {{"class", segment.marked ? "segment marked" : "segment"},
                         {"x", segment.box.left},
                         {"y", segment.box.top},
                         {"width", segment.box.width},
                         {"height", segment.box.height},
                         {"fill", category_colour(segment.category)},
                         {"stroke", segment.marked ? "#000000" : "#ffffff"},
                         {"stroke-width", segment.marked ? 2 : 1}});
    writer.element("title", {}, string_printf("Cluster %d, %s: %d respondents, %.2f%% of the cluster, adjusted residual %+.2f",
                                              segment.cluster, category.c_str(), segment.count, segment.percent, segment.residual));
    writer.close();
    // Shares are written only on segments at least 34 wide, in white or black depending on the
    // fill's lightness.
    if (segment.box.width >= 34) {
      writer.element("text", {{"class", "share"}, {"x", segment.box.left + segment.box.width / 2},
                              {"y", segment.box.top + segment.box.height / 2 + 4}, {"text-anchor", "middle"},
                              {"fill", text_colour_on(category_colour(segment.category))}},
                     string_printf("%.0f%%%s", segment.percent, segment.marked ? residual_mark(segment.residual) : ""));
    }
  }
  // The legend: one swatch per category, six to a line.
  for (std::size_t category = 0; category < variable.categories.size(); ++category) {
    // Index 7 lands on the second legend line at x 90 + 100 = 190, 18 below the first line.
    const double x = LABEL_COLUMN + static_cast<double>(category % 6) * 100.0;
    const double y = plot.bottom() + 10 + 18.0 * static_cast<double>(category / 6);
    writer.empty("rect", {{"x", x}, {"y", y}, {"width", 12}, {"height", 12}, {"fill", category_colour(static_cast<int>(category))}});
    writer.element("text", {{"x", x + 16}, {"y", y + 10}}, variable.categories[category]);
  }
  if (any_marked) {
    writer.element("text", {{"class", "residual-legend"}, {"x", LABEL_COLUMN}, {"y", plot.bottom() + 20 + 18.0 * legend_rows}},
                   std::string(OVER_MARK) + " over-represented, " + UNDER_MARK +
                       " under-represented in the cluster (adjusted residual beyond 1.96 either way; outlined)");
  }
  // The first close ends the group; the second ends the svg element that open_chart left open.
  writer.close();
  writer.close();
}

}  // namespace korvan
