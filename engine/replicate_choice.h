// Choosing the solution among the replications of a k-cluster section: every pair compared by
// its chance-corrected agreement after matching their clusters, the most reproducible one
// whose smallest cluster is large enough chosen.
#pragma once

#include "engine/core/replicate_comparison.h"
#include "engine/engine_state.h"

namespace korvan {

// Compares the section's replications on the screen and in the reports; returns the chosen
// replication's index (0-based).
int choose_replicate(EngineState& engine, int k);

// Makes replication `chosen_number` (1-based) the k-cluster solution: its group file becomes
// "id%02d" of k and its memberships stand in members_a.
void adopt_replicate(EngineState& engine, int k, int chosen_number);

}  // namespace korvan
