// The cluster sizes of a solution as bars, one per cluster and one for the outliers when there are
// any, as long as their size against the largest.
#pragma once

#include <string>
#include <vector>

#include "formats/run_record.h"
#include "results/solution_overview.h"
#include "report/chart_frame.h"

namespace korvan {

struct SizeBar {
  int cluster = 0;  // 0 the outliers
  int size = 0;
  ChartBox box;
};

// A row of `plot` per bar, each bar 70 % of its row high, centred; the largest fills the width.
std::vector<SizeBar> size_bar_geometry(const SectionFigures& section, const ChartBox& plot);

// Each bar in its cluster's colour (by number when `colours` is empty), the cluster named beside it.
void draw_size_bars(SvgWriter& writer, const SectionFigures& section, int respondents, const SolutionColours& colours = {});

// A weighted run's bars: each cluster as long as its share of the respondents' weight against the
// largest share, labelled with the share and the respondents behind it.
void draw_weighted_size_bars(SvgWriter& writer, const SolutionOverviewRow& row, const std::string& weighted_by);

}  // namespace korvan
