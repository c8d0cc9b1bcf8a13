// What clusrun holds: the program-wide tables and counters, and the state of the run in hand.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "control/run_control.h"
#include "engine/data_file.h"
#include "engine/core/clustering_tables.h"
#include "engine/engine_limits.h"
#include "engine/core/engine_random.h"
#include "engine/report_file.h"
#include "engine/run_record.h"

namespace korvan {

struct EngineState {
  // Program-wide: lives from start to end of clusrun, never reset between runs.
  int argument_count = 1;
  bool first_section = true;
  ReportPager pager;
  CentreTable centres{};
  CentreTable centre_sums{};
  MembershipArea members_a{};
  MembershipArea members_b{};
  SampleTable sample_rows{};
  StartTables start_tables{};
  EngineRandom random;
  // Threads of the reclassifications; the count never changes a result.
  int threads = 1;
  // The calendar clock of the report headers, trailers and time estimate.
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };

  // The run in hand: set up afresh for each run.
  RunControl run;                        // as read, title included
  std::int16_t respondents_present = 0;  // N: complete records present, at most `respondents`
  std::int16_t sample_size = 0;          // m = min(SAMPLE_SIZE, N)
  DataFileHeader header;
  // The run's records, read once by the run checks; empty until then.
  std::shared_ptr<const DataRecords> data;
  std::int32_t respondent_id = 0;        // respondent number of the record read last
  std::int16_t outliers = 0;             // outliers of the adopted solution
  std::array<ReplicateRecord, MAX_REPLICATIONS> replicates{};
  ReportFile clusout;
  ReportFile summary;
  std::time_t run_start = 0;
  double work_total = 0.0;
  double work_done = 0.0;
  // What solutions.NN.json will hold: the run's figures so far, and those of the section in hand.
  RunRecord record;
  SectionFigures section;
  MembershipArea previous_members{};  // the previous solution, renumbered, for its cross-tabulation
};

}  // namespace korvan
