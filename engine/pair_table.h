// The printed table of one solution of a run counted against another, shared by the engine's
// tabulation of neighbouring solutions and the companion program that tabulates any two.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/pair_table.h"

namespace korvan {

// What the table shows in each place, every entry six characters wide: the cells of rows 0 to a
// and columns 0 to b, the totals of each, and the total of the whole table.
struct PairTableFigures {
  std::array<std::array<std::string, CLUSTER_SLOTS>, CLUSTER_SLOTS> cells;
  std::array<std::string, CLUSTER_SLOTS> row_totals;
  std::array<std::string, CLUSTER_SLOTS> column_totals;
  std::string grand_total;
};

// The counts of rows 0 to a and columns 0 to b; the grand total adds up the columns shown.
PairTableFigures count_figures(const PairTable& pair, int a, int b);

// The table of rows 0 to a against columns 0 to b. The report version opens with a blank and ends
// with an empty line. A caption takes the empty line between the title and the column headings.
std::string pair_table_text(const PairTableFigures& figures, int a, int b, bool for_report,
                            const std::string& caption = "");
// The table of counts.
std::string pair_table_text(const PairTable& pair, int a, int b, bool for_report);

}  // namespace korvan
