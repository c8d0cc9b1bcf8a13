// "solutions.%02d.json", the record of a finished run for programs: the run's control values,
// its data file, and for every number of clusters the replications, their agreement, the
// chosen solution's profile and its cross-tabulation with the previous solution. Replaced
// whole at the end of each run; a run stopped part-way leaves the earlier record as it was.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/run_control.h"
#include "formats/data_file.h"

namespace korvan {

// The run's control values by the names the record gives them, in the control file's order.
std::array<std::pair<const char*, int>, 13> named_control_values(const RunControl& run);

// The layout's version, raised whenever a field changes its meaning or goes away. Records of
// versions 1 and 2 are still read; the fields version 3 added (the replications' objectives and
// adjusted Rand indices, the deviations of the cluster means) are optional on reading.
inline constexpr int RUN_RECORD_VERSION = 3;

struct ReplicationFigures {
  int start_code = 0;  // 1 distance-based, 2 hierarchical, 3 density-based, 5 a priori
  int iterations = 0;  // passes after the first, as the progress screen shows them
  int smallest_cluster = 0;
  std::optional<double> average_agreement;  // the report's AVG row; none for one replication
  // The k-means objective: the within sum of squares of the clustered respondents (outliers
  // left out), and the percent of their total sum of squares between the clusters; none in
  // records before version 3.
  std::optional<double> within_ss{};
  std::optional<double> variance_explained{};
};

struct SectionFigures {
  int clusters = 0;
  std::vector<ReplicationFigures> replications;
  // Pairwise adjusted agreement in percent, [i][j]; none on the diagonal and for one replication.
  std::vector<std::vector<std::optional<double>>> agreement;
  int chosen = 1;                          // 1-based
  std::optional<double> reproducibility;   // the chosen replication's average agreement
  std::optional<double> mean_agreement;    // over every pair of replications
  int outliers = 0;
  std::vector<int> sizes;                  // clusters 1 to k
  std::vector<std::vector<double>> means;  // [cluster][variable]
  std::vector<double> grand_means;
  // Version 3: the deviations of the cluster means from the grand means [cluster][variable], as
  // the main report prints them (the differences of the unrounded means, then rounded); empty
  // in older records, where only the rounded means are there to subtract.
  std::vector<std::vector<double>> deviations;
  std::vector<double> f_ratios;  // infinite or undefined (NaN) as statistics/f_ratio.h decides
  double overall_f = 0.0;
  double variance_explained = 0.0;  // percent: between over total sums of squares, all variables
  // Respondents of cluster r of the previous solution (0 the outliers) in cluster c of this one
  // (0 the outliers), [r][c]; empty for the run's first solution.
  std::vector<std::vector<int>> previous_table;

  // ---- Version 3: what finds a respondent's cluster again (empty in older records) ----
  // The chosen replication's final centres as the engine holds them, 32-bit, [cluster][variable]
  // in the respondent file's numbering of the clusters.
  std::vector<std::vector<float>> centres;
  // The squared distance above which its last pass set a respondent aside; none when the run
  // sets no outliers aside or the last pass was the first.
  std::optional<double> outlier_threshold;
  // The evidence beside the agreement (none or empty in records before version 3).
  // The replication of the lowest within sum of squares (1-based, the lowest number among
  // equals), its objective, and its adjusted Rand index with the chosen replication.
  std::optional<int> best_replication;
  std::optional<double> best_within_ss;
  std::optional<double> best_variance_explained;
  std::optional<double> ari_best_chosen;
  // The adjusted Rand index of every pair of replications, [i][j], none on the diagonal; a
  // replication's outliers count as a cluster of their own.
  std::vector<std::vector<std::optional<double>>> adjusted_rand;
  // The replications are copies of one by construction (every start distance-based): their
  // agreement says nothing of reproducibility.
  bool copies = false;
};

struct RunRecord {
  RunControl run;
  DataFileHeader header;
  int respondents = 0;  // N, the records present
  std::vector<std::string> labels;
  std::vector<SectionFigures> sections;
};

class RunRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string run_record_file_name(int run_number);

// The record as JSON, the figures rounded as the reports print them. The same record gives
// the same bytes.
std::string run_record_text(const RunRecord& record);
// Reads a record written by run_record_text; throws RunRecordError naming what is wrong.
RunRecord parse_run_record(const std::string& text);

// Reads "solutions.%02d.json" of the run from the current folder; throws RunRecordError with a
// message that names the file and what is wrong.
RunRecord read_run_record(int run_number);

// A figure as the reports print it with `decimals` decimals, as a number again.
double as_printed(double value, int decimals);

}  // namespace korvan
