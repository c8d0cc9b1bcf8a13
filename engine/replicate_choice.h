// The choice of the solution among the replications of a k-cluster section as the driver shows
// and reports it, and its adoption as the run's solution.
#pragma once

#include "engine/core/replicate_comparison.h"
#include "engine/engine_state.h"

namespace korvan {

// Compares the section's replications on the screen and in the reports (the random amounts from
// the tables' generator, the figures into the section); returns the chosen replication's index
// (0-based).
int choose_replicate(RunState& run, BatchPages& pages, EngineTables& tables, SectionState& section, int k);

// Makes replication `chosen_number` (1-based) the run's k-cluster solution, and writes its
// memberships to "id%02d" of k.
void adopt_replicate(RunState& run, const SectionState& section, int k, int chosen_number);

}  // namespace korvan
