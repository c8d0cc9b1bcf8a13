// What clusrun holds, by lifetime: its settings and work tables for the whole program, the
// report's pages for the batch, the run in hand and its k-cluster section.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "formats/run_control.h"
#include "formats/data_file.h"
#include "formats/engine_limits.h"
#include "engine/core/clustering_tables.h"
#include "engine/core/engine_random.h"
#include "engine/core/thread_pool.h"
#include "engine/core/solution_set.h"
#include "engine/report_file.h"
#include "engine/section_objectives.h"
#include "formats/run_record.h"

namespace korvan {

// What clusrun is started with; it holds for the whole program.
struct EngineSettings {
  // 1 when started without arguments: the video mode is reset at the end.
  int argument_count = 1;
  // Threads of the reclassifications; the count never changes a result.
  int threads = 1;
  // The calendar clock of the report headers, trailers and time estimate.
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };
  // The batch's workers while a batch runs on more than one thread: the replications, the
  // distance-based start and the profile share them instead of starting threads of their own.
  ThreadPool* pool = nullptr;
};

// The starts' work tables, allocated once for the whole program and used by every run in turn;
// the memberships a run hands between its steps live with the run and its section.
struct EngineTables {
  CentreTable centres{};  // the starting centres of the replication in hand
  SampleTable sample_rows{};
  StartTables start_tables{};
  EngineRandom random;
};

// The main report's pages over the whole batch: never reset between runs.
struct BatchPages {
  bool first_section = true;
  ReportPager pager;
};

// The run in hand: set up afresh for each run.
struct RunState {
  RunControl control;                    // as read, title included
  std::int16_t respondents_present = 0;  // N: complete records present, at most `respondents`
  std::int16_t sample_size = 0;          // m = min(SAMPLE_SIZE, N)
  DataFileHeader header;
  // The run's records, read once by the run checks; empty until then.
  std::shared_ptr<const DataRecords> data;
  ReportFile clusout;
  ReportFile summary;
  std::time_t run_start = 0;
  double work_total = 0.0;
  double work_done = 0.0;
  // What solutions.NN.json will hold: the run's figures so far.
  RunRecord record;
  // The solutions adopted so far, renumbered once they follow the one before them.
  SolutionSet solutions;
  // The sections' sums of squares and agreements, being formed for the run record.
  SectionObjectives objectives;
  // The next section's replications, begun while the one in hand is finished (the replications'
  // own record of them; empty when none is begun).
  std::shared_ptr<void> ahead;
};

// The k-cluster section in hand: set up afresh for each number of clusters.
struct SectionState {
  std::array<ReplicateRecord, MAX_REPLICATIONS> replicates{};
  ReplicationMembers replications;  // each replication's memberships once its passes are done
  std::int16_t outliers = 0;  // outliers of the adopted solution
  SectionFigures figures;     // what solutions.NN.json will hold of the section
  // Each replication's final centres and the outlier threshold of its last pass.
  std::vector<CentreTable> final_centres;
  std::vector<double> final_thresholds;
};

// Everything clusrun holds, by lifetime.
struct EngineState {
  EngineSettings settings;
  EngineTables tables;
  BatchPages pages;
  RunState run;
  SectionState section;
};

}  // namespace korvan
