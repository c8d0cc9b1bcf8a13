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
#include "results/run_solutions.h"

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
  // Weighted (see add_weighted_shares): the clusters' sizes and shares of the run's weight; the
  // smallest share is the one marked under 5 %.
  std::vector<int> sizes;
  std::vector<double> weighted_percent;  // [cluster - 1]
  std::optional<double> smallest_weighted_percent;
};

struct SolutionOverview {
  int run_number = 0;
  std::string title;
  int respondents = 0;
  int min_cluster_size = 0;
  std::vector<SolutionOverviewRow> rows;
  // Weighted: the run's weight column and Kish's effective sample size of its respondents.
  std::string weighted_by;
  double effective_sample_size = 0.0;
  double total_weight = 0.0;  // of every respondent of the run, outliers too
};

SolutionOverview solution_overview(const RunRecord& record);

// The overview with the clusters' weighted shares where the run in the current folder was prepared
// with respondent weights and `unweighted` is false; otherwise solution_overview's. Throws
// AnalysisError when the run's weights or solutions cannot be read.
SolutionOverview weighted_solution_overview(const RunRecord& record, bool unweighted = false);

// Each solution's clusters' shares of the respondents' weights (`weights` per respondent of
// `solutions`, in its order, whose solutions are the overview's rows in order), and the marks
// made again on the smallest weighted share.
void add_weighted_shares(SolutionOverview& overview, const RunSolutions& solutions, const std::string& column,
                         const std::vector<double>& weights);

// A weighted overview's clusters: per solution its sizes, then their shares of the weight.
std::vector<std::string> weighted_share_lines(const SolutionOverview& overview);

// The table, ended by a line end after each line; the note on marks follows when any is marked.
std::vector<std::string> overview_table_lines(const SolutionOverview& overview);
// One row per solution: bars of reproducibility and of variance explained, 0 to 100.
std::vector<std::string> overview_chart_lines(const SolutionOverview& overview);
std::string overview_csv(const SolutionOverview& overview);

// Appends the table and the chart to "whichk.%02d", from a new page.
void append_overview(const SolutionOverview& overview, std::time_t when);
}  // namespace korvan
