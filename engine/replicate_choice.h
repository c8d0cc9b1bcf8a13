// Choosing the solution among the replications of a k-cluster section: every pair compared by
// its chance-corrected agreement after matching their clusters, the most reproducible one
// whose smallest cluster is large enough chosen.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine_state.h"

namespace korvan {

// Cross-tabulation of two memberships, clusters 0 (outliers) to 10.
using ClusterTable = std::array<std::array<std::int16_t, MAX_CLUSTERS + 1>, MAX_CLUSTERS + 1>;

// Exchanges whole columns 1 to n - 1 of the table while an exchange raises its diagonal, so that
// the second membership's cluster numbers correspond to the first's. Column 0 never moves.
void match_clusters(int n, ClusterTable& table);

// The chance-corrected agreement, in percent, of a matched table of n = k + 1 rows over N
// respondents: 100 for full agreement, 0 for the agreement of chance.
double adjusted_agreement(const ClusterTable& table, int k, int respondents);

// Compares the section's replications on the screen and in the reports; returns the chosen
// replication's index (0-based).
int choose_replicate(EngineState& engine, int k);

// Makes replication `chosen_number` (1-based) the k-cluster solution: its group file becomes
// "id%02d" of k and its memberships stand in members_a.
void adopt_replicate(EngineState& engine, int k, int chosen_number);

}  // namespace korvan
