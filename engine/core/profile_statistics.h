// The statistics of a solution's profile: cluster sizes, means, deviations from the grand
// means and F ratios, from two passes over the clustered respondents. The arithmetic is shared
// by the engine and the companion programs; it neither draws nor reads files.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/clustering_tables.h"
#include "engine/core/thread_pool.h"
#include "formats/data_file.h"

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

// Descending order of value; equal values end with the higher variable number first.
void sort_descending(int n, double* values, std::int16_t* numbers);

// A solution's two passes over the run's records in memory.
struct ProfileInput {
  const DataRecords* data = nullptr;         // the run's N records
  const MembershipArea* members = nullptr;  // the solution's memberships, bytes MEMBER_BASE + cluster
  int respondents = 0;                       // N
  int variables = 0;
  int k = 0;
  int threads = 1;  // the passes share groups of variables among this many threads
  // Workers to share them with (the caller takes its share); none: threads of their own.
  WorkSplitter* workers = nullptr;
  // The processor's 512-bit instructions where it has them; false keeps to the baseline ones
  // (for the tests: both give the same bits).
  bool wide_instructions = true;
};

// The first pass over the records, in data-file order, ending with the means; outliers count
// in nothing but the count it returns.
int accumulate_cluster_sums(const ProfileInput& input, ProfileStatistics& stats);
// The second pass: the squares about each cluster's mean.
void accumulate_within_squares(const ProfileInput& input, ProfileStatistics& stats);

}  // namespace korvan
