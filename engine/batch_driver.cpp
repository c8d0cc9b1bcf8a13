/*
 * Drives a batch. run_batch sets up optional worker threads and calls batch, which takes the
 * folder lock, opens the control file and reads its runs one by one. For each run, batch settles
 * and checks the data and labels files, appends headers to the two reports, and calls run_section
 * for each cluster count from minimum to maximum. end_run then writes the run record, the
 * tabulation and the closing lines. The End key at a pause, or a -2 from profiling, leads to
 * end_batch instead.
 */
#include "engine/batch_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "console/screen.h"
#include "console/screen_pieces.h"
#include "control/control_reader.h"
#include "output/folder_lock.h"
#include "formats/pair_journal.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "formats/labels_file.h"
#include "engine/run_file_checks.h"
#include "engine/replication_run.h"
#include "engine/core/solution_relabelling.h"
#include "output/file_replacement.h"
#include "formats/control_file.h"

namespace korvan {

namespace {

enum class SectionEnd { GO_ON, END_OF_BATCH };

void delete_id_files() {
  // Every id from 1 to MAX_REPLICATIONS is tried whatever the run used. Failed removals, a missing
  // file included, are ignored.
  for (int k = 1; k <= MAX_REPLICATIONS; ++k) std::remove(id_file_name(k).c_str());
}

void delete_temporary_files() {
  for (int i = 1; i <= MAX_REPLICATIONS; ++i) std::remove(group_file_name(i).c_str());
  delete_id_files();
}

void write_preprocessing_options(ReportFile& report, const DataFileHeader& header) {
  report.printf("\nPreprocessing options: ");
  if (header.standardized) report.printf(" Standardizing ");
  if (header.centered) report.printf(" Centering ");
  if (header.weighted) report.printf(" Weighting ");
  if (!header.standardized && !header.centered && !header.weighted) report.printf("  None ");
}

void write_report_headers(EngineState& engine) {
  const RunControl& run = engine.run.control;
  // Read once, so both reports carry the same time.
  const std::string now = report_date_time(engine.settings.clock());
  ReportFile& clusout = engine.run.clusout;
  clusout.printf("%02d %s", run.run_number, run.title.c_str());
  clusout.printf("\nNumber of observations = %4d", engine.run.respondents_present);
  clusout.printf("    %s", now.c_str());
  clusout.printf("Number of variables    = %4d", run.variables);
  write_preprocessing_options(clusout, engine.run.header);
  clusout.printf("\nOutlier criterion:       %4d", run.outlier_distance);
  clusout.printf("\nMin Desired Cluster Size %4d", run.min_cluster_size);

  ReportFile& summary = engine.run.summary;
  summary.printf("\n%2d %s\n", run.run_number, run.title.c_str());
  summary.printf("%s", now.c_str());
  summary.printf("Number of observations = %4d", engine.run.respondents_present);
  summary.printf("\nNumber of variables    = %4d", run.variables);
  write_preprocessing_options(summary, engine.run.header);
  summary.printf("\nOutlier criterion:       %4d", run.outlier_distance);
  summary.printf("\nMin Desired Cluster Size %4d", run.min_cluster_size);
  summary.printf("\n\n");
}

void page_break(EngineState& engine, int lines) {
  // Passes the run's lines_per_page along with the caller's line count or FORCE_NEW_PAGE.
  report_page_break(engine.pages.pager, engine.run.clusout, lines, engine.run.control.lines_per_page);
}

void show_progress_screen(const EngineState& engine, int k) {
  set_cursor(0, 0);
  screen_printf("\n  Number of observations = %4d", engine.run.respondents_present);
  screen_printf("\n  Number of variables    = %4d", engine.run.control.variables);
  screen_printf("\n  Number of clusters     = %4d", k);
  screen_printf("\n  Number of replications = %4d", engine.run.control.replications);
  screen_printf("\n\n  Iterations per Replication:");
  fill_attribute(ATTRIBUTE_REVERSE, 25, 1, 25, 80);
  set_cursor(24, 20);
  screen_printf("Press the END key to terminate run.");
}

struct ChosenStartTexts {
  const char* screen;
  const char* report;
};

// Screen texts have one leading blank and report texts two. Any other code gives empty texts,
// which run_section then leaves out of the summary.
ChosenStartTexts chosen_start_texts(int code) {
  switch (code) {
    case START_DISTANCE_BASED:
      return {" Distance-based Start.", "  Distance-based Start."};
    case START_HIERARCHICAL:
      return {" Hierarchical Start.", "  Hierarchical Start."};
    case START_DENSITY_BASED:
      return {" Density-based Start.", "  Density-based Start."};
    case START_A_PRIORI:
      return {" A Priori Start.", "  A Priori Start."};
    default:
      return {"", ""};
  }
}

// The solution just profiled against the previous one, both renumbered, as the tabulation at
// the end of the run counts them.
void record_previous_table(EngineState& engine, int k) {
  const auto n = static_cast<std::size_t>(engine.run.respondents_present);
  const SolutionSet& solutions = engine.run.solutions;
  // True when solution `clusters` exists and each of the first n bytes lies between MEMBER_BASE
  // and MEMBER_BASE + clusters, that is offsets 0 to clusters inclusive.
  const auto in_range = [n, &solutions](int clusters) {
    if (!solutions.has(clusters)) return false;
    const MembershipArea& area = solutions.of(clusters);
    return std::all_of(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(n),
                       [clusters](std::uint8_t byte) { return byte >= MEMBER_BASE && byte <= MEMBER_BASE + clusters; });
  };
  // Only when the section recorded last is the one for k - 1 of this run.
  const bool follows = k > engine.run.control.min_clusters && engine.run.record.sections.size() > 0 &&
                       engine.run.record.sections.back().clusters == k - 1;
  if (follows && in_range(k - 1) && in_range(k)) {
    const MembershipArea& previous = solutions.of(k - 1);
    const MembershipArea& current = solutions.of(k);
    auto& table = engine.section.figures.previous_table;
    // Rows cover the previous solution's offsets 0 to k - 1, and columns the current one's 0 to k.
    // For k = 4 this is a 4 by 5 table, where each respondent adds one to the cell of its two
    // offsets.
    table.assign(static_cast<std::size_t>(k), std::vector<int>(static_cast<std::size_t>(k) + 1, 0));
    for (std::size_t r = 0; r < n; ++r) ++table[previous[r] - MEMBER_BASE][current[r] - MEMBER_BASE];
  }
}

// The chosen replication's final 32-bit centres in the clusters' final numbering, and the
// threshold its last pass applied: with them, a respondent's cluster can be found again.
void record_final_centres(EngineState& engine, int best, const std::array<int, MAX_CLUSTERS + 1>& numbering) {
  const auto chosen = static_cast<std::size_t>(best);
  SectionFigures& figures = engine.section.figures;
  // Without final centres for the chosen replication, figures.centres stays empty, as run_section
  // reset it.
  if (chosen >= engine.section.final_centres.size()) return;
  const int k = figures.clusters;
  const auto variables = static_cast<std::size_t>(engine.run.control.variables);
  figures.centres.assign(static_cast<std::size_t>(k), std::vector<float>(variables, 0.0f));
  for (int c = 1; c <= k; ++c) {
    const auto& row = engine.section.final_centres[chosen][static_cast<std::size_t>(c - 1)];
    // numbering maps replication cluster c to its final 1-based label, and the row is stored at
    // that label minus one. Each row is cut to the run's count of variables.
    figures.centres[static_cast<std::size_t>(numbering[static_cast<std::size_t>(c)] - 1)].assign(row.begin(),
                                                                                              row.begin() + static_cast<std::ptrdiff_t>(variables));
  }
  const double threshold = engine.section.final_thresholds[chosen];
  // The threshold is kept only with the outlier option on and a finite value; otherwise the figure
  // keeps its reset value.
  if (engine.run.control.outlier_distance != 0 && std::isfinite(threshold)) figures.outlier_threshold = threshold;
}

SectionEnd run_section(EngineState& engine, ClusteringSteps& steps, int k) {
  const RunControl& run = engine.run.control;
  // The previous run's last screens would otherwise show around the progress rows.
  if (k == run.min_clusters) clear_screen();
  show_progress_screen(engine, k);
  // first_section is set only when the batch starts. Every later section opens a new page,
  // including the first section of each later run.
  if (!engine.pages.first_section) page_break(engine, FORCE_NEW_PAGE);
  engine.pages.first_section = false;
  engine.run.clusout.printf("\nNumber of clusters     = %4d", k);
  engine.run.summary.printf("\n\nNumber of clusters     = %4d", k);

  // Seeded from the run number in each section, so every section of a run starts from the same
  // random sequence.
  engine.tables.random.seed(static_cast<std::uint32_t>(run.run_number));
  // All per-section state is reset before the replications, so nothing from the previous cluster
  // count carries over.
  engine.section.replicates.fill(ReplicateRecord{});
  engine.section.replications.clear();
  engine.section.figures = SectionFigures{};
  engine.section.figures.clusters = k;
  engine.section.final_centres.clear();
  engine.section.final_thresholds.clear();
  run_replications(engine, steps, k);

  // One replication has nothing to be compared with: its agreements stay empty.
  engine.section.figures.agreement.assign(static_cast<std::size_t>(run.replications),
                                  std::vector<std::optional<double>>(static_cast<std::size_t>(run.replications)));
  page_break(engine, 8);
  // With one replication there is nothing to choose from, so replication 0 is taken.
  // adopt_replicate and objectives take the 1-based number.
  const int best = run.replications >= 2 ? steps.choose_replicate(engine.run, engine.pages, engine.tables, engine.section, k) : 0;
  steps.adopt_replicate(engine.run, engine.section, k, best + 1);
  engine.run.objectives.chosen(best + 1);

  const ChosenStartTexts texts = chosen_start_texts(engine.section.replicates[static_cast<std::size_t>(best)].start_code);
  screen_printf("%s", texts.screen);
  engine.run.clusout.printf("%s", texts.report);
  engine.run.clusout.printf("\n\n");
  page_break(engine, run.replications + 10);
  // Empty report text, from an unknown start code, adds nothing to the summary.
  if (*texts.report) engine.run.summary.printf("%s\n", texts.report);

  flush_keys();
  // The pause happens only with more than one replication and pause_each_screen non-zero. Any key
  // but END continues.
  if (run.replications > 1 && run.pause_each_screen != 0) {
    screen_printf("\n Press any key to continue.");
    flush_keys();
    if (get_key() == KEY_END) return SectionEnd::END_OF_BATCH;
  }
  std::array<int, MAX_CLUSTERS + 1> numbering{};
  // Identity numbering: cluster c keeps label c unless a previous solution exists to relabel
  // against.
  for (int c = 0; c <= MAX_CLUSTERS; ++c) numbering[static_cast<std::size_t>(c)] = c;
  if (k > run.min_clusters && engine.run.solutions.has(k - 1) && engine.run.solutions.has(k)) {
    // numbering is taken from the solutions as they stand before relabel_solution runs.
    numbering = relabelling(engine.run.solutions.of(k - 1), engine.run.solutions.of(k), engine.run.respondents_present, k);
  }
  if (k > run.min_clusters) steps.relabel_solution(engine.run, k);
  record_final_centres(engine, best, numbering);
  page_break(engine, FORCE_NEW_PAGE);
  // A -2 from profiling ends the whole batch, and this section is not recorded.
  if (steps.profile_clusters(engine.run, engine.pages, engine.section, engine.settings, k) == -2) return SectionEnd::END_OF_BATCH;
  record_previous_table(engine, k);
  // Pushed only after record_previous_table, which reads sections.back() as the k - 1 section;
  // pushing first would make it compare k with itself.
  engine.run.record.sections.push_back(engine.section.figures);
  return SectionEnd::GO_ON;
}

void write_run_record(EngineState& engine) {
  const std::string name = run_record_file_name(engine.run.control.run_number);
  // The file's whole text is replaced, and a failure goes to output_file_error with the file name.
  if (!replace_file_contents(name, run_record_text(engine.run.record))) {
    output_file_error(name, "cannot be written in this folder");
  }
}

void end_run(EngineState& engine, ClusteringSteps& steps) {
  steps.save_respondent_ids(engine.run);
  // Settled over every section recorded for the run, before the record is written.
  engine.run.objectives.settle(engine.run.record.sections);
  write_run_record(engine);
  page_break(engine, FORCE_NEW_PAGE);
  steps.tabulate_solutions(engine.run, engine.pages);
  const std::string now = report_date_time(engine.settings.clock());
  engine.run.clusout.printf("\n\n   Run Ended:                ");
  engine.run.clusout.printf("    %s\n", now.c_str());
  engine.run.summary.printf("\n%s\n", now.c_str());
  // Character 12 is a form feed that closes each report's last page.
  engine.run.clusout.printf("%c\n", 12);
  engine.run.summary.printf("%c\n", 12);
  engine.run.clusout.close();
  engine.run.summary.close();
}

int end_batch(EngineState& engine, ControlFileReader& reader) {
  // The section begun ahead is dropped before the temporary files are deleted.
  engine.run.ahead.reset();
  delete_temporary_files();
  reader.close();
  // A batch ended by the End key leaves its run's reports where they stand.
  engine.run.clusout.close();
  engine.run.summary.close();
  fill_attribute(screen_color, 1, 1, SCREEN_ROWS, SCREEN_COLUMNS);
  leave_engine_screen(engine.settings.argument_count);
  // Returns 0 both for an ending by END and for the end of the control file.
  return 0;
}

int batch(EngineState& engine, ClusteringSteps& steps) {
  // So the batch's first section opens no new page.
  engine.pages.first_section = true;
  init_screen(read_screen_color());
  clear_screen();
  hide_cursor();
  // Two batches in one folder would share, and delete, each other's group and id files. The
  // folder stays locked until the program ends; the second batch touches nothing.
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) control_file_error(BATCH_RUNNING_MESSAGE);

