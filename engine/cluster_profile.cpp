/*
 * Computes and reports the profile of a run's k-cluster solution. The records come from
 * profile_records, either kept in memory or read from the data file, and a fault there goes to
 * data_file_error. Cluster sums, within-cluster squares and F ratios are then accumulated, in that
 * order, into heap-allocated statistics. Their rounded figures are stored in the section before
 * anything is shown. The means table is shown and written, and the deviations and sorted-variable
 * screens repeat until the user leaves them. Only then do the deviations table, the sorted
 * variables and the summary rows get written.
 */
#include "engine/cluster_profile.h"

#include <memory>

#include "console/screen.h"
#include "engine/run_file_checks.h"

namespace korvan {

namespace {

// The profile as the run record keeps it, every figure as the reports print it.
void record_profile(int outliers, int variables, int k, const ProfileStatistics& stats, SectionFigures& section) {
  section.outliers = outliers;
  // Only the first k sizes are kept, so entries past the solution's clusters never reach the
  // record.
  section.sizes.assign(stats.sizes.begin(), stats.sizes.begin() + k);
  section.means.assign(static_cast<std::size_t>(k), {});
  section.deviations.assign(static_cast<std::size_t>(k), {});
  double between = 0.0;
  double total = 0.0;
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) {
      section.means[c].push_back(as_printed(stats.means[c][at], 2));
      section.deviations[c].push_back(as_printed(stats.deviations[c][at], 2));
    }
    section.grand_means.push_back(as_printed(stats.grand_means[at], 2));
    section.f_ratios.push_back(as_printed(stats.f_ratios[at], 2));
    // Between and total squares are summed over all variables to give one share of variance for
    // the whole solution.
    between += stats.between_squares[at];
    total += stats.between_squares[at] + stats.within_squares[at];
  }
  section.overall_f = as_printed(stats.overall_f, 2);
  // This is the percentage of all squares lying between clusters, e.g. between 30 and total 120
  // give 25.00. A total of zero gives 0 instead of dividing by zero.
  section.variance_explained = as_printed(total > 0.0 ? 100.0 * between / total : 0.0, 2);
}

}  // namespace

std::variant<std::shared_ptr<const DataRecords>, RecordsFault> profile_records(const RunState& run) {
  return records_as_met(run.control.run_number, run.control.variables, run.respondents_present, run.data,
                        LOCATION_PROFILE_OPEN, LOCATION_PROFILE_RECORD);
}

ProfileLayout profile_layout(const RunState& run, const SectionState& section) {
  return {run.control.variables, section.outliers, run.control.pause_each_screen != 0, run.control.lines_per_page};
}

int profile_clusters(RunState& run, BatchPages& pages, SectionState& section, const EngineSettings& settings, int k) {
  // Too large for the stack; allocated for the call.
  const auto label_table = std::make_unique<LabelTable>();
  const auto statistics = std::make_unique<ProfileStatistics>();
  LabelTable& labels = *label_table;
  ProfileStatistics& stats = *statistics;
  const int variables = run.control.variables;

  clear_screen();
  read_labels(run.control.run_number, labels);
  set_cursor(10, 24);
  screen_printf("Computing Averages and F Ratios.\n");
  const auto records = profile_records(run);
  if (const auto* fault = std::get_if<RecordsFault>(&records)) data_file_error(fault->kind, fault->location);
  const DataRecords& data = *std::get<std::shared_ptr<const DataRecords>>(records);
  ProfileInput input{&data, &run.solutions.of(k), run.respondents_present, variables, k, settings.threads};
  input.workers = settings.pool;
  // The outlier count returned by the sums pass is narrowed to the section's 16-bit field, and
  // later screens and the record read it from there.
  section.outliers = static_cast<std::int16_t>(accumulate_cluster_sums(input, stats));
  accumulate_within_squares(input, stats);
  compute_f_ratios(variables, k, stats);
  clear_line_from(10, 0);

  // The figures are recorded from the finished statistics, so the review loop below cannot change
  // them.
  record_profile(section.outliers, variables, k, stats, section.figures);
  const ProfileLayout layout = profile_layout(run, section);
  ProfileReport report{run.clusout, pages.pager};
  const auto page_break = [&](int lines) { report_page_break(pages.pager, run.clusout, lines, layout.lines_per_page); };

  if (section.outliers > 0) {
    set_cursor(3, 2);
    screen_printf("Number of outliers: %d", section.outliers);
  }
  set_cursor(4, 27);
  screen_printf("Cluster Means and F Ratios");
  show_profile_table(layout, k, stats, stats.means, labels);

  clear_screen();
  run.clusout.printf("Cluster Means and F Ratios");
  // The count of 1 tells the pager about the title line just written.
  page_break(1);
  write_profile_table(layout, report, k, stats, stats.means, labels);

  // The reports are written only once the user leaves the review, so nothing is written twice.
  for (;;) {
    clear_screen();
    set_cursor(4, 15);
    screen_printf("Means as Deviations from Grand Means and F Ratios\n\n");
    show_profile_table(layout, k, stats, stats.deviations, labels);
    clear_screen();
    const int answer = show_sorted_variables(layout, k, stats, labels);
    // A -2 (End at a pause) leaves at once, before the deviations table is written. A 0 ends the
    // review, and any other answer shows both screens again.
    if (answer == -2) return -2;
    if (answer == 0) break;
  }

  clear_screen();
  set_cursor(10, 30);
  screen_printf("Writing CLUSOUT File");
  // The deviations table always starts on a fresh page of clusout, whatever is left of the current
  // page.
  page_break(FORCE_NEW_PAGE);
  run.clusout.printf("Means as Deviations from Grand Means");
  run.clusout.printf(" and F Ratios");
  run.summary.printf("%s\n", profile_header_row(k).c_str());
  run.summary.printf("%s", profile_size_row(k, stats).c_str());
  page_break(1);
  write_profile_table(layout, report, k, stats, stats.deviations, labels);
  write_sorted_variables(layout, report, k, stats, labels);
  clear_line_from(10, 30);
  return 0;
}

}  // namespace korvan
