// One solution of a run counted against another: respondents by their cluster in each.
#pragma once

#include <array>
#include <cstdint>

#include "formats/engine_limits.h"

namespace korvan {

constexpr int CLUSTER_SLOTS = MAX_CLUSTERS + 1;  // clusters 0 (outliers) to 10

struct PairTable {
  std::array<std::array<std::int16_t, CLUSTER_SLOTS>, CLUSTER_SLOTS> cells{};
  std::array<std::int16_t, CLUSTER_SLOTS> row_totals{};
  std::array<std::int16_t, CLUSTER_SLOTS> column_totals{};

  // One respondent, in cluster `row` of the row solution and `column` of the column solution.
  void add(int row, int column);
};

}  // namespace korvan
