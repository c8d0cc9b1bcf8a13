// What a batch did, found after it ends: the reports as they stood before it (a snapshot the
// launcher has taken) against the reports now, the runs of "control.00" and the engine's exit
// status. A run is complete when its main report gained the trailer that ends every finished
// run; the run in hand when the batch stopped is the first run, in file order, left incomplete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/report_files.h"

namespace korvan {

// The reports in the folder now, as a snapshot's text: one line per report, its name, size and
// time of change.
std::string report_snapshot_text();
// The reports of a snapshot's text; lines it cannot read are left out.
std::vector<ReportFileInfo> parse_report_snapshot(const std::string& text);

enum class BatchEnd { FINISHED, STOPPED_BY_END, STOPPED_ON_ERROR };

struct GrownReport {
  ReportFileInfo now;
  std::uintmax_t added = 0;  // bytes written in this batch (all of them for a new report)
};

struct BatchOutcome {
  BatchEnd end = BatchEnd::FINISHED;
  std::vector<int> runs;          // the runs of control.00, in file order
  std::vector<int> completed;     // runs whose main report gained its trailer
  int run_in_hand = 0;            // when stopped: the first run not completed; 0 when none
  std::vector<GrownReport> reports;  // written or extended in this batch, by run
};

// The outcome, from the snapshot taken before the batch and the engine's exit status (0 when the
// batch ended by itself or by the End key, anything else after an error).
BatchOutcome batch_outcome(const std::vector<ReportFileInfo>& before, int engine_status);

// The lines that say what happened, for the screen and the terminal.
std::vector<std::string> outcome_lines(const BatchOutcome& outcome);

}  // namespace korvan
