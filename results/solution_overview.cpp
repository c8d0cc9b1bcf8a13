#include "results/solution_overview.h"

#include <algorithm>
#include <cmath>

#include "results/analysis_report.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "statistics/f_ratio.h"

namespace korvan {

namespace {

constexpr int BAR_WIDTH = 25;

std::string optional_figure(const std::optional<double>& value, int width) {
  return value ? string_printf("%*.2f", width, *value) : std::string(static_cast<std::size_t>(width - 1), ' ') + "-";
}

// A bar of `value` percent, 0 to 100 (values outside are held to the ends), in BAR_WIDTH cells.
std::string bar(double value, char mark) {
  const double held = std::clamp(value, 0.0, 100.0);
  const auto filled = static_cast<std::size_t>(held / 100.0 * BAR_WIDTH + 0.5);
  return std::string(filled, mark) + std::string(BAR_WIDTH - filled, '.');
}

std::string mark_note(const SolutionOverview& overview) {
  return string_printf("* smallest cluster under the minimum size (%d) or under %.0f%% of the respondents.",
                       overview.min_cluster_size, SMALL_CLUSTER_PERCENT);
}

}  // namespace

SolutionOverview solution_overview(const RunRecord& record) {
  SolutionOverview overview;
  overview.run_number = record.run.run_number;
  overview.title = record.run.title;
  overview.respondents = record.respondents;
  overview.min_cluster_size = record.run.min_cluster_size;
  for (const SectionFigures& section : record.sections) {
    SolutionOverviewRow row;
    row.clusters = section.clusters;
    row.reproducibility = section.reproducibility;
    row.mean_agreement = section.mean_agreement;
    row.overall_f = section.overall_f;
    row.variance_explained = section.variance_explained;
    row.smallest = section.sizes.empty() ? 0 : *std::min_element(section.sizes.begin(), section.sizes.end());
    row.smallest_percent =
        record.respondents > 0 ? as_printed(100.0 * row.smallest / record.respondents, 2) : 0.0;
    row.outliers = section.outliers;
    row.marked = row.smallest < record.run.min_cluster_size || row.smallest_percent < SMALL_CLUSTER_PERCENT;
    overview.rows.push_back(row);
  }
  return overview;
}

std::vector<std::string> overview_table_lines(const SolutionOverview& overview) {
  std::vector<std::string> lines = {
      "  k Reproducibility Agreement Overall F Explained Smallest       % Outliers"};
  bool any_marked = false;
  for (const SolutionOverviewRow& row : overview.rows) {
    lines.push_back(string_printf("%3d%c%15s %9s %s %9.2f %8d %7.2f %8d", row.clusters,
                                  row.marked ? '*' : ' ', optional_figure(row.reproducibility, 15).c_str(),
                                  optional_figure(row.mean_agreement, 9).c_str(), figure_field(row.overall_f, 9, 2).c_str(),
                                  row.variance_explained, row.smallest, row.smallest_percent, row.outliers));
    any_marked = any_marked || row.marked;
  }
  if (any_marked) lines.push_back(mark_note(overview));
  return lines;
}

std::vector<std::string> overview_chart_lines(const SolutionOverview& overview) {
  std::vector<std::string> lines = {string_printf("  k   %-33s  %s", "Reproducibility (#)", "Variance explained (=)")};
  for (const SolutionOverviewRow& row : overview.rows) {
    lines.push_back(string_printf("%3d%c  %s %7s  %s %7.2f", row.clusters, row.marked ? '*' : ' ',
                                  bar(row.reproducibility.value_or(0.0), '#').c_str(),
                                  optional_figure(row.reproducibility, 7).c_str(), bar(row.variance_explained, '=').c_str(),
                                  row.variance_explained));
  }
  return lines;
}

std::string overview_csv(const SolutionOverview& overview) {
  std::string text =
      "clusters,reproducibility,mean_agreement,overall_f,variance_explained,smallest_cluster,smallest_percent,"
      "outliers,marked\r\n";
  const auto figure = [](const std::optional<double>& value) {
    return value ? string_printf("%.2f", *value) : std::string();
  };
  for (const SolutionOverviewRow& row : overview.rows) {
    // An infinite overall F is "inf", an undefined one an empty cell.
    const std::string overall_f = std::isnan(row.overall_f) ? std::string() : figure_field(row.overall_f, 0, 2);
    text += string_printf("%d,%s,%s,%s,%.2f,%d,%.2f,%d,%d\r\n", row.clusters, figure(row.reproducibility).c_str(),
                          figure(row.mean_agreement).c_str(), overall_f.c_str(), row.variance_explained, row.smallest,
                          row.smallest_percent, row.outliers, row.marked ? 1 : 0);
  }
  return text;
}

void append_overview(const SolutionOverview& overview, std::time_t when) {
  const int lines_per_page = report_lines_per_page(overview.run_number);
  ReportFile report;
  ReportPager pager;
  open_appended_report(report, pager, which_k_file_name(overview.run_number), overview.run_number,
                       "Which number of clusters", when, lines_per_page);
  std::vector<std::string> table = overview_table_lines(overview);
  table.emplace_back();
  write_lines_together(report, pager, table, lines_per_page);
  write_lines_together(report, pager, overview_chart_lines(overview), lines_per_page);
  report.close();
}

}  // namespace korvan
