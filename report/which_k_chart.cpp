/*
 * Lays out and draws the which-k chart. which_k_geometry turns a SolutionOverview into positions
 * in a plot box: an x per solution, runs of points per series, a bar per solution and the
 * reference line's y, all placed through percent_y on one 0 to 100 scale. draw_which_k_chart takes
 * that geometry for the fixed PLOT box and writes it inside the frame begun by open_chart, in
 * painting order: axes, bars, reference line, series, legend.
 */
#include "report/which_k_chart.h"

#include <algorithm>
#include <optional>

#include "output/text_format.h"

namespace korvan {

namespace {

// PLOT leaves room left of it for the axis labels and right of it for the legend, which starts 14
// beyond the plot's right edge.
constexpr double WIDTH = 720;
constexpr double HEIGHT = 340;
constexpr ChartBox PLOT{60, 24, 500, 256};

struct SeriesLook {
  const char* name;
  const char* colour;
  const char* dashes;
};
// Indexed by WhichKSeries, so the order here must follow the enum; the series differ by dash
// pattern as well as by colour.
constexpr std::array<SeriesLook, WHICH_K_SERIES_COUNT> SERIES = {{
    {"Reproducibility", "#0072B2", "none"},
    {"Mean agreement", "#009E73", "6 3"},
    {"Variance explained", "#E69F00", "2 3"},
    {"Within SS (% of largest)", "#CC79A7", "1 2"},
}};

// A series value in percent, or none where the row lacks it; a missing value breaks that series'
// line. Reproducibility is withheld whenever the row's copies is set.
std::optional<double> series_value(const SolutionOverview& overview, const SolutionOverviewRow& row, int series) {
  switch (series) {
    case REPRODUCIBILITY_SERIES: return row.copies ? std::nullopt : row.reproducibility;
    case AGREEMENT_SERIES: return row.mean_agreement;
    // Each row is scaled by the largest within sum of squares of the whole overview, a missing one
    // counting as 0: 400 against a largest of 800 gives 50. Without a positive largest, no row has
    // a value.
    case WITHIN_SS_SERIES: {
      double largest = 0.0;
      for (const SolutionOverviewRow& other : overview.rows) largest = std::max(largest, other.within_ss.value_or(0.0));
      if (!row.within_ss || largest <= 0.0) return std::nullopt;
      return 100.0 * *row.within_ss / largest;
    }
    // EXPLAINED_SERIES, and any other number, comes here.
    default: return row.variance_explained;
  }
}

std::string figure(const std::optional<double>& value) { return value ? string_printf("%.2f", *value) : "none"; }

// Passed to open_chart as the chart's description: one sentence per row with the figures the
// drawing shows, "none" for a missing one.
std::string description(const SolutionOverview& overview) {
  std::string text = "Per number of clusters: reproducibility, mean agreement and variance explained in percent, "
                     "and the smallest cluster's share. ";
  for (const SolutionOverviewRow& row : overview.rows) {
    text += string_printf("%d clusters: reproducibility %s, agreement %s, explained %.2f, smallest %d (%.2f%%)%s. ",
                          row.clusters, figure(row.reproducibility).c_str(), figure(row.mean_agreement).c_str(),
                          row.variance_explained, row.smallest, row.smallest_percent,
                          row.marked ? ", marked: smallest cluster too small" : "");
  }
  return text;
}

}  // namespace

// Clamping keeps bars and points inside the plot. y grows downwards, so in PLOT 50 % lies 128
// above the bottom edge.
double percent_y(const ChartBox& plot, double percent) {
  return plot.bottom() - std::clamp(percent, 0.0, 100.0) / 100.0 * plot.height;
}

WhichKGeometry which_k_geometry(const SolutionOverview& overview, const ChartBox& plot) {
  WhichKGeometry geometry;
  geometry.plot = plot;
  // At least one slot, so an overview without rows divides by 1 rather than 0 and gets no x, no
  // runs and no bars.
  const auto count = static_cast<double>(std::max<std::size_t>(overview.rows.size(), 1));
  const double slot = plot.width / count;
  for (std::size_t i = 0; i < overview.rows.size(); ++i) {
    // Five rows in a plot 500 wide starting at 60 give slots 100 wide and x values 110, 210, 310,
    // 410 and 510.
    geometry.x.push_back(plot.left + (static_cast<double>(i) + 0.5) * slot);
  }
  for (int series = 0; series < WHICH_K_SERIES_COUNT; ++series) {
    auto& runs = geometry.lines[static_cast<std::size_t>(series)];
    // broken starts true so that the first value opens a run, and each missing value sets it
    // again: values at rows 0, 1 and 3 give the runs [0, 1] and [3].
    bool broken = true;
    for (std::size_t i = 0; i < overview.rows.size(); ++i) {
      const std::optional<double> value = series_value(overview, overview.rows[i], series);
      if (!value) {
        broken = true;
        continue;
      }
      if (broken) runs.emplace_back();
      runs.back().push_back({geometry.x[i], percent_y(plot, *value)});
      broken = false;
    }
  }
  for (std::size_t i = 0; i < overview.rows.size(); ++i) {
    const SolutionOverviewRow& row = overview.rows[i];
    // The bar's y uses the clamped percent, while bar.percent keeps the figure as given for the
    // tooltip.
    const double top = percent_y(plot, row.smallest_percent);
    geometry.bars.push_back({row.clusters, row.smallest_percent,
                             ChartBox{geometry.x[i] - slot / 6.0, top, slot / 3.0, plot.bottom() - top}, row.marked});
  }
  // The minimum cluster size as a share of the respondents: 30 of 600 give 5 %. Without
  // respondents the line sits at 0 %.
  geometry.reference_percent =
      overview.respondents > 0 ? 100.0 * overview.min_cluster_size / overview.respondents : 0.0;
  geometry.reference_y = percent_y(plot, geometry.reference_percent);
  return geometry;
}

void draw_which_k_chart(SvgWriter& writer, const SolutionOverview& overview) {
  const WhichKGeometry geometry = which_k_geometry(overview, PLOT);
  const ChartBox& plot = geometry.plot;
  open_chart(writer, "which-k", WIDTH, HEIGHT, "Which number of clusters", description(overview));
  // Axes and grid: every 20 percent.
  writer.open("g", {{"class", "axes"}, {"font-size", 11}, {"fill", "#333333"}});
  for (int percent = 0; percent <= 100; percent += 20) {
    const double y = percent_y(plot, percent);
    writer.empty("line", {{"x1", plot.left}, {"y1", y}, {"x2", plot.right()}, {"y2", y}, {"stroke", "#dddddd"}});
    // Right-aligned 6 left of the plot and 4 lower than the grid line, so that the text's middle
    // falls near the line.
    writer.element("text", {{"x", plot.left - 6}, {"y", y + 4}, {"text-anchor", "end"}}, std::to_string(percent));
  }
  writer.element("text", {{"x", 14}, {"y", plot.top + plot.height / 2}, {"text-anchor", "middle"},
                          {"transform", "rotate(-90 14 " + svg_number(plot.top + plot.height / 2) + ")"}},
                 "percent");
  for (std::size_t i = 0; i < overview.rows.size(); ++i) {
    const SolutionOverviewRow& row = overview.rows[i];
    writer.element("text", {{"x", geometry.x[i]}, {"y", plot.bottom() + 16}, {"text-anchor", "middle"}},
                   std::to_string(row.clusters) + (row.marked ? "*" : ""));
  }
  writer.element("text", {{"x", plot.left + plot.width / 2}, {"y", plot.bottom() + 34}, {"text-anchor", "middle"}},
                 "number of clusters (* smallest cluster too small)");
  writer.close();

  // Bars come before the reference line and the series, so those are painted over them.
  writer.open("g", {{"class", "smallest-bars"}});
  for (const WhichKBar& bar : geometry.bars) {
    // Opened rather than written empty so that the title inside it belongs to the rect and shows
    // as the bar's tooltip.
    writer.open("rect", {{"class", bar.marked ? "bar marked" : "bar"},
                         {"x", bar.box.left},
                         {"y", bar.box.top},
                         {"width", bar.box.width},
                         {"height", bar.box.height},
                         {"fill", bar.marked ? "#D55E00" : "#56B4E9"},
                         {"stroke", bar.marked ? "#000000" : "none"},
                         {"stroke-dasharray", bar.marked ? "3 2" : "none"}});
    writer.element("title", {}, string_printf("%d clusters: smallest cluster %.2f%% of the respondents%s", bar.clusters,
                                              bar.percent, bar.marked ? ", marked" : ""));
    writer.close();
    if (bar.marked) {
      // A bar may be too short to see: a triangle points down at it.
      const double x = bar.box.left + bar.box.width / 2;
      const double y = bar.box.top - 4;
      writer.empty("path", {{"class", "mark"},
                            {"d", "M" + svg_number(x - 6) + "," + svg_number(y - 10) + " L" + svg_number(x + 6) + "," +
                                      svg_number(y - 10) + " L" + svg_number(x) + "," + svg_number(y) + " Z"},
                            {"fill", "#D55E00"},
                            {"stroke", "#000000"}});
    }
  }
  writer.close();

  writer.empty("line", {{"class", "reference"}, {"x1", plot.left}, {"y1", geometry.reference_y}, {"x2", plot.right()},
                        {"y2", geometry.reference_y}, {"stroke", "#CC79A7"}, {"stroke-width", 1.5}, {"stroke-dasharray", "8 4"}});

  for (int series = 0; series < WHICH_K_SERIES_COUNT; ++series) {
    const SeriesLook& look = SERIES[static_cast<std::size_t>(series)];
    writer.open("g", {{"class", "series"}, {"data-series", look.name}});
    // A run of one point draws no visible polyline, so each point also gets a circle and a lone
    // value still shows.
    for (const std::vector<Point>& run : geometry.lines[static_cast<std::size_t>(series)]) {
      writer.empty("polyline", {{"class", "line"}, {"points", point_list(run)}, {"fill", "none"}, {"stroke", look.colour},
                                {"stroke-width", 2.5}, {"stroke-dasharray", look.dashes}});
      for (const Point& point : run) {
        writer.empty("circle", {{"cx", point.x}, {"cy", point.y}, {"r", 3.5}, {"fill", look.colour}});
      }
    }
    writer.close();
  }

  // The legend, right of the plot.
  writer.open("g", {{"class", "legend"}, {"font-size", 11}});
  // Entries are 20 apart: the four series, the bar swatch, the marked swatch and the reference
  // line. Each swatch is centred on y and its text is 4 lower.
  double y = plot.top + 6;
  for (const SeriesLook& look : SERIES) {
    writer.empty("line", {{"x1", plot.right() + 14}, {"y1", y}, {"x2", plot.right() + 38}, {"y2", y}, {"stroke", look.colour},
                          {"stroke-width", 2.5}, {"stroke-dasharray", look.dashes}});
    writer.element("text", {{"x", plot.right() + 44}, {"y", y + 4}}, look.name);
    y += 20;
  }
  writer.empty("rect", {{"x", plot.right() + 18}, {"y", y - 6}, {"width", 16}, {"height", 12}, {"fill", "#56B4E9"}});
  writer.element("text", {{"x", plot.right() + 44}, {"y", y + 4}}, "Smallest cluster");
  y += 20;
  writer.empty("rect", {{"x", plot.right() + 18}, {"y", y - 6}, {"width", 16}, {"height", 12}, {"fill", "#D55E00"},
                        {"stroke", "#000000"}, {"stroke-dasharray", "3 2"}});
  writer.element("text", {{"x", plot.right() + 44}, {"y", y + 4}}, "Marked");
  y += 20;
  writer.empty("line", {{"x1", plot.right() + 14}, {"y1", y}, {"x2", plot.right() + 38}, {"y2", y}, {"stroke", "#CC79A7"},
                        {"stroke-width", 1.5}, {"stroke-dasharray", "8 4"}});
  writer.element("text", {{"x", plot.right() + 44}, {"y", y + 4}}, string_printf("Minimum size %d", overview.min_cluster_size));
  writer.close();
  // Ends the element that open_chart left open.
  writer.close();
}

}  // namespace korvan
