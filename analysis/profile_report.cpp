/*
 * Shows a cluster profile on the console and appends it to the run's profile report. show_profile
 * drives the screens: the numeric tables through show_numeric_profile, then pages of the numeric
 * tests, then one paged table per categorical variable, stopping at once when End is pressed at a
 * page pause. append_profile first replaces the JSON record, then opens the report for appending
 * and writes the join summary, the means table, the deviations table, the sorted variables, the
 * tests and the categorical tables, in that order. Both paths take their layout from
 * profile_setting and their weighting from the profile's optional weighting.
 */
#include "analysis/profile_report.h"


#include "results/analysis_report.h"
#include "analysis/cluster_profile_record.h"
#include "analysis/significance_tables.h"
#include "console/screen.h"
#include "output/text_format.h"
#include "engine/profile_screens.h"

namespace korvan {

namespace {

// The layout of the profile's screens and report tables: the profile's variables and outliers,
// with a pause at every screen.
ProfileLayout profile_setting(const ClusterProfile& profile) {
  // The true asks for a pause at every screen; the page length comes from the run's report
  // setting, found by its run number.
  return {profile.variable_count(), profile.counts.outliers, true, report_lines_per_page(profile.run_number)};
}

// Null for an unweighted profile, so the categorical tables get a plain pointer; it stays valid
// only while profile lives.
const ProfileWeighting* weighting_of(const ClusterProfile& profile) {
  return profile.weighting ? &*profile.weighting : nullptr;
}

// A weighted profile's screens say so above their tables, with the weighted and unweighted n.
void show_weighting(const ClusterProfile& profile) {
  if (!profile.weighting) return;
  // Row 1 sits above the titles at row 4; the column name is cut to 30 characters and the whole
  // line to 77, so from column 2 it ends by column 79.
  set_cursor(1, 2);
  screen_printf("%s", string_printf("Weighted by %.30s; weighted n %.1f, unweighted n %d", profile.weighting->column.c_str(),
                                    profile.weighting->total_weight,
                                    profile.counts.profiled)
                          .substr(0, 77)
                          .c_str());
}

}  // namespace

namespace {

// Lines of text a screen at a time, each screen waiting for a key; End leaves at once.
bool show_pages(const std::vector<std::string>& lines) {
  // 22 lines fill rows 0 to 21 and leave row 24 for the prompt.
  constexpr int PAGE = 22;
  for (std::size_t first = 0; first < lines.size(); first += PAGE) {
    clear_screen();
    for (std::size_t i = first; i < lines.size() && i < first + PAGE; ++i) {
      set_cursor(static_cast<int>(i - first), 0);
      screen_printf("%s", lines[i].substr(0, 79).c_str());
    }
    set_cursor(24, 27);
    screen_printf("Press any key to continue.");
    // Keys typed ahead are dropped, so each page waits for a fresh key.
    flush_keys();
    // False tells the caller to skip every remaining screen, not only this page's lines.
    if (get_key() == KEY_END) return false;
  }
  return true;
}

}  // namespace

void show_profile(const ClusterProfile& profile) {
  // The numeric screens and tests come only with numeric variables; the categorical tables follow
  // either way.
  if (profile.variable_count() > 0) {
    show_numeric_profile(profile);
    // End at a test page returns before the categorical tables as well.
    if (!show_pages(numeric_test_lines(profile))) return;
  }
  for (const CategoricalProfile& categorical : profile.categorical) {
    if (!show_pages(categorical_table_lines(categorical, profile.clusters, weighting_of(profile)))) return;
  }
  clear_screen();
}

void show_numeric_profile(const ClusterProfile& profile) {
  const ProfileLayout layout = profile_setting(profile);
  const int k = profile.clusters;
  clear_screen();
  // The outlier count is shown only when there are outliers.
  if (layout.outliers > 0) {
    set_cursor(3, 2);
    screen_printf("Number of outliers: %d", layout.outliers);
  }
  show_weighting(profile);
  set_cursor(4, 27);
  screen_printf(profile.weighting ? "Weighted Cluster Means and Wald F" : "Cluster Means and F Ratios");
  show_profile_table(layout, k, profile.stats, profile.stats.means, profile.labels);

  // The deviations table and the cluster screens repeat while show_sorted_variables returns -1;
  // any other result ends the loop.
  for (;;) {
    clear_screen();
    show_weighting(profile);
    set_cursor(4, 15);
    screen_printf("Means as Deviations from Grand Means and F Ratios\n\n");
    show_profile_table(layout, k, profile.stats, profile.stats.deviations, profile.labels);
    clear_screen();
    // End at a pause between the cluster screens leaves the profile, as it leaves the engine's.
    if (show_sorted_variables(layout, k, profile.stats, profile.labels) != -1) break;
  }
  clear_screen();
}

void append_profile(const ClusterProfile& profile, std::time_t when) {
  // The JSON record is replaced first; if writing it throws, nothing is appended to the report.
  write_profile_record(profile);
  const ProfileLayout layout = profile_setting(profile);
  const int k = profile.clusters;
  const int lines_per_page = layout.lines_per_page;
  ReportFile report;
  ReportPager pager;
  // The table writers get the report and its pager together through this.
  ProfileReport pages{report, pager};
  open_appended_report(report, pager, profile_file_name(profile.run_number), profile.run_number,
                       string_printf("Profile of the %d-cluster solution on other variables", k), when, lines_per_page);
  // Each summary line is followed by a one-line page check, so a long summary breaks across pages.
  for (const std::string& line : join_summary_lines(profile)) {
    report.printf("%s", line.c_str());
    report_page_break(pager, report, 1, lines_per_page);
  }
  report_page_break(pager, report, 1, lines_per_page);
  // Every block ends with an empty line and is written with write_lines_together, which gets the
  // whole block at once.
  const auto write_block = [&](std::vector<std::string> lines) {
    lines.emplace_back();
    write_lines_together(report, pager, lines, lines_per_page);
  };
  if (profile.variable_count() > 0) {
    report.printf(profile.weighting ? "Weighted Cluster Means and Wald F" : "Cluster Means and F Ratios");
    report_page_break(pager, report, 1, lines_per_page);
    write_profile_table(layout, pages, k, profile.stats, profile.stats.means, profile.labels);

    // The deviations table starts on a fresh page.
    report_page_break(pager, report, FORCE_NEW_PAGE, lines_per_page);
    report.printf("Means as Deviations from Grand Means");
    report.printf(" and F Ratios");
    report_page_break(pager, report, 1, lines_per_page);
    write_profile_table(layout, pages, k, profile.stats, profile.stats.deviations, profile.labels);
    write_sorted_variables(layout, pages, k, profile.stats, profile.labels);
    // The table of F ratios and p-values starts on a page of its own.
    report_page_break(pager, report, FORCE_NEW_PAGE, lines_per_page);
    write_block(numeric_test_lines(profile));
  }
  for (const CategoricalProfile& categorical : profile.categorical) {
    write_block(categorical_table_lines(categorical, k, weighting_of(profile)));
  }
  report.close();
}

}  // namespace korvan