  ControlFileReader reader;
  // The control file is opened only after the folder lock is checked.
  if (!reader.open_control_file()) control_file_error(NO_CONTROL_FILE_MESSAGE);
  if (!reader.check_first_run()) control_file_error(CONTROL_FILE_READ_MESSAGE, reader.error_detail());

  for (;;) {
    const RunReadResult read = reader.read_next_run(engine.run.control);
    if (read == RunReadResult::BATCH_END) return end_batch(engine, reader);
    if (read == RunReadResult::READ_ERROR) control_file_error(CONTROL_FILE_READ_MESSAGE, reader.error_detail());
    const RunControl& run = engine.run.control;
    // With max below min the section loop runs no times, yet the data is still checked and end_run
    // still writes the reports and the record.
    if (run.max_clusters < run.min_clusters) {
      engine_notice("Run " + std::to_string(run.run_number) + ": maximum clusters " + std::to_string(run.max_clusters) +
                    " is below minimum clusters " + std::to_string(run.min_clusters) + "; no clusters are formed.");
    }

    const int top = run.max_clusters;
    const int bottom = run.min_clusters;
    // The sum of cluster counts from bottom to top, times replications. For 2 to 4 with 3
    // replications this is (4·5/2 − 1·2/2)·3 = (10 − 1)·3 = 27, which equals (2 + 3 + 4)·3.
    engine.run.work_total = (top * (top + 1) / 2 - (bottom - 1) * bottom / 2) * run.replications;
    engine.run.work_done = 0.0;
    // Every section needs at least as many respondents as clusters.
    // A replacement of a data file and its labels stopped half way is completed before either is
    // read; the folder lock keeps any other program from replacing them during the batch.
    const PairOutcome settled = settle_file_pairs();
    if (settled != PairOutcome::DONE) data_file_error(2, LOCATION_RUN_CHECKS, unsettled_pair_message(settled));
    // The largest cluster count, or 1 when max is below min. A max of 6 asks check_data_file for
    // at least 6 respondents.
    const int needed = std::max(1, run.max_clusters >= run.min_clusters ? static_cast<int>(run.max_clusters) : 1);
    auto records = std::make_shared<DataRecords>();
    // The previous run's data and any section begun ahead are let go before the new file is read
    // into records.
    engine.run.ahead.reset();
    engine.run.data.reset();
    engine.run.respondents_present =
        check_data_file(run.run_number, run.variables, run.respondents, needed, engine.run.header, records.get(),
                        engine.settings.threads, engine.settings.pool);
    engine.run.data = std::move(records);
    // Capped at SAMPLE_SIZE and at the number of respondents present.
    engine.run.sample_size = static_cast<std::int16_t>(std::min<int>(SAMPLE_SIZE, engine.run.respondents_present));
    // The previous run's id files and stored solutions are cleared before this run's sections.
    delete_id_files();
    engine.run.solutions.clear();
    check_labels_file(run.run_number, run.variables);

    engine.run.objectives.clear();
    engine.run.record = RunRecord{run, engine.run.header, engine.run.respondents_present, {}, {}};
    LabelTable labels;
    read_labels(run.run_number, labels);
    // Only the first run.variables labels are kept.
    engine.run.record.labels.assign(labels.begin(), labels.begin() + run.variables);

    // Opened for appending, so earlier text in files of the same run number stays ahead of this
    // run's.
    engine.run.clusout.open_for_append(clusout_file_name(run.run_number));
    engine.run.summary.open_for_append(summary_file_name(run.run_number));
    write_report_headers(engine);
    engine.run.run_start = engine.settings.clock();

    for (int k = run.min_clusters; k <= run.max_clusters; ++k) {
      if (run_section(engine, steps, k) == SectionEnd::END_OF_BATCH) return end_batch(engine, reader);
    }
    end_run(engine, steps);
  }
}

}  // namespace

int run_batch(EngineState& engine, ClusteringSteps& steps) {
  // One set of workers for the whole batch, gone (and forgotten) when it ends, however it ends.
  std::optional<ThreadPool> workers;
  // Declared after workers, so it is destroyed first. The section ahead is reset and the pool
  // pointer cleared while the ThreadPool still exists.
  struct ForgetWorkers {
    EngineState& engine;
    ~ForgetWorkers() {
      // A section begun ahead is done with before its workers go.
      engine.run.ahead.reset();
      engine.settings.pool = nullptr;
    }
  } forget{engine};
  // Workers are created only for more than one thread; otherwise pool keeps its value until the
  // destructor clears it.
  if (engine.settings.threads > 1) engine.settings.pool = &workers.emplace(engine.settings.threads);
  return leaving_engine_screen(engine.settings.argument_count, [&] { return batch(engine, steps); });
}

}  // namespace korvan
