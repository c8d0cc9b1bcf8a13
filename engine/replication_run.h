// The replications of a k-cluster section as the driver runs them: every start first, in
// replication order (so the random numbers are drawn as they always were), then the passes on
// the engine's threads, while the driver shows each replication's progress rows in replication
// order, reads the End key between passes and writes the group files.
#pragma once

#include <memory>

#include "engine/clustering_steps.h"
#include "engine/engine_state.h"

namespace korvan {

// The run's records as a pass now meets them: "clusdat.%02d" must still open (kind 1, code 2
// otherwise) and hold the N records (kind 2, code 3 otherwise); the records are those the run
// checks kept, or, when the run has none in memory, read from the file now.
std::shared_ptr<const DataRecords> records_for_reclassification(const RunState& run);

// Makes the section's replications; fills their ReplicateRecord slots and section figures, and
// leaves each one's group file.
void run_replications(EngineState& engine, ClusteringSteps& steps, int k);

}  // namespace korvan
