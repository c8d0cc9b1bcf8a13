#include "results/solution_overview.h"

#include <algorithm>
#include <cmath>

#include "results/analysis_report.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "statistics/f_ratio.h"
#include "statistics/survey_weights.h"
#include "formats/prep_record.h"
#include "formats/weights_file.h"
#include "results/analysis_error.h"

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
  return string_printf("* smallest cluster under the minimum size (%d) or under %.0f%% of the %s.",
                       overview.min_cluster_size, SMALL_CLUSTER_PERCENT,
                       overview.weighted_by.empty() ? "respondents" : "weight");
}

// A weighted overview's CSV: the unweighted one's columns, the smallest weighted share, every
// cluster's share and the weight column.
std::string weighted_overview_csv(const SolutionOverview& overview) {
  std::string text =
      "clusters,reproducibility,mean_agreement,overall_f,variance_explained,smallest_cluster,smallest_percent,"
      "outliers,marked,smallest_weighted_percent,weighted_percents,weighted_by\r\n";
  const auto figure = [](const std::optional<double>& value) {
    return value ? string_printf("%.2f", *value) : std::string();
  };
  std::string weighted_by = overview.weighted_by;
  if (weighted_by.find_first_of(",\"\r\n") != std::string::npos) {
    std::string quoted = "\"";
    for (const char c : weighted_by) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    weighted_by = quoted + "\"";
  }
  for (const SolutionOverviewRow& row : overview.rows) {
    const std::string overall_f = std::isnan(row.overall_f) ? std::string() : figure_field(row.overall_f, 0, 2);
    std::string shares;
    for (const double share : row.weighted_percent) shares += (shares.empty() ? "" : " ") + string_printf("%.2f", share);
    text += string_printf("%d,%s,%s,%s,%.2f,%d,%.2f,%d,%d,%s,%s,%s\r\n", row.clusters, figure(row.reproducibility).c_str(),
                          figure(row.mean_agreement).c_str(), overall_f.c_str(), row.variance_explained, row.smallest,
                          row.smallest_percent, row.outliers, row.marked ? 1 : 0,
                          figure(row.smallest_weighted_percent).c_str(), shares.c_str(), weighted_by.c_str());
  }
  return text;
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
  const bool weighted = !overview.weighted_by.empty();
  std::vector<std::string> lines = {weighted
                                        ? "  k Reproducibility Agreement Overall F Explained Smallest  wtd. % Outliers"
                                        : "  k Reproducibility Agreement Overall F Explained Smallest       % Outliers"};
  bool any_marked = false;
  for (const SolutionOverviewRow& row : overview.rows) {
    const double percent = weighted ? row.smallest_weighted_percent.value_or(0.0) : row.smallest_percent;
    lines.push_back(string_printf("%3d%c%15s %9s %s %9.2f %8d %7.2f %8d", row.clusters,
                                  row.marked ? '*' : ' ', optional_figure(row.reproducibility, 15).c_str(),
                                  optional_figure(row.mean_agreement, 9).c_str(), figure_field(row.overall_f, 9, 2).c_str(),
                                  row.variance_explained, row.smallest, percent, row.outliers));
    any_marked = any_marked || row.marked;
  }
  if (any_marked) lines.push_back(mark_note(overview));
  if (weighted) {
    lines.push_back(string_printf("Weighted by %.24s (effective sample size %.1f): shares of the weight.",
                                  overview.weighted_by.c_str(), overview.effective_sample_size));
  }
  return lines;
}

SolutionOverview weighted_solution_overview(const RunRecord& record, bool unweighted) {
  SolutionOverview overview = solution_overview(record);
  if (unweighted) return overview;
  const int run = overview.run_number;
  std::optional<PrepRecord> prep;
  RunWeights weights;
  try {
    prep = read_prep_record(run);
    if (!prep || !prep->weights) return overview;
    weights = read_run_weights(run);
  } catch (const std::runtime_error& error) {
    throw AnalysisError(error.what());
  }
  if (weights.weights.empty()) {
    throw AnalysisError(weights_file_name(run) + " is missing, though run " + std::to_string(run) +
                        " was prepared weighted by " + prep->weights->column + "; prepare it again, or ask for "
                        "unweighted figures.");
  }
  const RunSolutions solutions = read_run_solutions(run);
  if (solutions.respondents.size() > weights.weights.size() ||
      !std::equal(solutions.respondents.begin(), solutions.respondents.end(), weights.respondent_numbers.begin())) {
    throw AnalysisError(respid_file_name(run) + " and " + weights_file_name(run) + " are not of the same respondents.");
  }
  weights.weights.resize(solutions.respondents.size());
  add_weighted_shares(overview, solutions, prep->weights->column, weights.weights);
  return overview;
}

void add_weighted_shares(SolutionOverview& overview, const RunSolutions& solutions, const std::string& column,
                         const std::vector<double>& weights) {
  if (static_cast<int>(overview.rows.size()) != solutions.solution_count()) {
    throw AnalysisError(respid_file_name(overview.run_number) + " does not hold the solutions of the run record.");
  }
  overview.weighted_by = column;
  overview.effective_sample_size = kish_effective_sample_size(weights);
  double total = 0.0;
  for (const double weight : weights) total += weight;
  overview.total_weight = total;
  for (std::size_t s = 0; s < overview.rows.size(); ++s) {
    SolutionOverviewRow& row = overview.rows[s];
    const auto k = static_cast<std::size_t>(row.clusters);
    std::vector<double> cluster_weight(k, 0.0);
    row.sizes.assign(k, 0);
    for (std::size_t r = 0; r < weights.size(); ++r) {
      const int cluster = solutions.clusters[s][r];
      if (cluster < 1 || static_cast<std::size_t>(cluster) > k) continue;
      cluster_weight[static_cast<std::size_t>(cluster - 1)] += weights[r];
      ++row.sizes[static_cast<std::size_t>(cluster - 1)];
    }
    row.weighted_percent.clear();
    for (const double weight : cluster_weight) row.weighted_percent.push_back(total > 0.0 ? 100.0 * weight / total : 0.0);
    const auto smallest = std::min_element(row.weighted_percent.begin(), row.weighted_percent.end());
    row.smallest_weighted_percent = smallest == row.weighted_percent.end() ? 0.0 : as_printed(*smallest, 2);
    row.marked = row.smallest < overview.min_cluster_size || *row.smallest_weighted_percent < SMALL_CLUSTER_PERCENT;
  }
}

std::vector<std::string> weighted_share_lines(const SolutionOverview& overview) {
  if (overview.weighted_by.empty()) return {};
  std::vector<std::string> lines = {
      string_printf("Cluster sizes (n) and shares of the weight (%%), weighted by %.24s", overview.weighted_by.c_str())};
  for (const SolutionOverviewRow& row : overview.rows) {
    std::string sizes = string_printf("%3d n ", row.clusters);
    std::string shares = "    % ";
    for (std::size_t c = 0; c < row.sizes.size(); ++c) {
      sizes += string_printf("%7d", row.sizes[c]);
      shares += string_printf("%7.1f", row.weighted_percent[c]);
    }
    lines.push_back(sizes);
    lines.push_back(shares);
  }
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
  if (!overview.weighted_by.empty()) return weighted_overview_csv(overview);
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
  if (!overview.weighted_by.empty()) {
    std::vector<std::string> shares = weighted_share_lines(overview);
    shares.insert(shares.begin(), std::string());
    write_lines_together(report, pager, shares, lines_per_page);
  }
  report.close();
}

}  // namespace korvan
