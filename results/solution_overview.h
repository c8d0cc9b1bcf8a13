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
#include "formats/validity_record.h"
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

  // The evidence beside reproducibility.
  bool copies = false;  // the replications are copies of one: reproducibility says nothing ("-")
  std::optional<double> within_ss;           // of the kept solution
  std::optional<double> calinski_harabasz;   // infinite where every cluster is constant
  std::optional<double> silhouette;
  std::optional<double> gap;
  std::optional<double> gap_standard_error;
  std::optional<double> stability;           // mean adjusted Rand index over subsamples
  // Segments whose mean Jaccard coefficient over the subsamples marks them "unstable" or
  // "doubtful", with the coefficient, in cluster order.
  std::string weak_segments;
  // The best replication (lowest within sum of squares) where it explains more than
  // BEST_REPLICATION_POINTS more of the variance than the kept one.
  std::optional<int> best_replication;
  std::optional<double> best_variance_explained;
  std::optional<double> kept_variance_explained;

  // Weighted (see add_weighted_shares): the clusters' sizes and shares of the run's weight; the
  // smallest share is the one marked under 5 %.
  std::vector<int> sizes;
  std::vector<double> weighted_percent;  // [cluster - 1]
  std::optional<double> smallest_weighted_percent;
};

// The best replication is noted where it beats the kept one by more than this, in points of
// variance explained.
inline constexpr double BEST_REPLICATION_POINTS = 2.0;

// The k each criterion favours: none where it has no figures.
struct FavouredK {
  std::optional<int> gap;              // the one-standard-error rule, which may be 1
  std::optional<int> reproducibility;  // the highest (none where the replications are copies)
  std::optional<int> silhouette;       // the highest
  std::optional<int> calinski_harabasz;  // the highest
  std::optional<int> stability;        // the highest
};

struct SolutionOverview {
  int run_number = 0;
  std::string title;
  int respondents = 0;
  int min_cluster_size = 0;
  std::vector<SolutionOverviewRow> rows;

  // From validity.NN.json, when clusvalid has made it for this run.
  bool validated = false;
  bool validity_stale = false;  // validity.NN.json is of another batch of the run: not shown
  std::optional<double> gap_one;  // the gap at k = 1
  std::optional<double> gap_one_standard_error;
  bool silhouette_sampled = false;
  int silhouette_respondents = 0;  // measured, all or a sample
  FavouredK favoured;

  // Weighted: the run's weight column and Kish's effective sample size of its respondents.
  std::string weighted_by;
  double effective_sample_size = 0.0;
  double total_weight = 0.0;  // of every respondent of the run, outliers too
};

// The overview of a run from its record and, when there is one, its validity record.
SolutionOverview solution_overview(const RunRecord& record, const std::optional<ValidityRecord>& validity = std::nullopt);

// The run's validity record from the current folder, or nothing when there is none or it cannot
// be read (the table then says how to make it anew).
std::optional<ValidityRecord> validity_record_if_any(int run_number);

// The one-line reading of the criteria: "No clear segments: ...", "The criteria agree on K
// segments" or "The criteria disagree: ..."; without a validity record, how to make one.
std::string overview_reading(const SolutionOverview& overview);
// The notes on kept solutions beaten by their best replication, one line each.
std::vector<std::string> best_replication_notes(const SolutionOverview& overview);
// The evidence table: within sum of squares, Calinski-Harabasz, silhouette, gap and stability
// per k (k = 1 for the gap), each criterion's favoured k marked "+"; then the notes and the
// reading. Only the reading without a validity record.
std::vector<std::string> overview_evidence_lines(const SolutionOverview& overview);
// The elbow: the within sum of squares of each solution as a bar.
std::vector<std::string> overview_elbow_lines(const SolutionOverview& overview);

// The overview with the clusters' weighted shares where the run in the current folder was prepared
// with respondent weights and `unweighted` is false; otherwise solution_overview's (with the
// validity record's evidence in either case). Throws AnalysisError when the run's weights or
// solutions cannot be read.
SolutionOverview weighted_solution_overview(const RunRecord& record, bool unweighted = false,
                                            const std::optional<ValidityRecord>& validity = std::nullopt);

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
