// The which-k chart: per number of clusters the reproducibility of the chosen replication, the
// mean agreement of the replications and the variance explained as lines, the smallest cluster's
// share of the respondents as bars, and the run's minimum cluster size as a reference line, all
// on one scale of 0 to 100 percent. Marked solutions (smallest cluster too small) are shown so.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "results/solution_overview.h"
#include "report/chart_frame.h"

namespace korvan {

// The within sum of squares, as a percent of the largest of the run's solutions, is the elbow line.
enum WhichKSeries { REPRODUCIBILITY_SERIES, AGREEMENT_SERIES, EXPLAINED_SERIES, WITHIN_SS_SERIES };
inline constexpr int WHICH_K_SERIES_COUNT = 4;

struct WhichKBar {
  int clusters = 0;
  double percent = 0.0;  // the smallest cluster's share
  ChartBox box;
  bool marked = false;
};

struct WhichKGeometry {
  ChartBox plot;
  std::vector<double> x;  // per solution, the middle of its slot
  // Per series, the runs of points: a solution without the figure (one replication) breaks a line.
  std::array<std::vector<std::vector<Point>>, WHICH_K_SERIES_COUNT> lines;
  std::vector<WhichKBar> bars;
  double reference_percent = 0.0;  // the minimum size as a share of the respondents
  double reference_y = 0.0;
};

// The y of a percentage (held to 0 to 100) in the plot.
double percent_y(const ChartBox& plot, double percent);

// The geometry in `plot`: solution i in the middle of the i-th of as many equal slots; its bar a
// third of the slot wide, centred.
WhichKGeometry which_k_geometry(const SolutionOverview& overview, const ChartBox& plot);

// The chart as an inline <svg>.
void draw_which_k_chart(SvgWriter& writer, const SolutionOverview& overview);

}  // namespace korvan
