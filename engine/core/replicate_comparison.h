// Comparing the replications of a k-cluster section: every pair by its chance-corrected
// agreement after matching their clusters, the most reproducible one whose smallest cluster is
// large enough chosen.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/clustering_tables.h"
#include "engine/core/engine_random.h"
#include "engine/core/solution_set.h"

namespace korvan {

// Cross-tabulation of two memberships, clusters 0 (outliers) to 10.
using ClusterTable = std::array<std::array<std::int16_t, MAX_CLUSTERS + 1>, MAX_CLUSTERS + 1>;

// Exchanges whole columns 1 to n - 1 of the table while an exchange raises its diagonal, so that
// the second membership's cluster numbers correspond to the first's. Column 0 never moves.
void match_clusters(int n, ClusterTable& table);

// The chance-corrected agreement, in percent, of a matched table of n = k + 1 rows over N
// respondents: 100 for full agreement, 0 for the agreement of chance.
double adjusted_agreement(const ClusterTable& table, int k, int respondents);

// The comparison of a section's replications: each one's average agreement with the others
// (with its small random amount), their pairwise agreements, their smallest clusters, and the
// chosen one.
struct ReplicateComparison {
  int replications = 0;
  std::array<float, MAX_REPLICATIONS> average{};
  std::array<std::array<float, MAX_REPLICATIONS>, MAX_REPLICATIONS> agreement{};
  std::array<std::int16_t, MAX_REPLICATIONS> smallest{};
  int best = 0;            // index (0-based)
  bool qualified = false;  // whether its smallest cluster reaches the run's minimum size
};

// Compares the first `replications` of a section of k clusters over N respondents by their
// memberships (bytes MEMBER_BASE + cluster); draws one random amount per replication first.
struct ComparisonInput {
  int replications = 0;
  int respondents = 0;  // N
  int k = 0;
  int min_cluster_size = 0;
  const std::array<ReplicateRecord, MAX_REPLICATIONS>* replicates = nullptr;  // their smallest clusters
};
void compare_replications(const ComparisonInput& input, const ReplicationMembers& members, EngineRandom& random,
                          ReplicateComparison& c);

}  // namespace korvan
