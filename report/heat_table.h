// The heat table of a solution: a row per variable with its label, the cluster means in cells
// shaded by their deviation from the grand mean (blue above, vermillion below, stronger the
// farther, on the scale of the largest deviation), and the variable's F ratio. The rows can be
// put in the order of F and back (a button beside the table; the page's script moves them).
#pragma once

#include <string>
#include <vector>

#include "formats/run_record.h"
#include "report/chart_frame.h"

namespace korvan {

struct HeatCell {
  std::size_t variable = 0;
  int cluster = 0;
  ChartBox box;
  double mean = 0.0;
  double strength = 0.0;  // |deviation| over the largest, 0 to 1
  bool above = false;     // mean above the grand mean
};

struct HeatRow {
  std::size_t variable = 0;
  double top = 0.0;
  int rank_by_f = 0;  // 0 for the largest F
};

struct HeatGeometry {
  double row_height = 0.0;
  std::vector<HeatRow> rows;    // in the variables' order
  std::vector<HeatCell> cells;  // row by row, cluster by cluster
  double f_x = 0.0;             // the left edge of the F column
};

// The variables from the largest F ratio to the smallest; equal ratios in the variables' order.
std::vector<std::size_t> variables_by_f(const SectionFigures& section);

// The cells of `table`, whose first `label_width` hold the labels, then a column per cluster and
// one for F, all as wide; a row per variable, all as high.
HeatGeometry heat_table_geometry(const SectionFigures& section, const ChartBox& table, double label_width);

// `id` names the <svg> for the button that orders its rows by F.
void draw_heat_table(SvgWriter& writer, const SectionFigures& section, const std::vector<std::string>& labels,
                     const std::string& id);

}  // namespace korvan
