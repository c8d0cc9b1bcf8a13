/*
 * Checks a batch of runs before it starts and returns each problem found as a sentence. The
 * control file is opened and its first run checked. Each run is then read in turn, and its data
 * file and labels file are checked, plus its initial solution file when the run starts from file.
 * Problems in the control file itself carry run number 0 and end the check. A run's problems carry
 * its number and the run prefix, and checking goes on with the next run.
 */
#include "study/batch_check.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "formats/control_file.h"
#include "control/control_reader.h"
#include "output/owned_file.h"
#include "formats/data_file.h"
#include "formats/engine_limits.h"
#include "formats/file_names.h"
#include "formats/initial_solution_file.h"
#include "formats/labels_file.h"

namespace korvan {

namespace {

std::string run_prefix(int run_number) { return "Run " + std::to_string(run_number) + ": "; }

std::string plural(long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Why a file could not be opened, with errno as the opening left it: missing, or the reason as
// the system gives it (a file that is there but may not be read is not missing).
std::string unopened(const std::string& name, int error) {
  if (error == ENOENT) return name + " is missing.";
  return name + " cannot be opened: " + std::strerror(error) + ".";
}

// The data file as the engine's run checks read it; nothing when it would pass them.
std::string data_file_problem(const RunControl& run) {
  const std::string name = data_file_name(run.run_number);
  DataFile file;
  // errno is passed on straight from the failed open, before any other call can change it.
  if (!file.open(run.run_number)) return unopened(name, errno);
  DataFileHeader header;
  if (!file.read_data_header(header)) return name + " is shorter than its 8-byte header.";
  if (header.file_variables != run.variables) {
    return name + " holds " + plural(header.file_variables, "variable") + "; control.00 says " +
           std::to_string(run.variables) + ".";
  }
  float values[MAX_VARIABLES];
  std::int32_t respondent_id = 0;
  int present = 0;
  // Reading stops after run.respondents records, or at the first record read_respondent does not
  // return whole, so a short file counts only its complete records.
  while (present < run.respondents && file.read_respondent(run.variables, values, respondent_id) == 1) {
    for (int v = 0; v < run.variables; ++v) {
      // A NaN also fails this comparison, so it is reported as a value beyond the limit.
      if (std::fabs(values[v]) <= DATA_VALUE_LIMIT) continue;
      return name + ", record " + std::to_string(present + 1) + " (respondent " + std::to_string(respondent_id) +
             "), variable " + std::to_string(v + 1) + ": a value beyond the engine's limit.";
    }
    ++present;
  }
  if (present == 0) return name + " holds no complete record.";
  // This is the largest cluster count asked for when the range is in order, and 1 otherwise. With
  // max 6 and min 2, 6 respondents are needed; with max 1 and min 3, only 1.
  const int needed = std::max(1, run.max_clusters >= run.min_clusters ? static_cast<int>(run.max_clusters) : 1);
  if (present < needed) {
    return name + " holds " + plural(present, "respondent") + ", fewer than " + std::to_string(needed) + " clusters.";
  }
  return {};
}

std::string labels_file_problem(const RunControl& run) {
  const std::string name = labels_file_name(run.run_number);
  const int count = count_labels(run.run_number);
  if (count < 0) return unopened(name, errno);
  if (count != run.variables) {
    return name + " holds " + plural(count, "label") + "; control.00 says " + plural(run.variables, "variable") + ".";
  }
  return {};
}

}  // namespace

std::vector<BatchProblem> check_batch() {
  std::vector<BatchProblem> problems;
  ControlFileReader reader;
  if (!reader.open_control_file()) {
    problems.push_back({0, std::string(CONTROL_FILE_NAME) + " is missing: set up the runs with option 1."});
    return problems;
  }
  const auto control_problem = [&](const std::string& what) {
    // When there is a detail, its final period is dropped and " in " plus the control file name is
    // added. The empty test comes first, so back() is only read on a non-empty detail.
    const std::string& detail = reader.error_detail();
    // The reader's detail names the run and the value already ("Run 3: respondents 0 is ...").
    problems.push_back({0, detail.empty() ? std::string(CONTROL_FILE_NAME) + ": " + what
                                          : detail.substr(0, detail.size() - (detail.back() == '.' ? 1 : 0)) +
                                                " in " + CONTROL_FILE_NAME + "."});
  };
  if (!reader.check_first_run()) {
    control_problem("its first run cannot be read.");
    return problems;
  }
  RunControl run;
  for (;;) {
    const RunReadResult read = reader.read_next_run(run);
    if (read == RunReadResult::BATCH_END) break;
    if (read == RunReadResult::READ_ERROR) {
      // A read error ends the loop, so no run after it is checked.
      control_problem("a run after run " + std::to_string(run.run_number) + " cannot be read.");
      break;
    }
    // Both files are checked for every run, so one run can add two problems, the data file's
    // first.
    for (const std::string& problem : {data_file_problem(run), labels_file_problem(run)}) {
      if (!problem.empty()) problems.push_back({run.run_number, run_prefix(run.run_number) + problem});
    }
    if (run.start_strategy == START_FROM_FILE) {
      const std::string name = initial_solution_file_name(run.run_number);
      if (!open_owned_file(name, "rb")) {
        std::string problem = unopened(name, errno);
        // The reason's final period becomes a semicolon, so the sentence goes on: "... is missing;
        // start strategy 5 reads it."
        problem.back() = ';';
        problems.push_back({run.run_number, run_prefix(run.run_number) + problem + " start strategy 5 reads it."});
      }
    }
  }
  return problems;
}

}  // namespace korvan
