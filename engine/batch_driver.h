// clusrun's spine: the walk through the runs of "control.00" and through each run's numbers of
// clusters, the report headers, pages and trailers, and the clean-up at the end of the batch.
#pragma once

#include "engine/clustering_steps.h"
#include "engine/engine_state.h"

namespace korvan {

// Runs the whole batch; returns the exit status of a normal end (the end of the batch or the
// End key at a pause). Error screens end the program by throwing ProgramEnd.
int run_batch(EngineState& engine, ClusteringSteps& steps);

}  // namespace korvan
