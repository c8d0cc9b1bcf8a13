/*
 * Binds the clustering steps that the engine runs to the engine's own free functions in namespace
 * korvan. Each member passes its arguments unchanged to one function and returns that function's
 * result, so EngineSteps keeps no state of its own. The order in which the steps are called is
 * left to the caller of the ClusteringSteps interface. Two members forward to functions with other
 * names: start_ahead calls start_quietly, and reclassify calls reclassify_replication.
 */
#include "engine/engine_steps.h"

#include "engine/cluster_profile.h"
#include "engine/core/reclassification.h"
#include "engine/replicate_choice.h"
#include "engine/solution_links.h"
#include "engine/start_steps.h"

namespace korvan {

void EngineSteps::start_distance_based(const RunState& run, const EngineSettings& settings, EngineTables& tables,
                                       int k) {
  // The korvan:: qualification is needed because, inside the class, an unqualified name would find
  // the member function of the same name before the free function.
  korvan::start_distance_based(run, settings, tables, k);
}
void EngineSteps::draw_sample(const RunState& run, EngineTables& tables) { korvan::draw_sample(run, tables); }
void EngineSteps::start_hierarchical(const RunState& run, EngineTables& tables, int k) {
  korvan::start_hierarchical(run, tables, k);
}
void EngineSteps::start_density_based(const RunState& run, EngineTables& tables, int k) {
  korvan::start_density_based(run, tables, k);
}
void EngineSteps::start_a_priori(const RunState& run, EngineTables& tables, int k) {
  korvan::start_a_priori(run, tables, k);
}
bool EngineSteps::start_ahead(const RunState& run, const EngineSettings& settings, EngineTables& tables, int code,
                              int k, std::optional<int>& in_file) {
  // in_file is an out parameter passed straight through, so whatever start_quietly stores in it
  // reaches the caller.
  return korvan::start_quietly(run, settings, tables, code, k, in_file);
}
std::optional<int> EngineSteps::data_file_records(const RunState& run) { return korvan::data_file_records(run); }
ReclassifyResult EngineSteps::reclassify(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                                         const PassReport& report) {
  // The replication reclassification takes its tables and splitter by reference, and any changes
  // it makes to them stay visible to the caller.
  return reclassify_replication(input, tables, split, report);
}
int EngineSteps::choose_replicate(RunState& run, BatchPages& pages, EngineTables& tables, SectionState& section,
                                  int k) {
  return korvan::choose_replicate(run, pages, tables, section, k);
}
void EngineSteps::adopt_replicate(RunState& run, const SectionState& section, int k, int chosen_number) {
  korvan::adopt_replicate(run, section, k, chosen_number);
}
// Both relabel_solution and adopt_replicate take the run by non-const reference, so the solution
// they change is the run's own.
void EngineSteps::relabel_solution(RunState& run, int k) { korvan::relabel_solution(run, k); }
int EngineSteps::profile_clusters(RunState& run, BatchPages& pages, SectionState& section,
                                  const EngineSettings& settings, int k) {
  return korvan::profile_clusters(run, pages, section, settings, k);
}
void EngineSteps::save_respondent_ids(const RunState& run) { korvan::save_respondent_ids(run); }
void EngineSteps::tabulate_solutions(RunState& run, BatchPages& pages) { korvan::tabulate_solutions(run, pages); }

}  // namespace korvan
