// The steps of a k-cluster section and of the end of a run, as the batch driver calls them:
// starting centres, reclassification, the choice among replications, renumbering, profiles,
// the respondent identification file and the tabulation of the solutions.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/start_strategy.h"
#include "engine/engine_state.h"
#include "engine/core/replication_work.h"
#include "engine/core/thread_pool.h"

namespace korvan {

class ClusteringSteps {
 public:
  virtual ~ClusteringSteps() = default;

  // Starting centres into rows 0 to k - 1 of tables.centres, in the driver's thread: each step
  // gathers the start's inputs, computes it, and shows the error screen of a start that fails.
  virtual void start_distance_based(const RunState& run, const EngineSettings& settings, EngineTables& tables,
                                    int k) = 0;
  virtual void draw_sample(const RunState& run, EngineTables& tables) = 0;
  virtual void start_hierarchical(const RunState& run, EngineTables& tables, int k) = 0;
  virtual void start_density_based(const RunState& run, EngineTables& tables, int k) = 0;
  virtual void start_a_priori(const RunState& run, EngineTables& tables, int k) = 0;
  // Whether these steps draw starts ahead of their turn (below); none do unless they say so.
  virtual bool draws_starts_ahead() const { return false; }
  // The start of `code` drawn ahead of its turn, for a section begun while the one before it is
  // finished, into tables.centres, on any thread and without any screen: false when it met a
  // fault (the section then draws its starts in its turn, where the fault shows its screen).
  // `in_file` is told the complete records the data file held as the start met it.
  virtual bool start_ahead(const RunState& /*run*/, const EngineSettings& /*settings*/, EngineTables& /*tables*/,
                           int /*code*/, int /*k*/, std::optional<int>& /*in_file*/) {
    return false;
  }
  // The complete records the data file holds now, as a start would meet them.
  virtual std::optional<int> data_file_records(const RunState& /*run*/) { return std::nullopt; }

  // One replication's passes from tables.centres: a computation that may run on any thread and
  // touches nothing but its inputs and tables; it neither draws nor reads keys.
  virtual ReclassifyResult reclassify(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                                      const PassReport& report) = 0;
  // Compares the section's replications; returns the index (0-based) of the chosen one.
  virtual int choose_replicate(RunState& run, BatchPages& pages, EngineTables& tables, SectionState& section,
                               int k) = 0;
  // Makes the chosen replication (1-based) the run's k-cluster solution and writes its id file.
  virtual void adopt_replicate(RunState& run, const SectionState& section, int k, int chosen_number) = 0;
  // Renumbers the run's k-cluster solution to follow the (k - 1)-cluster one.
  virtual void relabel_solution(RunState& run, int k) = 0;
  // Shows and reports the solution's profiles; 0, or -2 when End was pressed at a pause.
  virtual int profile_clusters(RunState& run, BatchPages& pages, SectionState& section, const EngineSettings& settings,
                               int k) = 0;
  // Writes "respid.%02d" from the run's solutions.
  virtual void save_respondent_ids(const RunState& run) = 0;
  // Tabulates successive solutions on the screen and in clusout.
  virtual void tabulate_solutions(RunState& run, BatchPages& pages) = 0;
};

// The label the progress screen shows for a start code.
const char* start_strategy_label(int start_code);

}  // namespace korvan
