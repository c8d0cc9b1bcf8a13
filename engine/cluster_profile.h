// The profile of a chosen solution: cluster sizes, means, deviations from the grand means and
// F ratios, on the screen (with a review loop) and in both reports.
#pragma once

#include <memory>
#include <variant>

#include <array>
#include <cstdint>

#include "engine/engine_state.h"
#include "engine/labels_file.h"

namespace korvan {

using ClusterSizes = std::array<std::int16_t, MAX_CLUSTERS>;
using VariableColumn = std::array<double, MAX_VARIABLES>;
using ClusterColumns = std::array<VariableColumn, MAX_CLUSTERS>;  // a row per cluster

// The statistics of one solution, in double precision: two passes over the clustered
// respondents (sums, then squares about each cluster's mean), so that the figures do not move
// when every value is shifted by a constant (a year, a price, an index). An F ratio is infinite
// where every cluster is constant on the variable and undefined (NaN) where it does not vary at
// all (engine/f_ratio.h).
struct ProfileStatistics {
  ClusterSizes sizes{};
  int clustered = 0;                // T, the respondents of the first pass
  VariableColumn lowest{};          // the smallest and largest value of the first pass
  VariableColumn highest{};
  ClusterColumns sums{};            // first pass
  ClusterColumns means{};           // 0 for a cluster without members
  ClusterColumns deviations{};      // means minus grand means; 0 for a cluster without members
  VariableColumn grand_sums{};    // clustered respondents only
  VariableColumn grand_means{};
  VariableColumn between_squares{};  // sum over clusters of size x (mean - grand mean)^2
  VariableColumn within_squares{};   // second pass: sum of (x - own cluster's mean)^2
  VariableColumn between_mean_squares{};  // on k - 1 degrees of freedom
  VariableColumn within_mean_squares{};   // on T - k
  VariableColumn f_ratios{};
  double overall_f = 0.0;

  bool varies(int v) const { return highest[static_cast<std::size_t>(v)] > lowest[static_cast<std::size_t>(v)]; }
};

// The arithmetic shared by the engine and the companions, one respondent at a time. A
// respondent's cluster is 1 to k; 32-bit values are widened to double before anything is added.
void add_to_cluster_sums(int variables, int cluster, const float* values, ProfileStatistics& stats);
void add_to_cluster_sums(int variables, int cluster, const double* values, ProfileStatistics& stats);
// Means, grand means and deviations from the sums of the first pass.
void compute_means(int variables, int k, ProfileStatistics& stats);
void add_to_within_squares(int variables, int cluster, const float* values, ProfileStatistics& stats);
void add_to_within_squares(int variables, int cluster, const double* values, ProfileStatistics& stats);
// Between sums of squares and the F ratios on k - 1 and T - k degrees of freedom, once both
// passes are done; returns the overall F.
double compute_f_ratios(int variables, int k, ProfileStatistics& stats);

// Shows and reports the k-cluster solution held in "id%02d" of k. Returns 0 when done, -2 when
// the user pressed End at a pause between the per-cluster screens.
int profile_clusters(EngineState& engine, int k);

// The run's records as the profile meets them: "clusdat.%02d" must still open (kind 1, code 4
// otherwise) and hold the N records (kind 2, code 5 otherwise); the records are those the run
// checks kept, or, when the run has none in memory, read from the file now.
std::variant<std::shared_ptr<const DataRecords>, RecordsFault> profile_records(const EngineState& engine);

// The first pass over the records, in data-file order, with the memberships of
// engine.tables.members_a (bytes MEMBER_BASE + cluster), ending with the means; outliers count in
// nothing but engine.section.outliers.
void accumulate_cluster_sums(EngineState& engine, int k, const DataRecords& data, ProfileStatistics& stats);
// The second pass: the squares about each cluster's mean.
void accumulate_within_squares(const EngineState& engine, int k, const DataRecords& data, ProfileStatistics& stats);

// The means or deviations table (`values`, one of stats' two) with the F ratios.
void show_profile_table(const EngineState& engine, int k, const ProfileStatistics& stats, const ClusterColumns& values,
                        const LabelTable& labels);
void write_profile_table(EngineState& engine, int k, const ProfileStatistics& stats, const ClusterColumns& values,
                         const LabelTable& labels);

// One screen per cluster of its most positive and most negative deviations. Returns 0 to go
// on, -1 when the user asks to review the solution again, -2 when End was pressed.
int show_sorted_variables(const EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels);
// Per cluster, on a page of its own, every variable sorted by deviation with the cluster's mean,
// and the clusters that lie further out in the same direction.
void write_sorted_variables(EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels);

// Descending order of value; equal values end with the higher variable number first.
void sort_descending(int n, double* values, std::int16_t* numbers);

}  // namespace korvan
