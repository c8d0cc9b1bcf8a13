/*
 * Loads a run's respid file into RunSolutions: per solution a column of cluster numbers, and per
 * respondent its number and the line it was read from. read_run_solutions checks the count against
 * control.00 and the data file. fix_first_clusters then sets how many clusters the first solution
 * has, either from the caller or from the run's control entry; solution_with and held depend on
 * that value. Every refusal is an AnalysisError whose message names the file and the value at
 * fault.
 */
#include "results/run_solutions.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "results/analysis_error.h"
#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/engine_limits.h"
#include "formats/file_names.h"
#include "formats/respid_file.h"
#include "survey/message_text.h"

namespace korvan {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The engine writes a line for each of the run's N respondents: the smaller of the run's
// respondents in control.00 and the complete records in its data file. With both files there,
// another count means a file cut short (a run killed while writing it) or another run's file.
void check_respondent_count(const RunSolutions& solutions) {
  const auto run = control_run(solutions.run_number);
  // Without the run in control.00, or without a record count from the data file, nothing is
  // compared.
  if (!run || run->respondents < 1) return;
  const auto present = count_data_records(solutions.run_number, run->variables, run->respondents);
  if (!present || *present < 1 || *present == solutions.respondent_count()) return;
  throw AnalysisError(quoted(respid_file_name(solutions.run_number)) + " holds " +
                      std::to_string(solutions.respondent_count()) + " respondents where run " +
                      std::to_string(solutions.run_number) + " has " + std::to_string(*present) + " (" +
                      CONTROL_FILE_NAME + " and " + data_file_name(solutions.run_number) +
                      "): the file is cut short or is not this run's; run the batch again.");
}

}  // namespace

int RunSolutions::solution_with(int k) const {
  // With first_clusters 3 and four solutions, k 5 gives index 2 and k 7 gives -1.
  const int solution = k - first_clusters;
  return solution >= 0 && solution < solution_count() ? solution : -1;
}

std::string RunSolutions::held() const {
  if (solution_count() == 1) return "the solution of " + std::to_string(first_clusters) + " clusters";
  return "the solutions of " + std::to_string(first_clusters) + " to " + std::to_string(clusters_of(solution_count() - 1)) +
         " clusters";
}

void refuse_repeated_respondents(const RunSolutions& solutions) {
  std::unordered_map<std::int32_t, long> line_of;
  for (int i = 0; i < solutions.respondent_count(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    // emplace keeps the first line of each respondent number; on a repeat it fails, and first
    // points at that earlier entry.
    const auto [first, fresh] = line_of.emplace(solutions.respondents[at], solutions.lines[at]);
    if (fresh) continue;
    throw AnalysisError("\"" + respid_file_name(solutions.run_number) + "\": respondent number " +
                        std::to_string(solutions.respondents[at]) + " is on line " + std::to_string(first->second) +
                        " and again on line " + std::to_string(solutions.lines[at]) +
                        ", so the join would be ambiguous.");
  }
}

std::vector<int> runs_with_solutions() {
  std::vector<int> runs;
  std::error_code error;
  for (int run = 1; run <= MAX_RUNS; ++run) {
    // The error_code overload makes a failing check count as no file instead of throwing.
    if (std::filesystem::is_regular_file(respid_file_name(run), error)) runs.push_back(run);
  }
  return runs;
}

RunSolutions read_run_solutions(int run_number) {
  const std::string name = respid_file_name(run_number);
  std::error_code error;
  if (!std::filesystem::exists(name, error)) {
    throw AnalysisError("There is no " + quoted(name) + " in this folder: run " + std::to_string(run_number) +
                        " has not been run here.");
  }
  if (!std::filesystem::is_regular_file(name, error)) throw AnalysisError(quoted(name) + " is not a file.");
  // Cleared so that the message after a failed open does not report an older error.
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) throw AnalysisError("Cannot open " + quoted(name) + ": " + std::strerror(errno) + ".");
  RunSolutions solutions;
  solutions.run_number = run_number;
  RespidLineReader reader(name);
  std::string line;
  try {
    while (std::getline(in, line)) {
      const auto read = reader.next_line(line);
      // Lines for which the reader returns nothing are passed over. The first respondent's line
      // sets how many solution columns there are.
      if (!read) continue;
      if (solutions.respondents.empty()) solutions.clusters.resize(read->clusters.size());
      for (std::size_t s = 0; s < read->clusters.size(); ++s) solutions.clusters[s].push_back(read->clusters[s]);
      solutions.respondents.push_back(read->respondent_number);
      solutions.lines.push_back(reader.line_number());
    }
  } catch (const RespidFormatError& refusal) {
    // Format refusals leave as AnalysisError, so callers catch one type.
    throw AnalysisError(refusal.what());
  }
  // bad() marks a read failure; reaching the end of the file alone ends the loop without setting
  // it.
  if (in.bad()) throw AnalysisError("Cannot read " + quoted(name) + ": " + std::strerror(errno) + ".");
  if (solutions.respondents.empty()) throw AnalysisError(quoted(name) + " holds no respondents.");
  // Runs last, on the complete set, because it compares respondent_count.
  check_respondent_count(solutions);
  return solutions;
}

