/*
 * Reads a run's respondent identification file into RunSolutions, checks it, and settles how many
 * clusters its first solution has. Each line holds a respondent number and then one cluster number
 * per solution. read_run_solutions parses and checks each line, then compares the respondent count
 * with control.00 and the run's data file. fix_first_clusters then sets first_clusters, either
 * from a given value or from the run's entry in control.00, and first_clusters_refusal checks
 * both. solution_with and held read first_clusters, so they need fix_first_clusters to have run
 * first. refuse_repeated_respondents refuses a file in which a respondent number appears twice.
 */
#include "analysis/run_solutions.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "analysis/analysis_error.h"
#include "control/control_file.h"
#include "engine/data_file.h"
#include "engine/engine_limits.h"
#include "engine/file_names.h"
#include "prep/message_text.h"

namespace korvan {

namespace {

// A run of k = 2 to 10 makes at most nine solutions.
constexpr int MOST_SOLUTIONS = MAX_CLUSTERS - 1;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The line's blank-separated words as whole numbers; nothing when a word is no whole number.
std::optional<std::vector<long long>> whole_numbers(const std::string& line) {
  // "12 3 4" gives {12, 3, 4}, "12 x" gives nothing, and a blank line gives an empty list, which
  // the reader skips.
  std::vector<long long> numbers;
  std::size_t pos = 0;
  for (;;) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return numbers;
    // The last word has no blank after it, so npos is cut down to the line's end.
    const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    long long number = 0;
    const char* first = line.data() + pos;
    const char* last = line.data() + end;
    // from_chars takes a leading minus but no plus, so a plus is stepped over here.
    if (*first == '+') ++first;
    const auto [stop, error] = std::from_chars(first, last, number);
    // A word with characters after its number, such as "3x", or a number too big for long long,
    // makes the whole line no list of numbers.
    if (error != std::errc() || stop != last) return std::nullopt;
    numbers.push_back(number);
    pos = end;
  }
}

// The engine writes a line for each of the run's N respondents: the smaller of the run's
// respondents in control.00 and the complete records in its data file. With both files there,
// another count means a file cut short (a run killed while writing it) or another run's file.
void check_respondent_count(const RunSolutions& solutions) {
  const auto run = control_run(solutions.run_number);
  // Without the run in control.00, or with no respondents recorded there, there is nothing to
  // compare with.
  if (!run || run->respondents < 1) return;
  const auto present = count_data_records(solutions.run_number, run->variables, run->respondents);
  // An unknown or zero count of data records also skips the check; only two known, different
  // counts throw.
  if (!present || *present < 1 || *present == solutions.respondent_count()) return;
  throw AnalysisError(quoted(respid_file_name(solutions.run_number)) + " holds " +
                      std::to_string(solutions.respondent_count()) + " respondents where run " +
                      std::to_string(solutions.run_number) + " has " + std::to_string(*present) + " (" +
                      CONTROL_FILE_NAME + " and " + data_file_name(solutions.run_number) +
                      "): the file is cut short or is not this run's; run the batch again.");
}

}  // namespace

int RunSolutions::solution_with(int k) const {
  // With first_clusters 3, k = 5 gives solution 2, and k = 2 gives -1.
  const int solution = k - first_clusters;
  return solution >= 0 && solution < solution_count() ? solution : -1;
}

std::string RunSolutions::held() const {
  if (solution_count() == 1) return "the solution of " + std::to_string(first_clusters) + " clusters";
  return "the solutions of " + std::to_string(first_clusters) + " to " + std::to_string(clusters_of(solution_count() - 1)) +
         " clusters";
}

