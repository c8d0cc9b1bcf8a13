// The clustering steps of clusrun itself.
#pragma once

#include "engine/clustering_steps.h"

namespace korvan {

// Implements every step of ClusteringSteps by delegation; being final, no further class can
// override these steps.
class EngineSteps final : public ClusteringSteps {
 public:
  void start_distance_based(const RunState& run, const EngineSettings& settings, EngineTables& tables,
                            int k) override;
  void draw_sample(const RunState& run, EngineTables& tables) override;
  void start_hierarchical(const RunState& run, EngineTables& tables, int k) override;
  void start_density_based(const RunState& run, EngineTables& tables, int k) override;
  void start_a_priori(const RunState& run, EngineTables& tables, int k) override;
  // Always answers true. It is the only member here with a body in the header rather than one that
  // forwards to a free function.
  bool draws_starts_ahead() const override { return true; }
  bool start_ahead(const RunState& run, const EngineSettings& settings, EngineTables& tables, int code, int k,
                   std::optional<int>& in_file) override;
  // Returns an empty optional when the free function finds no record count.
  std::optional<int> data_file_records(const RunState& run) override;
  ReclassifyResult reclassify(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                              const PassReport& report) override;
  int choose_replicate(RunState& run, BatchPages& pages, EngineTables& tables, SectionState& section,
                       int k) override;
  void adopt_replicate(RunState& run, const SectionState& section, int k, int chosen_number) override;
  void relabel_solution(RunState& run, int k) override;
  int profile_clusters(RunState& run, BatchPages& pages, SectionState& section, const EngineSettings& settings,
                       int k) override;
  void save_respondent_ids(const RunState& run) override;
  void tabulate_solutions(RunState& run, BatchPages& pages) override;
};

}  // namespace korvan
