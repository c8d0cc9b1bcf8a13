#include "engine/engine_steps.h"

#include "engine/cluster_profile.h"
#include "engine/core/reclassification.h"
#include "engine/replicate_choice.h"
#include "engine/solution_links.h"
#include "engine/start_steps.h"

namespace korvan {

void EngineSteps::start_distance_based(EngineState& engine, int k) { korvan::start_distance_based(engine, k); }
void EngineSteps::draw_sample(EngineState& engine) { korvan::draw_sample(engine); }
void EngineSteps::start_hierarchical(EngineState& engine, int k) { korvan::start_hierarchical(engine, k); }
void EngineSteps::start_density_based(EngineState& engine, int k) { korvan::start_density_based(engine, k); }
void EngineSteps::start_a_priori(EngineState& engine, int k) { korvan::start_a_priori(engine, k); }
ReclassifyResult EngineSteps::reclassify(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                                         const PassReport& report) {
  return reclassify_replication(input, tables, split, report);
}
int EngineSteps::choose_replicate(EngineState& engine, int k) { return korvan::choose_replicate(engine, k); }
void EngineSteps::adopt_replicate(EngineState& engine, int k, int chosen_number) {
  korvan::adopt_replicate(engine, k, chosen_number);
}
void EngineSteps::relabel_solution(EngineState& engine, int k) { korvan::relabel_solution(engine, k); }
int EngineSteps::profile_clusters(EngineState& engine, int k) { return korvan::profile_clusters(engine, k); }
void EngineSteps::save_respondent_ids(EngineState& engine) { korvan::save_respondent_ids(engine); }
void EngineSteps::tabulate_solutions(EngineState& engine) { korvan::tabulate_solutions(engine); }

}  // namespace korvan
