// Which number of clusters: every solution of a run side by side, from its run record, with the
// figures that decide between them (reproducibility, agreement, F, variance explained, the
// smallest cluster), as a table, a text chart, CSV, a screen and the printer file "whichk.%02d".
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/file_names.h"
#include "formats/run_record.h"

namespace korvan {

// A solution is marked when its smallest cluster is under this share of the respondents.
inline constexpr double SMALL_CLUSTER_PERCENT = 5.0;

struct SolutionOverviewRow {
  int clusters = 0;
  std::optional<double> reproducibility;  // of the chosen replication
  std::optional<double> mean_agreement;   // over every pair of replications
  double overall_f = 0.0;
  double variance_explained = 0.0;  // percent
  int smallest = 0;
  double smallest_percent = 0.0;    // of the run's respondents
  int outliers = 0;
  bool marked = false;              // smallest under the run's minimum or under 5 %
};

struct SolutionOverview {
  int run_number = 0;
  std::string title;
  int respondents = 0;
  int min_cluster_size = 0;
  std::vector<SolutionOverviewRow> rows;
};

SolutionOverview solution_overview(const RunRecord& record);

// The table, ended by a line end after each line; the note on marks follows when any is marked.
std::vector<std::string> overview_table_lines(const SolutionOverview& overview);
// One row per solution: bars of reproducibility and of variance explained, 0 to 100.
std::vector<std::string> overview_chart_lines(const SolutionOverview& overview);
std::string overview_csv(const SolutionOverview& overview);

// Appends the table and the chart to "whichk.%02d", from a new page.
void append_overview(const SolutionOverview& overview, std::time_t when);
}  // namespace korvan