std::optional<RunControl> control_run(int run_number) {
  if (run_number < 1 || run_number > MAX_RUNS) return std::nullopt;
  // The whole control file is loaded on each call. Run n sits in slot n - 1, and a slot that holds
  // another run number counts as no run.
  RunTable table{};
  load_control_file(table);
  const RunControl& run = table[static_cast<std::size_t>(run_number - 1)];
  if (run.run_number != run_number) return std::nullopt;
  return run;
}

std::optional<int> first_clusters_from_control(const RunSolutions& solutions) {
  const auto run = control_run(solutions.run_number);
  // The run's cluster range must have as many values as the file has solutions, and every cluster
  // number must fit it.
  if (!run || run->max_clusters - run->min_clusters + 1 != solutions.solution_count()) return std::nullopt;
  if (!first_clusters_refusal(solutions, run->min_clusters).empty()) return std::nullopt;
  return run->min_clusters;
}

std::string first_clusters_refusal(const RunSolutions& solutions, int first) {
  const int last = first + solutions.solution_count() - 1;
  // Solution s has first + s clusters, so the last has first + count - 1. With 4 solutions, the
  // first may have from 2 to MAX_CLUSTERS - 3 clusters.
  if (first < 2 || last > MAX_CLUSTERS) {
    return quoted(respid_file_name(solutions.run_number)) + " holds " +
           count_of(solutions.solution_count(), "solution") + ": the first has from 2 to " + std::to_string(MAX_CLUSTERS - solutions.solution_count() + 1) +
           " clusters.";
  }
  for (int s = 0; s < solutions.solution_count(); ++s) {
    const auto& column = solutions.clusters[static_cast<std::size_t>(s)];
    for (std::size_t i = 0; i < column.size(); ++i) {
      // A cluster number above its solution's count refuses the choice: with first 3, a 5 in
      // solution 1, which has 4 clusters, is reported with its respondent and line. An empty
      // result means the choice fits.
      if (column[i] <= first + s) continue;
      return "With " + std::to_string(first) + " clusters in the first solution, respondent " +
             std::to_string(solutions.respondents[i]) + " (line " + std::to_string(solutions.lines[i]) +
             ") would be in cluster " + std::to_string(column[i]) + " of " + std::to_string(first + s) + ".";
    }
  }
  return {};
}

void fix_first_clusters(RunSolutions& solutions, std::optional<int> given) {
  // A given count wins and is only checked; control.00 is consulted only when no count is given.
  if (given) {
    const std::string refusal = first_clusters_refusal(solutions, *given);
    if (!refusal.empty()) throw AnalysisError(refusal);
    solutions.first_clusters = *given;
    return;
  }
  const auto first = first_clusters_from_control(solutions);
  if (!first) {
    throw AnalysisError("control.00 has no run " + std::to_string(solutions.run_number) + " that matches " +
                        quoted(respid_file_name(solutions.run_number)) + " (" +
                        count_of(solutions.solution_count(), "solution") +
                        "); say how many clusters its first solution has with --first-clusters.");
  }
  solutions.first_clusters = *first;
}

}  // namespace korvan
