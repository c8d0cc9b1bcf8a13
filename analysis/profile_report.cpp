#include "analysis/profile_report.h"

#include <memory>

#include "analysis/analysis_report.h"
#include "console/screen.h"
#include "console/text_format.h"

namespace korvan {

namespace {

// The engine's profile screens and report tables read the run's values from its state; this one
// holds those of the profile, with a pause at every screen.
std::unique_ptr<EngineState> profile_setting(const ClusterProfile& profile) {
  auto engine = std::make_unique<EngineState>();
  engine->run.run_number = static_cast<std::int16_t>(profile.run_number);
  engine->run.variables = static_cast<std::int16_t>(profile.variable_count());
  engine->run.pause_each_screen = 1;
  engine->run.lines_per_page = static_cast<std::int16_t>(report_lines_per_page(profile.run_number));
  engine->outliers = static_cast<std::int16_t>(profile.counts.outliers);
  return engine;
}

}  // namespace

void show_profile(const ClusterProfile& profile) {
  const auto engine = profile_setting(profile);
  const int k = profile.clusters;
  clear_screen();
  if (engine->outliers > 0) {
    set_cursor(3, 2);
    screen_printf("Number of outliers: %d", engine->outliers);
  }
  set_cursor(4, 27);
  screen_printf("Cluster Means and F Ratios");
  show_profile_table(*engine, k, profile.stats, profile.stats.means, profile.labels);

  for (;;) {
    clear_screen();
    set_cursor(4, 15);
    screen_printf("Means as Deviations from Grand Means and F Ratios\n\n");
    show_profile_table(*engine, k, profile.stats, profile.stats.deviations, profile.labels);
    clear_screen();
    // End at a pause between the cluster screens leaves the profile, as it leaves the engine's.
    if (show_sorted_variables(*engine, k, profile.stats, profile.labels) != -1) break;
  }
  clear_screen();
}

void append_profile(const ClusterProfile& profile, std::time_t when) {
  const auto engine = profile_setting(profile);
  const int k = profile.clusters;
  const int lines_per_page = engine->run.lines_per_page;
  ReportFile& report = engine->clusout;
  open_appended_report(report, engine->pager, profile_file_name(profile.run_number), profile.run_number,
                       string_printf("Profile of the %d-cluster solution on other variables", k), when, lines_per_page);
  for (const std::string& line : join_summary_lines(profile)) {
    report.printf("%s", line.c_str());
    report_page_break(engine->pager, report, 1, lines_per_page);
  }
  report_page_break(engine->pager, report, 1, lines_per_page);
  report.printf("Cluster Means and F Ratios");
  report_page_break(engine->pager, report, 1, lines_per_page);
  write_profile_table(*engine, k, profile.stats, profile.stats.means, profile.labels);

  report_page_break(engine->pager, report, FORCE_NEW_PAGE, lines_per_page);
  report.printf("Means as Deviations from Grand Means");
  report.printf(" and F Ratios");
  report_page_break(engine->pager, report, 1, lines_per_page);
  write_profile_table(*engine, k, profile.stats, profile.stats.deviations, profile.labels);
  write_sorted_variables(*engine, k, profile.stats, profile.labels);
  report.close();
}

}  // namespace korvan
