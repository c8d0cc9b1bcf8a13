/*
 * Works out what a batch did by comparing a text snapshot of the report files, taken before the
 * batch, with the reports present now, and by counting run trailers in each run's main report.
 * report_snapshot_text and parse_report_snapshot write and read that snapshot. batch_outcome pairs
 * each report with its snapshot entry, orders the grown ones, then matches the runs of control.00
 * against the "Run Ended:" lines written since the snapshot. outcome_lines turns the result into
 * one sentence.
 */
#include "study/batch_outcome.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <fstream>
#include <map>
#include <sstream>

#include "control/control_reader.h"
#include "formats/file_names.h"

namespace korvan {

namespace {

// The line the engine writes into the main report when a run has finished.
constexpr std::string_view RUN_ENDED = "Run Ended:";

// A control file that cannot be opened, or a bad first run, gives no runs. Reading stops at the
// first result other than RUN_READ.
std::vector<int> control_runs() {
  std::vector<int> runs;
  ControlFileReader reader;
  if (!reader.open_control_file() || !reader.check_first_run()) return runs;
  RunControl run;
  while (reader.read_next_run(run) == RunReadResult::RUN_READ) runs.push_back(run.run_number);
  return runs;
}

// How many runs ended in the part of the file written after `from` bytes.
int runs_ended_after(const std::string& name, std::uintmax_t from) {
  std::string text;
  // A start beyond the file's present size, as after the file shrank, counts nothing. Each search
  // restarts one past the last match, so two trailers after from give 2.
  if (!read_report(name, text) || from > text.size()) return 0;
  int ended = 0;
  for (std::size_t at = text.find(RUN_ENDED, from); at != std::string::npos; at = text.find(RUN_ENDED, at + 1)) ++ended;
  return ended;
}

// Joins the run numbers with commas, with "and" before the last. For example, {1, 3, 7} gives "1,
// 3 and 7", and {4} gives "4".
std::string run_list(const std::vector<int>& runs) {
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + std::to_string(runs[i]);
  }
  return text;
}

}  // namespace

std::string report_snapshot_text() {
  std::string text;
  for (const ReportFileInfo& report : list_reports()) {
    // Report names accepted by list_reports contain no blanks, so the name, size and time split on
    // single spaces and read back with >>.
    text += report.name + ' ' + std::to_string(report.size) + ' ' + std::to_string(static_cast<long long>(report.modified)) + '\n';
  }
  return text;
}

std::vector<ReportFileInfo> parse_report_snapshot(const std::string& text) {
  std::vector<ReportFileInfo> reports;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ReportFileInfo report;
    long long modified = 0;
    // A line is kept only when all three fields read and the name is a report name, so a blank or
    // damaged line drops out.
    if (fields >> report.name >> report.size >> modified && report_run_number(report.name) != 0) {
      report.modified = static_cast<std::time_t>(modified);
      reports.push_back(report);
    }
  }
  return reports;
}

BatchOutcome batch_outcome(const std::vector<ReportFileInfo>& before, int engine_status) {
  BatchOutcome outcome;
  std::map<std::string, ReportFileInfo> earlier;
  for (const ReportFileInfo& report : before) earlier[report.name] = report;
  for (const ReportFileInfo& now : list_reports()) {
    const auto was = earlier.find(now.name);
    if (was == earlier.end()) {
      // A report missing from the snapshot counts whole. A changed report counts its growth, or
      // its whole size when it did not grow: 500 bytes before and 300 now gives 300.
      outcome.reports.push_back({now, now.size});
    } else if (now.size != was->second.size || now.modified != was->second.modified) {
      outcome.reports.push_back({now, now.size > was->second.size ? now.size - was->second.size : now.size});
    }
  }

  // By run, then the engine's reports before the companions': clusout.03, summary.03, tabs.03.
  const auto rank = [](const std::string& name) {
    // The pair compares the run first, so summary.02 comes before clusout.03. Within a run, names
    // follow this stem order, and a name with no listed stem ranks after all five.
    static constexpr std::array<std::string_view, 5> ORDER = {"clusout.", "summary.", "whichk.", "tabs.", "profile."};
    const auto at = std::find_if(ORDER.begin(), ORDER.end(), [&](std::string_view stem) { return name.rfind(stem, 0) == 0; });
    return std::pair(report_run_number(name), at - ORDER.begin());
  };
  std::sort(outcome.reports.begin(), outcome.reports.end(),
            [&](const GrownReport& a, const GrownReport& b) { return rank(a.now.name) < rank(b.now.name); });

  outcome.runs = control_runs();
  // A run named twice in control.00 runs twice: each time needs a trailer of its own.
  std::map<int, int> trailers_left;
  for (const int run : outcome.runs) {
    // The trailer count is taken once per distinct run. It counts from the bytes the main report
    // held before the batch, or from the start of the file when the report is new.
    if (trailers_left.count(run) != 0) continue;
    const auto was = earlier.find(clusout_file_name(run));
    trailers_left[run] = runs_ended_after(clusout_file_name(run), was == earlier.end() ? 0 : was->second.size);
  }
  // Each appearance of a run in file order uses up one trailer. Run 3 listed twice with one new
  // trailer is completed once, and its second appearance becomes the run in hand unless an earlier
  // run already is.
  for (const int run : outcome.runs) {
    if (trailers_left[run] > 0) {
      --trailers_left[run];
      outcome.completed.push_back(run);
    } else if (outcome.run_in_hand == 0) {
      outcome.run_in_hand = run;
    }
  }
  // A nonzero status always means an error. With status 0, any incomplete run means the End key
  // stopped the batch.
  if (engine_status != 0) {
    outcome.end = BatchEnd::STOPPED_ON_ERROR;
  } else {
    outcome.end = outcome.run_in_hand == 0 ? BatchEnd::FINISHED : BatchEnd::STOPPED_BY_END;
  }
  return outcome;
}

std::vector<std::string> outcome_lines(const BatchOutcome& outcome) {
  std::vector<std::string> lines;
  const std::string completed =
      outcome.completed.empty() ? "No run was completed."
                                : (outcome.completed.size() == 1 ? "Run " : "Runs ") + run_list(outcome.completed) +
                                      (outcome.completed.size() == 1 ? " was" : " were") + " completed.";
  switch (outcome.end) {
    case BatchEnd::FINISHED:
      lines.push_back("The batch has finished. " + completed);
      break;
    case BatchEnd::STOPPED_BY_END:
      lines.push_back("The batch was stopped by the End key during run " + std::to_string(outcome.run_in_hand) + ". " +
                      completed);
      break;
    case BatchEnd::STOPPED_ON_ERROR:
      // With no runs in control.00, the error came before any run, so no completed runs are
      // mentioned.
      lines.push_back(outcome.runs.empty()             ? std::string("The batch stopped on an error before its first run.")
                      : outcome.run_in_hand == 0
                          ? "The batch stopped on an error after its last run. " + completed
                          : "The batch stopped on an error in run " + std::to_string(outcome.run_in_hand) + ". " +
                                completed);
      break;
  }
  return lines;
}

}  // namespace korvan
