// The clustering steps of clusrun itself.
#pragma once

#include "engine/clustering_steps.h"

namespace korvan {

class EngineSteps final : public ClusteringSteps {
 public:
  void start_distance_based(EngineState& engine, int k) override;
  void draw_sample(EngineState& engine) override;
  void start_hierarchical(EngineState& engine, int k) override;
  void start_density_based(EngineState& engine, int k) override;
  void start_a_priori(EngineState& engine, int k) override;
  ReclassifyResult reclassify(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                              const PassReport& report) override;
  int choose_replicate(EngineState& engine, int k) override;
  void adopt_replicate(EngineState& engine, int k, int chosen_number) override;
  void relabel_solution(EngineState& engine, int k) override;
  int profile_clusters(EngineState& engine, int k) override;
  void save_respondent_ids(EngineState& engine) override;
  void tabulate_solutions(EngineState& engine) override;
};

}  // namespace korvan
