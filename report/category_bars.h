// The categorical profile of a variable as stacked bars: per cluster a bar of the shares of its
// categories among the cluster's respondents with a value, and a cell whose adjusted residual is
// beyond the mark of the profile's tests outlined and marked ▲ (over-represented) or ▼ (under-).
#pragma once

#include <vector>

#include "formats/profile_record.h"
#include "report/chart_frame.h"

namespace korvan {

inline constexpr const char* OVER_MARK = "\u25B2";   // ▲
inline constexpr const char* UNDER_MARK = "\u25BC";  // ▼
// The mark of a cell beyond the residual's mark: ▲ above, ▼ below.
const char* residual_mark(double residual);

struct CategorySegment {
  int category = 0;  // 0-based
  int cluster = 0;   // 1-based
  int count = 0;
  double percent = 0.0;  // of the cluster's respondents with a value
  ChartBox box;
  bool marked = false;
  double residual = 0.0;
};

// A row of `plot` per cluster, its bar 70 % of the row high and the whole width, cut into the
// categories in their order; no segment for an empty category or a cluster without values.
std::vector<CategorySegment> category_bar_geometry(const ProfileRecordCategorical& variable, int clusters, const ChartBox& plot);

void draw_category_bars(SvgWriter& writer, const ProfileRecordCategorical& variable, int clusters);

}  // namespace korvan
