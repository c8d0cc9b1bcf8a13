// The profile of a chosen solution: cluster sizes, means, deviations from the grand means and
// F ratios, on the screen (with a review loop) and in both reports.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine_state.h"
#include "engine/labels_file.h"

namespace korvan {

using ClusterSizes = std::array<std::int16_t, MAX_CLUSTERS>;
using VariableColumn = std::array<float, MAX_VARIABLES>;

// The statistics of one solution. Each table changes meaning as the profile goes on, so that a
// solution needs no more room than one set of them.
struct ProfileStatistics {
  ClusterSizes sizes{};
  CentreTable values{};     // per cluster: sums, then means, then deviations from the grand means
  VariableColumn grand{};   // grand sums, then grand means (clustered respondents only)
  VariableColumn squares{}; // grand sums of squares, then total sums of squares
  VariableColumn f_ratios{};
  double overall_f = 0.0;
};

// Shows and reports the k-cluster solution held in "id%02d" of k. Returns 0 when done, -2 when
// the user pressed End at a pause between the per-cluster screens.
int profile_clusters(EngineState& engine, int k);

// One pass over the data file in single precision, in data-file order, with the memberships of
// engine.members_a (bytes MEMBER_BASE + cluster); outliers count in nothing but engine.outliers.
void accumulate_cluster_sums(EngineState& engine, int k, ProfileStatistics& stats);

// Turns the sums into means, grand means and total sums of squares and fills the F ratios;
// returns the overall F. A cluster without members gets means of 0.
double compute_f_ratios(int variables, int k, ProfileStatistics& stats);

// Means minus grand means; a cluster without members keeps deviations of 0.
void turn_means_into_deviations(int variables, int k, ProfileStatistics& stats);

// The means or deviations table (whichever stats.values holds) with the F ratios.
void show_profile_table(const EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels);
void write_profile_table(EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels);

// One screen per cluster of its most positive and most negative deviations. Returns 0 to go
// on, -1 when the user asks to review the solution again, -2 when End was pressed.
int show_sorted_variables(const EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels);
// Per cluster, on a page of its own, every variable sorted by deviation, with the clusters that
// lie further out in the same direction.
void write_sorted_variables(EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels);

// Descending order of value; equal values end with the higher variable number first.
void sort_descending(int n, float* values, std::int16_t* numbers);

}  // namespace korvan
