#include "engine/core/start_strategy.h"

#include "engine/core/clustering_tables.h"

namespace korvan {

int choose_start_strategy(int start_strategy, int replication, int replications) {
  if (start_strategy >= 1 && start_strategy <= 3) return start_strategy;
  // The combination (also taken by 5 and by values outside 1 to 5): distance-based first,
  // then hierarchical and density-based in turn.
  int code = replication == 0 ? START_DISTANCE_BASED : ((replication - 1) % 2) + 2;
  if (start_strategy == 5 && replication == replications - 1) code = START_A_PRIORI;
  return code;
}

}  // namespace korvan
