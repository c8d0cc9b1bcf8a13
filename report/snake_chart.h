// The snake chart of a solution: the variables down the side by label, and per cluster a line
// across its deviations from the grand means, the zero line marked. One scale for all variables:
// the largest deviation either way reaches the plot's edge.
#pragma once

#include <string>
#include <vector>

#include "formats/run_record.h"
#include "report/chart_frame.h"

namespace korvan {

struct SnakeGeometry {
  ChartBox plot;
  double zero_x = 0.0;
  double largest = 0.0;            // the largest deviation either way, the half width's worth
  std::vector<double> row_y;       // per variable, the middle of its row
  std::vector<std::vector<Point>> lines;  // per cluster, a point per variable
};

// The deviation of cluster c's mean of variable v from its grand mean: the record's, as the main
// report prints it, else the difference of the rounded means of an older record.
double deviation(const SectionFigures& section, std::size_t cluster, std::size_t variable);

// Variable v in the middle of the v-th of as many equal rows of `plot`; zero in its middle.
SnakeGeometry snake_geometry(const SectionFigures& section, const ChartBox& plot);

// From this many clusters on, one line each would tangle: the chart becomes a row of panels, one
// per cluster, each with its deviations as bars from its own zero line.
inline constexpr int SNAKE_PANELS_FROM = 7;

// A panel per cluster across `plot`, all as wide, the bars of each scaled as the lines are.
struct SnakePanel {
  int cluster = 0;
  ChartBox box;
  double zero_x = 0.0;
  std::vector<ChartBox> bars;  // per variable, from the zero line to the deviation
};
std::vector<SnakePanel> snake_panels(const SectionFigures& section, const ChartBox& plot);

// Each line in its cluster's colour (by number when `colours` is empty), its number at both ends;
// from SNAKE_PANELS_FROM clusters on, the panels, each headed by its cluster's number.
void draw_snake_chart(SvgWriter& writer, const SectionFigures& section, const std::vector<std::string>& labels,
                      const SolutionColours& colours = {});

}  // namespace korvan
