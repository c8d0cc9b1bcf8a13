#include "engine/engine_steps.h"

#include "engine/engine_fail.h"
#include "engine/reclassification.h"
#include "engine/starting_points.h"

namespace korvan {

namespace {

// The clustering computations are not in this build yet: say so plainly rather than report
// centres or clusters that were never computed.
[[noreturn]] void not_in_this_build() {
  engine_fail_plain("THIS BUILD OF THE ENGINE CANNOT COMPUTE CLUSTERS YET.");
}

}  // namespace

void EngineSteps::start_distance_based(EngineState& engine, int k) { korvan::start_distance_based(engine, k); }
void EngineSteps::draw_sample(EngineState& engine) { korvan::draw_sample(engine); }
void EngineSteps::start_hierarchical(EngineState& engine, int k) { korvan::start_hierarchical(engine, k); }
void EngineSteps::start_density_based(EngineState& engine, int k) { korvan::start_density_based(engine, k); }
void EngineSteps::start_a_priori(EngineState& engine, int k) { korvan::start_a_priori(engine, k); }
ReclassifyResult EngineSteps::reclassify(EngineState& engine, int replication, int k) {
  return korvan::reclassify(engine, replication, k);
}
int EngineSteps::choose_replicate(EngineState&, int) { not_in_this_build(); }
void EngineSteps::adopt_replicate(EngineState&, int, int) { not_in_this_build(); }
void EngineSteps::relabel_solution(EngineState&, int) { not_in_this_build(); }
int EngineSteps::profile_clusters(EngineState&, int) { not_in_this_build(); }
void EngineSteps::save_respondent_ids(EngineState&) { not_in_this_build(); }
void EngineSteps::tabulate_solutions(EngineState&) { not_in_this_build(); }

}  // namespace korvan
