// Which start each replication of a section takes under the run's strategy.
#pragma once

namespace korvan {

// The replication's start code by the run's strategy: 1, 2 or 3 for every replication, or the
// combination 1, 2, 3, 2, 3, ... with the last replication a priori under strategy 5.
int choose_start_strategy(int start_strategy, int replication, int replications);

}  // namespace korvan
