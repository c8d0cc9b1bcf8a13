/*
 * Validates one run of the current folder. validate_run reads the run record, the respondent
 * identification file and the data file, and refuses them unless they agree. It then runs
 * check_validity on a worker thread while the calling thread polls the caller's watch. The threads
 * share the ValidityProgress, whose cancel flag carries a false from the watch to the worker, plus
 * the result and exception slots read after the join. A finished, uncancelled check replaces the
 * run's validity file; validate_run_on_screen wraps this in a console progress bar that Esc
 * cancels.
 */
#include "results/run_validation.h"

#include <chrono>
#include <exception>
#include <thread>
#include <variant>

#include <sched.h>

#include "console/screen.h"
#include "console/screen_pieces.h"
#include "formats/file_names.h"
#include "formats/run_record.h"
#include "output/file_replacement.h"
#include "output/text_format.h"
#include "results/analysis_error.h"
#include "results/run_solutions.h"

namespace korvan {

namespace {

constexpr int WATCH_MILLISECONDS = 40;
constexpr int BAR_CELLS = 50;

// Pairs each record section with the file's solution of the same number of clusters, found by
// count rather than by position, and copies that solution's cluster for each respondent; a section
// whose k the file lacks is refused.
std::vector<RunSolution> run_solutions_of(const RunRecord& record, const RunSolutions& solutions) {
  std::vector<RunSolution> list;
  for (const SectionFigures& section : record.sections) {
    const int s = solutions.solution_with(section.clusters);
    if (s < 0) {
      throw AnalysisError("\"" + respid_file_name(record.run.run_number) + "\" holds " + solutions.held() +
                          ", not the solution of " + std::to_string(section.clusters) + " clusters.");
    }
    RunSolution solution;
    solution.clusters = section.clusters;
    solution.best_within_ss = section.best_within_ss;
    for (const std::int8_t cluster : solutions.clusters[static_cast<std::size_t>(s)]) solution.members.push_back(cluster);
    list.push_back(std::move(solution));
  }
  return list;
}

}  // namespace

int validation_threads() {
  cpu_set_t set;
  // Counts the CPUs in this process's affinity mask and falls back to the hardware count; either
  // way the result is at least 1, since hardware_concurrency may report 0.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<ValidityRecord> validate_run(int run_number, const ValidityCheckOptions& options,
                                           const ValidationWatch& watch) {
  RunRecord record;
  try {
    record = read_run_record(run_number);
  } catch (const RunRecordError& error) {
    throw AnalysisError(error.what());
  }
  if (record.sections.empty()) throw AnalysisError("Run " + std::to_string(run_number) + " has no solutions.");
  RunSolutions solutions = read_run_solutions(run_number);
  // The record's first section sets the cluster count of the file's first solution, so the file is
  // read as holding k, k+1 and so on; fix_first_clusters throws when that does not fit.
  fix_first_clusters(solutions, record.sections.front().clusters);
  const std::vector<RunSolution> run_solutions = run_solutions_of(record, solutions);
  const auto met = records_as_met(run_number, record.run.variables, record.respondents, nullptr, 0, 0);
  if (std::holds_alternative<RecordsFault>(met)) {
    throw AnalysisError("\"" + data_file_name(run_number) + "\" no longer holds the run's " +
                        std::to_string(record.respondents) + " respondents.");
  }
  const DataRecords& data = *std::get<std::shared_ptr<const DataRecords>>(met);
  if (solutions.respondent_count() != data.count) {
    throw AnalysisError("\"" + respid_file_name(run_number) + "\" holds " + std::to_string(solutions.respondent_count()) +
                        " respondents, the data file " + std::to_string(data.count) + ".");
  }

  ValidityProgress progress;
  // A cancel already waiting (Esc pressed as it began) ends it before any work.
  if (!watch(progress)) return std::nullopt;
  std::optional<ValidityRecord> result;
  std::exception_ptr error;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      result = check_validity(record.run, data, run_solutions, options, progress);
    } catch (...) {
      error = std::current_exception();
    }
    finished = true;
  });
  // Polls every WATCH_MILLISECONDS; a false from the watch only raises the flag, and the loop
  // keeps waiting until the worker stops.
  while (!finished.load()) {
    if (!watch(progress)) progress.cancel = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(WATCH_MILLISECONDS));
  }
  worker.join();
  // A ValidityCancelled means the worker saw the flag; any exception of another type leaves
  // validate_run as it was thrown.
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const ValidityCancelled&) {
      return std::nullopt;
    } catch (const ValidityError& fault) {
      throw AnalysisError(std::string("Run ") + std::to_string(run_number) + " cannot be validated: " + fault.what() + ".");
    }
  }
  // The cancel may have come after the check had already completed; the result is dropped then
  // too, so nothing is written.
  if (progress.cancel.load()) return std::nullopt;
  result->run_number = run_number;
  const std::string name = validity_record_file_name(run_number);
  if (!replace_file_contents(name, validity_record_text(*result))) {
    throw AnalysisError("\"" + name + "\" cannot be written in this folder.");
  }
  return result;
}

bool validate_run_on_screen(int run_number, int threads) {
  const ScreenState saved = console_state();
  clear_screen();
  print_at(8, 10, string_printf("Validating run %d: silhouettes, gap statistic, stability", run_number));
  print_at(14, 10, "Esc cancels; nothing is written then.");
  // Discards keys pressed earlier, so a stale Esc does not cancel at once.
  flush_keys();
  bool written = false;
  try {
    ValidityCheckOptions options;
    options.threads = threads;
    written = validate_run(run_number, options, [](const ValidityProgress& progress) {
      // Total is held at 1 or more against division by zero; for example, 30 of 120 done gives 12
      // cells and 25%.
      const int total = std::max(1, progress.total.load());
      const int cells = std::min(BAR_CELLS, progress.done.load() * BAR_CELLS / total);
      print_at(11, 10, "[" + std::string(static_cast<std::size_t>(cells), '#') +
                           std::string(static_cast<std::size_t>(BAR_CELLS - cells), '.') + "]" +
                           string_printf(" %3d%%", progress.done.load() * 100 / total));
      present_screen();
      // Drains every waiting key; only Esc cancels, and the rest are dropped.
      while (key_waiting()) {
        if (get_key() == KEY_ESC) return false;
      }
      return true;
    }).has_value();
  } catch (const std::runtime_error& error) {
    clear_screen();
    // The message is cut to 76 characters to fit the line.
    print_at(8, 2, std::string(error.what()).substr(0, 76));
    print_at(24, 18, "Press any key to return.");
    flush_keys();
    get_key();
  }
  put_screen_back(saved);
  return written;
}

}  // namespace korvan
