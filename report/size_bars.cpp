/*
 * Lays out and draws a solution's cluster sizes as horizontal SVG bars. size_bar_geometry turns
 * the section's sizes, plus the outliers when there are any, into one bar per equal row of a plot
 * box, each as long as its size against the largest. draw_size_bars sizes that box from the bar
 * count, builds a text description of every bar with its share of the respondents, then writes for
 * each bar a label, a coloured rect with a tooltip title, its count and its percentage.
 * draw_weighted_size_bars follows the same layout for a weighted row, scaling by the largest
 * weighted share.
 */
#include "report/size_bars.h"

#include <algorithm>

#include "output/text_format.h"

namespace korvan {

namespace {

// The plot takes WIDTH - LABEL_COLUMN - 130 = 500 units, leaving LABEL_COLUMN on the left for
// names and 130 on the right for the count and percentage columns.
constexpr double WIDTH = 720;
constexpr double ROW_HEIGHT = 22;
constexpr double LABEL_COLUMN = 90;

}  // namespace

std::vector<SizeBar> size_bar_geometry(const SectionFigures& section, const ChartBox& plot) {
  std::vector<SizeBar> bars;
  // Clusters are numbered from 1 in the order of section.sizes; the outliers get number 0 and
  // always come last.
  for (std::size_t c = 0; c < section.sizes.size(); ++c) bars.push_back({static_cast<int>(c) + 1, section.sizes[c], {}});
  if (section.outliers > 0) bars.push_back({0, section.outliers, {}});
  // largest stays 0 when there are no bars or every size is 0; the widths are then 0 rather than a
  // division by zero.
  int largest = 0;
  for (const SizeBar& bar : bars) largest = std::max(largest, bar.size);
  const double row = bars.empty() ? 0.0 : plot.height / static_cast<double>(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Example: sizes 40 and 10 on a 500-wide plot give bars of 500 and 125.
    const double width = largest > 0 ? plot.width * bars[i].size / largest : 0.0;
    // Each bar starts 15% into its row and is 70% of it high, so it is centred. With rows of 22,
    // bar 1 starts 25.3 below plot.top and is 15.4 high.
    bars[i].box = {plot.left, plot.top + (static_cast<double>(i) + 0.15) * row, width, 0.7 * row};
  }
  return bars;
}

void draw_size_bars(SvgWriter& writer, const SectionFigures& section, int respondents, const SolutionColours& colours) {
  // Counts the outliers row only when size_bar_geometry adds one, so every row is exactly
  // ROW_HEIGHT.
  const double rows = static_cast<double>(section.sizes.size() + (section.outliers > 0 ? 1 : 0));
  const ChartBox plot{LABEL_COLUMN, 6, WIDTH - LABEL_COLUMN - 130, rows * ROW_HEIGHT};
  const std::vector<SizeBar> bars = size_bar_geometry(section, plot);
  // Percent of all respondents, 0 when respondents is not positive: 30 of 120 gives 25.00.
  const auto share = [&](int size) { return respondents > 0 ? 100.0 * size / respondents : 0.0; };
  std::string description = string_printf("Cluster sizes, %d clusters:", section.clusters);
  for (const SizeBar& bar : bars) {
    description += bar.cluster == 0 ? string_printf(" outliers %d", bar.size) : string_printf(" cluster %d %d", bar.cluster, bar.size);
    // The last bar, found by address, ends the sentence with a period; the others end with a
    // comma.
    description += string_printf(" (%.2f%%)%s", share(bar.size), &bar == &bars.back() ? "." : ",");
  }
  // The plot starts at y 6, so adding 6 below its bottom gives equal margins.
  open_chart(writer, "size-bars", WIDTH, plot.bottom() + 6, string_printf("Cluster sizes, %d clusters", section.clusters), description);
  writer.open("g", {{"font-size", 11}});
  for (const SizeBar& bar : bars) {
    // The +4 lowers the baseline so 11-unit text sits near the bar's vertical middle.
    const double middle = bar.box.top + bar.box.height / 2 + 4;
    writer.element("text", {{"x", LABEL_COLUMN - 8}, {"y", middle}, {"text-anchor", "end"}},
                   bar.cluster == 0 ? std::string("Outliers") : "Cluster " + std::to_string(bar.cluster));
    // Opened rather than empty so the title below becomes the rect's child and shows as its
    // tooltip; closed right after.
    writer.open("rect", {{"class", bar.cluster == 0 ? "bar outliers" : "bar"},
                         {"x", bar.box.left},
                         {"y", bar.box.top},
                         {"width", bar.box.width},
                         {"height", bar.box.height},
                         {"fill", colour_of(colours, bar.cluster)}});
    writer.element("title", {}, string_printf("%d respondents, %.2f%%", bar.size, share(bar.size)));
    writer.close();
    writer.element("text", {{"class", "size"}, {"x", bar.box.right() + 6}, {"y", middle}},
                   string_printf("%d", bar.size));
    writer.element("text", {{"x", plot.right() + 60}, {"y", middle}, {"fill", "#555555"}}, string_printf("%.2f%%", share(bar.size)));
  }
  // The first close ends the font group; the second pairs with the element open_chart left open,
  // or finish would throw.
  writer.close();
  writer.close();
}

void draw_weighted_size_bars(SvgWriter& writer, const SolutionOverviewRow& row, const std::string& weighted_by) {
  const std::size_t count = row.weighted_percent.size();
  // One row per weighted share; a weighted row draws no outliers bar.
  const ChartBox plot{LABEL_COLUMN, 6, WIDTH - LABEL_COLUMN - 130, static_cast<double>(count) * ROW_HEIGHT};
  double largest = 0.0;
  for (const double share : row.weighted_percent) largest = std::max(largest, share);
  std::string description = string_printf("Shares of the weight, weighted by %s, %d clusters:", weighted_by.c_str(),
                                           row.clusters);
  for (std::size_t c = 0; c < count; ++c) {
    // row.sizes may be shorter than the shares; a missing count is written as 0 respondents.
    description += string_printf(" cluster %zu %.1f%% (%d respondents)%s", c + 1, row.weighted_percent[c],
                                 c < row.sizes.size() ? row.sizes[c] : 0, c + 1 == count ? "." : ",");
  }
  open_chart(writer, "weighted-size-bars", WIDTH, plot.bottom() + 6,
             string_printf("Shares of the weight, %d clusters", row.clusters), description);
  writer.open("g", {{"font-size", 11}});
  for (std::size_t c = 0; c < count; ++c) {
    const double share = row.weighted_percent[c];
    // Same 15% offset and 70% height as size_bar_geometry, computed here from the fixed
    // ROW_HEIGHT.
    const ChartBox box{plot.left, plot.top + (static_cast<double>(c) + 0.15) * ROW_HEIGHT,
                       largest > 0.0 ? plot.width * share / largest : 0.0, 0.7 * ROW_HEIGHT};
    const double middle = box.top + box.height / 2 + 4;
    const int cluster = static_cast<int>(c) + 1;
    const int respondents = c < row.sizes.size() ? row.sizes[c] : 0;
    writer.element("text", {{"x", LABEL_COLUMN - 8}, {"y", middle}, {"text-anchor", "end"}},
                   "Cluster " + std::to_string(cluster));
    // Coloured by cluster number, not by lineage colours.
    writer.open("rect", {{"class", "bar weighted"},
                         {"x", box.left},
                         {"y", box.top},
                         {"width", box.width},
                         {"height", box.height},
                         {"fill", cluster_colour(cluster)}});
    writer.element("title", {}, string_printf("%.1f%% of the weight, %d respondents", share, respondents));
    writer.close();
    writer.element("text", {{"class", "share"}, {"x", box.right() + 6}, {"y", middle}}, string_printf("%.1f%%", share));
    writer.element("text", {{"x", plot.right() + 60}, {"y", middle}, {"fill", "#555555"}},
                   string_printf("n %d", respondents));
  }
  writer.close();
  writer.close();
}

}  // namespace korvan
