/*
 * Counts one respondent into its cell and its row and column totals.
 */
#include "engine/core/pair_table.h"

namespace korvan {

void PairTable::add(int row, int column) {
  // Both numbers must lie from 0 to MAX_CLUSTERS, the table's CLUSTER_SLOTS slots.
  const auto r = static_cast<std::size_t>(row);
  const auto c = static_cast<std::size_t>(column);
  ++cells[r][c];
  ++row_totals[r];
  ++column_totals[c];
}

}  // namespace korvan
