// Any two solutions of a run tabulated against each other, as counts, row percentages or column
// percentages, in the layout of the engine's tabulation of neighbouring solutions.
#pragma once

#include <array>
#include <string>

#include "results/run_solutions.h"
#include "engine/pair_table.h"

namespace korvan {

enum class TableView { COUNTS, ROW_PERCENT, COLUMN_PERCENT };
inline constexpr std::array<TableView, 3> ALL_VIEWS = {TableView::COUNTS, TableView::ROW_PERCENT,
                                                       TableView::COLUMN_PERCENT};

struct Tabulation {
  int row_clusters = 0;     // rows 0 (outliers) to this
  int column_clusters = 0;  // columns 0 (outliers) to this
  PairTable counts;
};

// Refuses (AnalysisError) a run that holds only one solution: there is no other to tabulate it
// against.
void require_two_solutions(const RunSolutions& solutions);

// Every respondent counted by its cluster in the row solution and in the column solution.
Tabulation cross_tabulate(const RunSolutions& solutions, int row_solution, int column_solution);

// The table in one view. Percentages of an empty row or column show as "-"; the totals of a
// percentage view give each row's (or column's) share of all respondents.
std::string tabulation_text(const Tabulation& tabulation, TableView view, bool for_report);

// "counts", "row percentages", "column percentages".
const char* view_name(TableView view);

}  // namespace korvan
