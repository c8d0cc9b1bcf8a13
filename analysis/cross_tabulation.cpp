/*
 * Counts the respondents of a run by their cluster in two solutions and renders the table as
 * counts or as row or column percentages. cross_tabulate fills the PairTable. tabulation_text
 * either prints that table directly or first turns it into formatted percentage strings in the
 * same layout.
 */
#include "analysis/cross_tabulation.h"

#include "results/analysis_error.h"
#include "output/text_format.h"

namespace korvan {

namespace {

// Six characters wide with one decimal: 3 of 8 gives "  37.5". A zero whole gives a dash rather
// than dividing by zero.
std::string percent(int part, int whole) {
  if (whole == 0) return "     -";
  return string_printf("%6.1f", 100.0 * part / whole);
}

// Each cell as a share of its row's total, or of its column's; the totals across the other way
// as shares of all respondents.
PairTableFigures percent_figures(const PairTable& pair, int a, int b, bool of_rows) {
  PairTableFigures figures;
  int total = 0;
  // The total is summed from the column totals, outlier column 0 included, so it counts every
  // tabulated respondent.
  for (int c = 0; c <= b; ++c) total += pair.column_totals[static_cast<std::size_t>(c)];
  for (int r = 0; r <= a; ++r) {
    const auto row = static_cast<std::size_t>(r);
    for (int c = 0; c <= b; ++c) {
      const auto column = static_cast<std::size_t>(c);
      figures.cells[row][column] = percent(pair.cells[row][column], of_rows ? pair.row_totals[row] : pair.column_totals[column]);
    }
    // In the row view each row total is 100 of itself; in the column view it is its share of all
    // respondents. The column totals below mirror this.
    figures.row_totals[row] = percent(pair.row_totals[row], of_rows ? pair.row_totals[row] : total);
  }
  for (int c = 0; c <= b; ++c) {
    const auto column = static_cast<std::size_t>(c);
    figures.column_totals[column] = percent(pair.column_totals[column], of_rows ? total : pair.column_totals[column]);
  }
  // 100.0, or a dash for an empty table.
  figures.grand_total = percent(total, total);
  return figures;
}

}  // namespace

void require_two_solutions(const RunSolutions& solutions) {
  if (solutions.solution_count() < 2) {
    throw AnalysisError("\"" + respid_file_name(solutions.run_number) +
                        "\" holds only one solution: there is no other to tabulate it against.");
  }
}

Tabulation cross_tabulate(const RunSolutions& solutions, int row_solution, int column_solution) {
  Tabulation tabulation;
  tabulation.row_clusters = solutions.clusters_of(row_solution);
  tabulation.column_clusters = solutions.clusters_of(column_solution);
  const auto& rows = solutions.clusters[static_cast<std::size_t>(row_solution)];
  const auto& columns = solutions.clusters[static_cast<std::size_t>(column_solution)];
  // The two cluster lists are read by the same index, one entry per respondent, so respondent i
  // lands in cell (row cluster, column cluster).
  for (std::size_t i = 0; i < rows.size(); ++i) tabulation.counts.add(rows[i], columns[i]);
  return tabulation;
}

std::string tabulation_text(const Tabulation& tabulation, TableView view, bool for_report) {
  const int a = tabulation.row_clusters;
  const int b = tabulation.column_clusters;
  switch (view) {
    case TableView::ROW_PERCENT:
      return pair_table_text(percent_figures(tabulation.counts, a, b, true), a, b, for_report,
                             "         Row percentages: each row adds up to 100");
    case TableView::COLUMN_PERCENT:
      return pair_table_text(percent_figures(tabulation.counts, a, b, false), a, b, for_report,
                             "         Column percentages: each column adds up to 100");
    // Counts drop out of the switch to the plain table after it, which needs no percentage
    // figures.
    case TableView::COUNTS:
      break;
  }
  return pair_table_text(tabulation.counts, a, b, for_report);
}

const char* view_name(TableView view) {
  switch (view) {
    case TableView::ROW_PERCENT:
      return "row percentages";
    case TableView::COLUMN_PERCENT:
      return "column percentages";
    case TableView::COUNTS:
      break;
  }
  return "counts";
}

}  // namespace korvan