void refuse_repeated_respondents(const RunSolutions& solutions) {
  // Maps each respondent number to the line where it first appears.
  std::unordered_map<std::int32_t, long> line_of;
  for (int i = 0; i < solutions.respondent_count(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    // emplace keeps the first line on a repeat, so the message can name both lines.
    const auto [first, fresh] = line_of.emplace(solutions.respondents[at], solutions.lines[at]);
    if (fresh) continue;
    throw AnalysisError("\"" + respid_file_name(solutions.run_number) + "\": respondent number " +
                        std::to_string(solutions.respondents[at]) + " is on line " + std::to_string(first->second) +
                        " and again on line " + std::to_string(solutions.lines[at]) +
                        ", so the join would be ambiguous.");
  }
}

std::string respid_file_name(int run_number) { return "respid." + two_digits(run_number); }

std::vector<int> runs_with_solutions() {
  std::vector<int> runs;
  // Through the error_code overloads, a path that cannot be queried counts as no file instead of
  // throwing.
  std::error_code error;
  for (int run = 1; run <= MAX_RUNS; ++run) {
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
  // Cleared so that the message reports the open's own error.
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) throw AnalysisError("Cannot open " + quoted(name) + ": " + std::strerror(errno) + ".");
  RunSolutions solutions;
  solutions.run_number = run_number;
  std::string line;
  long line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // A carriage return is dropped so that files with CRLF line endings parse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto numbers = whole_numbers(line);
    const std::string where = quoted(name) + ", line " + std::to_string(line_number);
    if (!numbers) throw AnalysisError(where + ": only whole numbers belong in a respondent identification file.");
    // Blank lines are skipped but still counted, so messages give the file's own line numbers.
    if (numbers->empty()) continue;
    const int count = static_cast<int>(numbers->size()) - 1;
    // The first respondent line fixes how many solutions there are; every later line must have as
    // many.
    if (solutions.respondents.empty()) {
      if (count < 1) throw AnalysisError(where + ": a respondent number without any cluster.");
      if (count > MOST_SOLUTIONS) {
        throw AnalysisError(where + ": " + std::to_string(count) + " clusters, more solutions than a run makes (at most " +
                            std::to_string(MOST_SOLUTIONS) + ").");
      }
      solutions.clusters.resize(static_cast<std::size_t>(count));
    } else if (count != solutions.solution_count()) {
      throw AnalysisError(where + ": " + count_of(count, "solution") + " where line " +
                          std::to_string(solutions.lines.front()) + " has " +
                          std::to_string(solutions.solution_count()) + "; the file is damaged or cut short.");
    }
    // Checked before the line is added, so the file is refused as soon as it goes past
    // MAX_RESPONDENTS.
    if (solutions.respondent_count() == MAX_RESPONDENTS) {
      throw AnalysisError(quoted(name) + " holds more than " + std::to_string(MAX_RESPONDENTS) +
                          " respondents, more than a run has.");
    }
    const long long respondent = numbers->front();
    // Respondent numbers are kept as 32-bit values, so anything outside that range is refused.
    if (respondent < std::numeric_limits<std::int32_t>::min() || respondent > std::numeric_limits<std::int32_t>::max()) {
      throw AnalysisError(where + ": " + std::to_string(respondent) + " is no respondent number.");
    }
    for (int s = 0; s < count; ++s) {
      const long long cluster = (*numbers)[static_cast<std::size_t>(s) + 1];
      // Cluster 0 passes here, and so does anything up to MAX_CLUSTERS; each solution's own limit
      // waits until first_clusters_refusal.
      if (cluster < 0 || cluster > MAX_CLUSTERS) {
        throw AnalysisError(where + ": " + std::to_string(cluster) + " is no cluster number (0 to " +
                            std::to_string(MAX_CLUSTERS) + ").");
      }
      solutions.clusters[static_cast<std::size_t>(s)].push_back(static_cast<std::int8_t>(cluster));
    }
    solutions.respondents.push_back(static_cast<std::int32_t>(respondent));
    // Line numbers stay parallel to respondents so that later messages can point into the file.
    solutions.lines.push_back(line_number);
  }
  // bad() means a failed read, not the end of the file.
  if (in.bad()) throw AnalysisError("Cannot read " + quoted(name) + ": " + std::strerror(errno) + ".");
  if (solutions.respondents.empty()) throw AnalysisError(quoted(name) + " holds no respondents.");
  check_respondent_count(solutions);
  return solutions;
}

std::optional<RunControl> control_run(int run_number) {
  // A run number out of range returns before control.00 is loaded.
  if (run_number < 1 || run_number > MAX_RUNS) return std::nullopt;
  RunTable table{};
  load_control_file(table);
  const RunControl& run = table[static_cast<std::size_t>(run_number - 1)];
  // A slot whose own number differs holds no such run.
  if (run.run_number != run_number) return std::nullopt;
  return run;
}

std::optional<int> first_clusters_from_control(const RunSolutions& solutions) {
  const auto run = control_run(solutions.run_number);
  // The control's range must give as many solutions as the file holds: clusters 3 to 6 give 4
  // solutions.
  if (!run || run->max_clusters - run->min_clusters + 1 != solutions.solution_count()) return std::nullopt;
  if (!first_clusters_refusal(solutions, run->min_clusters).empty()) return std::nullopt;
  return run->min_clusters;
}

std::string first_clusters_refusal(const RunSolutions& solutions, int first) {
  // With first 3 and 4 solutions, last is 6, which must not pass MAX_CLUSTERS.
  const int last = first + solutions.solution_count() - 1;
  if (first < 2 || last > MAX_CLUSTERS) {
    return quoted(respid_file_name(solutions.run_number)) + " holds " +
           count_of(solutions.solution_count(), "solution") + ": the first has from 2 to " + std::to_string(MAX_CLUSTERS - solutions.solution_count() + 1) +
           " clusters.";
  }
  for (int s = 0; s < solutions.solution_count(); ++s) {
    const auto& column = solutions.clusters[static_cast<std::size_t>(s)];
    for (std::size_t i = 0; i < column.size(); ++i) {
      // Solution s has first + s clusters, so a higher number cannot belong to it; 0 always
      // passes.
      if (column[i] <= first + s) continue;
      return "With " + std::to_string(first) + " clusters in the first solution, respondent " +
             std::to_string(solutions.respondents[i]) + " (line " + std::to_string(solutions.lines[i]) +
             ") would be in cluster " + std::to_string(column[i]) + " of " + std::to_string(first + s) + ".";
    }
  }
  return {};
}

void fix_first_clusters(RunSolutions& solutions, std::optional<int> given) {
  // A given value is checked and used, and control.00 is not read at all.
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
