/*
 * Builds and prints the which-number-of-clusters overview of a run. solution_overview turns each
 * run record section into a row, marks rows with a too small cluster, picks the reproducibility
 * favourite, and merges a validity record only when it is of the same run and batch.
 * weighted_solution_overview then adds weighted shares from the prepared weights. The line makers,
 * overview_csv and append_overview only read the finished SolutionOverview, so it must be complete
 * before any of them is called.
 */
#include "results/solution_overview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// Cells of each chart bar: 100 percent fills all 25.
constexpr int BAR_WIDTH = 25;

// Both branches yield width characters for a figure that fits, so a missing value keeps the column
// aligned, with "-" at its right end.
std::string optional_figure(const std::optional<double>& value, int width) {
  return value ? string_printf("%*.2f", width, *value) : std::string(static_cast<std::size_t>(width - 1), ' ') + "-";
}

// A bar of `value` percent, 0 to 100 (values outside are held to the ends), in BAR_WIDTH cells.
std::string bar(double value, char mark) {
  const double held = std::clamp(value, 0.0, 100.0);
  // Rounds to the nearest cell: 50 percent gives 12.5 + 0.5, so 13 cells, and dots fill the rest.
  const auto filled = static_cast<std::size_t>(held / 100.0 * BAR_WIDTH + 0.5);
  return std::string(filled, mark) + std::string(BAR_WIDTH - filled, '.');
}

// The footnote to the '*' rows; a weighted overview speaks of the weight, as its percent column
// then holds weighted shares.
std::string mark_note(const SolutionOverview& overview) {
  return string_printf("* smallest cluster under the minimum size (%d) or under %.0f%% of the %s.",
                       overview.min_cluster_size, SMALL_CLUSTER_PERCENT,
                       overview.weighted_by.empty() ? "respondents" : "weight");
}



// The k of the highest figure among the rows (the lowest k among equals).
template <typename Figure>
std::optional<int> highest(const std::vector<SolutionOverviewRow>& rows, Figure figure) {
  // The first row with a figure is taken whatever its value, so negative figures still count and
  // the initial best never matters. Later rows win only by strictly more, which keeps the earliest
  // row among equals. Rows without a figure are skipped, and when no row has one the result is
  // nullopt.
  std::optional<int> chosen;
  double best = 0.0;
  for (const SolutionOverviewRow& row : rows) {
    const std::optional<double> value = figure(row);
    if (!value) continue;
    if (!chosen || *value > best) {
      chosen = row.clusters;
      best = *value;
    }
  }
  return chosen;
}

// Whether the validity record is of the batch whose record the overview shows: the same
// respondents, solutions and, where the run record keeps them, the kept solutions' objectives.
bool validity_matches(const ValidityRecord& validity, const SolutionOverview& overview) {
  // Rows and validity solutions are compared position by position, so their order must agree. The
  // tolerance is relative with a floor of 1: a within SS of 5000 allows 5, and one of 0.4 allows
  // 0.001. A row lacking a within SS skips that test.
  if (validity.respondents != overview.respondents || validity.solutions.size() != overview.rows.size()) return false;
  for (std::size_t s = 0; s < overview.rows.size(); ++s) {
    const SolutionOverviewRow& row = overview.rows[s];
    const ValiditySolutionFigures& solution = validity.solutions[s];
    if (solution.clusters != row.clusters) return false;
    if (row.within_ss && std::fabs(*row.within_ss - solution.within_ss) > 1e-3 * std::max(1.0, *row.within_ss)) {
      return false;
    }
  }
  return true;
}

void add_validity(const ValidityRecord& validity, SolutionOverview& overview) {
  // Overwrites the record's figures with the validity ones for every row whose k matches; a k the
  // overview has no row for adds nothing to the rows.
  overview.validated = true;
  overview.silhouette_sampled = validity.silhouette_sampled;
  overview.silhouette_respondents = validity.silhouette_respondents;
  for (const ValidityGapFigures& gap : validity.gap) {
    // The gap statistic is also computed for one cluster, which has no row, so it is kept apart
    // for the evidence table.
    if (gap.k == 1) {
      overview.gap_one = gap.gap;
      overview.gap_one_standard_error = gap.standard_error;
    }
    for (SolutionOverviewRow& row : overview.rows) {
      if (row.clusters != gap.k) continue;
      row.gap = gap.gap;
      row.gap_standard_error = gap.standard_error;
    }
  }
  for (const ValiditySolutionFigures& solution : validity.solutions) {
    for (SolutionOverviewRow& row : overview.rows) {
      if (row.clusters != solution.clusters) continue;
      row.within_ss = solution.within_ss;
      // An infinite Calinski-Harabasz is stored as infinity; highest ranks it above any finite
      // figure, and the tables print it as "inf".
      row.calinski_harabasz = solution.calinski_harabasz_infinite
                                  ? std::optional<double>(std::numeric_limits<double>::infinity())
                                  : solution.calinski_harabasz;
      row.silhouette = solution.silhouette;
      row.stability = solution.stability;
      for (const ValiditySegmentFigures& segment : solution.segments) {
        // Only segments with a stability label are listed, joined by commas; a missing Jaccard
        // figure prints as 0.00.
        if (segment.stability.empty()) continue;
        row.weak_segments += string_printf("%ssegment %d %s (%.2f)", row.weak_segments.empty() ? "" : ", ",
                                           segment.cluster, segment.stability.c_str(), segment.jaccard.value_or(0.0));
      }
    }
  }
  FavouredK& favoured = overview.favoured;
  // The gap favourite is the one the validity record holds, not recomputed here, and is set only
  // when the record has gap figures; the other favourites are the highest over the rows.
  if (!validity.gap.empty()) favoured.gap = validity.gap_k;
  favoured.silhouette = highest(overview.rows, [](const SolutionOverviewRow& row) { return row.silhouette; });
  favoured.calinski_harabasz = highest(overview.rows, [](const SolutionOverviewRow& row) { return row.calinski_harabasz; });
  favoured.stability = highest(overview.rows, [](const SolutionOverviewRow& row) { return row.stability; });
}

// Unfavoured figures end in a space mark, so evidence lines are trimmed at the end.
std::string without_trailing_spaces(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A figure of the evidence table, or "-" right-aligned, with its mark.
std::string evidence_figure(const std::optional<double>& value, int width, int decimals, bool favoured) {
  std::string text;
  if (!value) {
    text = std::string(static_cast<std::size_t>(width - 1), ' ') + "-";
  } else if (std::isinf(*value)) {
    text = string_printf("%*s", width, "inf");
  } else {
    text = string_printf("%*.*f", width, decimals, *value);
  }
  return text + (favoured ? "+" : " ");
}

}  // namespace

// Any failure to read the validity record counts as no record, so the overview shows as not yet
// validated.
std::optional<ValidityRecord> validity_record_if_any(int run_number) {
  try {
    return read_validity_record(run_number);
  } catch (const ValidityRecordError&) {
    return std::nullopt;
  }
}

SolutionOverview solution_overview(const RunRecord& record, const std::optional<ValidityRecord>& validity) {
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
    // The percent is rounded by as_printed to two places before the comparison below, so the mark
    // is decided on that value; for example, 7 of 300 respondents is 2.333 percent. A run with no
    // respondents gives 0.
    row.smallest_percent =
        record.respondents > 0 ? as_printed(100.0 * row.smallest / record.respondents, 2) : 0.0;
    row.outliers = section.outliers;
    // A row is marked when its smallest cluster is under the run's minimum size or under
    // SMALL_CLUSTER_PERCENT of the respondents.
    row.marked = row.smallest < record.run.min_cluster_size || row.smallest_percent < SMALL_CLUSTER_PERCENT;
    row.copies = section.copies;
    // section.chosen counts from 1. A chosen of 0 wraps to the largest size_t, so the range check
    // below refuses it too, and the row then has no within SS.
    const auto chosen = static_cast<std::size_t>(section.chosen - 1);
    if (chosen < section.replications.size()) {
      row.within_ss = section.replications[chosen].within_ss;
      row.kept_variance_explained = section.replications[chosen].variance_explained;
    }
    // The best replication is named only when all three figures are known and it explains more
    // than BEST_REPLICATION_POINTS more variance than the kept one.
    if (section.best_replication && section.best_variance_explained && row.kept_variance_explained &&
        *section.best_variance_explained - *row.kept_variance_explained > BEST_REPLICATION_POINTS) {
      row.best_replication = section.best_replication;
      row.best_variance_explained = section.best_variance_explained;
    }
    overview.rows.push_back(row);
  }
  // A row with copies counts as having no reproducibility, so it can never be the reproducibility
  // favourite.
  overview.favoured.reproducibility = highest(overview.rows, [](const SolutionOverviewRow& row) {
    return row.copies ? std::nullopt : row.reproducibility;
  });
  // A record of another run is ignored without a stale flag; one of this run that does not match
  // is flagged stale, and none of its figures is merged.
  if (validity && validity->run_number == record.run.run_number) {
    if (validity_matches(*validity, overview)) {
      add_validity(*validity, overview);
    } else {
      overview.validity_stale = true;
    }
  }
  return overview;
}

std::vector<std::string> best_replication_notes(const SolutionOverview& overview) {
  std::vector<std::string> notes;
  for (const SolutionOverviewRow& row : overview.rows) {
    if (!row.best_replication) continue;
    notes.push_back(string_printf("k = %d: replication %d explains %.1f %%, the kept one %.1f %%: raise the minimum "
                                  "cluster size or the replications",
                                  row.clusters, *row.best_replication, *row.best_variance_explained,
                                  *row.kept_variance_explained));
  }
  return notes;
}

std::string overview_reading(const SolutionOverview& overview) {
  // The cases are checked in this order: a stale record, no record, a gap favouring one cluster,
  // then agreement among the criteria.
  if (overview.validity_stale) {
    return string_printf("validity.%02d.json is of an earlier batch of the run: clusvalid --run %d makes it anew.",
                         overview.run_number, overview.run_number);
  }
  if (!overview.validated) {
    return string_printf("No silhouettes, gap statistic or stability yet: clusvalid --run %d makes them.",
                         overview.run_number);
  }
  const FavouredK& favoured = overview.favoured;
  if (favoured.gap && *favoured.gap == 1) {
    std::string text = "No clear segments: the gap statistic favours 1";
    bool under = false;
    // under holds only when some row has a silhouette and none reaches 0.25: silhouettes of 0.18
    // and 0.22 add the clause, while 0.18 and 0.31 do not.
    for (const SolutionOverviewRow& row : overview.rows) under = under || row.silhouette.has_value();
    for (const SolutionOverviewRow& row : overview.rows) {
      if (row.silhouette && *row.silhouette >= 0.25) under = false;
    }
    if (under) text += " and the silhouette stays under 0.25";
    return text;
  }
  // This order is the order in which the disagreement text names the criteria; a criterion with no
  // favourite is left out of both loops.
  const std::pair<const char*, std::optional<int>> choices[] = {
      {"the gap statistic", favoured.gap},
      {"reproducibility", favoured.reproducibility},
      {"the silhouette", favoured.silhouette},
      {"Calinski-Harabasz", favoured.calinski_harabasz},
      {"stability", favoured.stability},
  };
  std::optional<int> common;
  bool agree = true;
  for (const auto& [name, k] : choices) {
    if (!k) continue;
    // Agreement means every criterion that has a favourite names the same k as the first one that
    // does.
    if (common && *common != *k) agree = false;
    if (!common) common = k;
  }
  if (agree && common) return string_printf("The criteria agree on %d segments", *common);
  std::string text = "The criteria disagree: ";
  bool first = true;
  for (const auto& [name, k] : choices) {
    if (!k) continue;
    // For example, gap 3 and silhouette 2 read "The criteria disagree: the gap statistic favours
    // 3, the silhouette 2".
    text += (first ? std::string(name) + " favours " : std::string(", ") + name + " ") + std::to_string(*k);
    first = false;
  }
  return text;
}

std::vector<std::string> overview_evidence_lines(const SolutionOverview& overview) {
  std::vector<std::string> lines;
  // The validity table and its notes come only with matched validity figures; the best replication
  // notes and the reading line always follow.
  if (overview.validated) {
    lines.push_back("  k    Within SS Calinski-Harabasz Silhouette        Gap +-     SE  Stability");
    const FavouredK& favoured = overview.favoured;
    if (overview.gap_one) {
      // One cluster has only a gap figure, so its other columns are dashes; a missing standard
      // error prints as 0.
      lines.push_back(string_printf("  1 %12s %17s  %10s  %8.4f +- %6.4f%c %9s", "-", "-", "-", *overview.gap_one,
                                    overview.gap_one_standard_error.value_or(0.0),
                                    favoured.gap == 1 ? '+' : ' ', "-"));
    }
    for (const SolutionOverviewRow& row : overview.rows) {
      // 17 spaces and a dash fill the same 18 characters as a gap with its standard error.
      const std::string gap = row.gap ? string_printf("%8.4f +- %6.4f", *row.gap, row.gap_standard_error.value_or(0.0))
                                      : std::string(17, ' ') + "-";
      lines.push_back(without_trailing_spaces(string_printf("%3d %12s %s%s  %s%c %s", row.clusters,
                                    row.within_ss ? string_printf("%12.2f", *row.within_ss).c_str() : "           -",
                                    evidence_figure(row.calinski_harabasz, 17, 2, favoured.calinski_harabasz == row.clusters).c_str(),
                                    evidence_figure(row.silhouette, 10, 3, favoured.silhouette == row.clusters).c_str(),
                                    gap.c_str(), favoured.gap == row.clusters ? '+' : ' ',
                                    evidence_figure(row.stability, 9, 3, favoured.stability == row.clusters).c_str())));
    }
    lines.push_back("+ the k each criterion favours (the gap statistic by the one-standard-error rule).");
    if (favoured.reproducibility) {
      lines.push_back(string_printf("Reproducibility favours %d (the table above).", *favoured.reproducibility));
    }
    for (const SolutionOverviewRow& row : overview.rows) {
      if (!row.weak_segments.empty()) lines.push_back(string_printf("k = %d: %s", row.clusters, row.weak_segments.c_str()));
    }
    if (overview.silhouette_sampled) {
      lines.push_back(string_printf("Silhouettes on a sample of %d respondents (fixed seed), not all.",
                                    overview.silhouette_respondents));
    }
  }
  for (const std::string& note : best_replication_notes(overview)) lines.push_back(note);
  lines.push_back(overview_reading(overview));
  return lines;
}

std::vector<std::string> overview_elbow_lines(const SolutionOverview& overview) {
  constexpr int ELBOW_WIDTH = 50;
  double largest = 0.0;
  // Bars are scaled to the largest within SS: with a largest of 1000, a row of 400 gets 20 of 50
  // cells. When no row has a positive within SS there is no chart, and rows without one are left
  // out.
  for (const SolutionOverviewRow& row : overview.rows) largest = std::max(largest, row.within_ss.value_or(0.0));
  if (largest <= 0.0) return {};
  std::vector<std::string> lines = {"  k   Within sum of squares (-): look for the elbow"};
  for (const SolutionOverviewRow& row : overview.rows) {
    if (!row.within_ss) continue;
    const auto cells = static_cast<std::size_t>(*row.within_ss / largest * ELBOW_WIDTH + 0.5);
    lines.push_back(string_printf("%3d   %s%s %12.2f", row.clusters, std::string(cells, '-').c_str(),
                                  std::string(ELBOW_WIDTH - cells, ' ').c_str(), *row.within_ss));
  }
  return lines;
}

std::vector<std::string> overview_table_lines(const SolutionOverview& overview) {
  // When weighted, the percent column holds the smallest weighted share, or 0 where a row has
  // none; otherwise it holds the unweighted percent of respondents.
  const bool weighted = !overview.weighted_by.empty();
  std::vector<std::string> lines = {weighted
                                        ? "  k Reproducibility Agreement Overall F Explained Smallest  wtd. % Outliers"
                                        : "  k Reproducibility Agreement Overall F Explained Smallest       % Outliers"};
  bool any_marked = false;
  for (const SolutionOverviewRow& row : overview.rows) {
    const std::optional<double> reproducibility = row.copies ? std::nullopt : row.reproducibility;
    const double percent = weighted ? row.smallest_weighted_percent.value_or(0.0) : row.smallest_percent;
    lines.push_back(string_printf("%3d%c%15s %9s %s %9.2f %8d %7.2f %8d", row.clusters,
                                  row.marked ? '*' : ' ', optional_figure(reproducibility, 15).c_str(),
                                  optional_figure(row.mean_agreement, 9).c_str(), figure_field(row.overall_f, 9, 2).c_str(),
                                  row.variance_explained, row.smallest, percent, row.outliers));
    any_marked = any_marked || row.marked;
  }
  if (any_marked) lines.push_back(mark_note(overview));
  if (weighted) {
    // %.24s cuts the weight column's name to 24 characters.
    lines.push_back(string_printf("Weighted by %.24s (effective sample size %.1f): shares of the weight.",
                                  overview.weighted_by.c_str(), overview.effective_sample_size));
  }
  return lines;
}

SolutionOverview weighted_solution_overview(const RunRecord& record, bool unweighted,
                                            const std::optional<ValidityRecord>& validity) {
  SolutionOverview overview = solution_overview(record, validity);
  if (unweighted) return overview;
  const int run = overview.run_number;
  std::optional<PrepRecord> prep;
  RunWeights weights;
  try {
    prep = read_prep_record(run);
    // No prep record, or one without weights, leaves the overview unweighted; read errors become
    // AnalysisError.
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
  // The respondent file must hold the weights file's first respondent numbers in the same order.
  // Weights beyond its respondents are then dropped, so weight r belongs to respondent r.
  if (solutions.respondents.size() > weights.weights.size() ||
      !std::equal(solutions.respondents.begin(), solutions.respondents.end(), weights.respondent_numbers.begin())) {
    throw AnalysisError(respid_file_name(run) + " and " + weights_file_name(run) + " are not of the same respondents.");
  }
  weights.weights.resize(solutions.respondents.size());
  add_weighted_shares(overview, solutions, prep->weights->column, weights.weights);
  return overview;
}

// Rows and solutions pair by position, so their counts must match. weights must not be longer than
// any solution, since weight r is read with respondent r's cluster. Sizes count respondents, while
// shares sum weights.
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
      // Outliers (0) and numbers above k join neither sizes nor shares, while the total holds
      // every weight, so shares then sum to less than 100: weights 1, 1, 2 in clusters 1, 0, 2
      // give a total of 4 and shares of 25 and 50.
      if (cluster < 1 || static_cast<std::size_t>(cluster) > k) continue;
      cluster_weight[static_cast<std::size_t>(cluster - 1)] += weights[r];
      ++row.sizes[static_cast<std::size_t>(cluster - 1)];
    }
    row.weighted_percent.clear();
    for (const double weight : cluster_weight) row.weighted_percent.push_back(total > 0.0 ? 100.0 * weight / total : 0.0);
    const auto smallest = std::min_element(row.weighted_percent.begin(), row.weighted_percent.end());
    row.smallest_weighted_percent = smallest == row.weighted_percent.end() ? 0.0 : as_printed(*smallest, 2);
    // The mark is redone with the weighted smallest share in place of the respondent percent; the
    // smallest size still comes from the run record.
    row.marked = row.smallest < overview.min_cluster_size || *row.smallest_weighted_percent < SMALL_CLUSTER_PERCENT;
  }
}

std::vector<std::string> weighted_share_lines(const SolutionOverview& overview) {
  // Empty for an unweighted overview; otherwise there are two lines per row, respondent counts
  // then shares, seven characters per cluster.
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
    // A row without reproducibility gets an empty bar and "-".
    lines.push_back(string_printf("%3d%c  %s %7s  %s %7.2f", row.clusters, row.marked ? '*' : ' ',
                                  bar(row.reproducibility.value_or(0.0), '#').c_str(),
                                  optional_figure(row.reproducibility, 7).c_str(), bar(row.variance_explained, '=').c_str(),
                                  row.variance_explained));
  }
  return lines;
}

std::string overview_csv(const SolutionOverview& overview) {
  // A weighted overview adds the smallest weighted share, every cluster's share and the weight column.
  const bool weighted = !overview.weighted_by.empty();
  std::string text =
      "clusters,reproducibility,mean_agreement,overall_f,variance_explained,smallest_cluster,smallest_percent,"
      "outliers,marked,within_ss,calinski_harabasz,silhouette,gap,gap_se,stability,best_replication,"
      "best_variance_explained";
  // Every line, header included, ends in CR LF.
  text += weighted ? ",smallest_weighted_percent,weighted_percents,weighted_by\r\n" : "\r\n";
  std::string weighted_by = overview.weighted_by;
  // The weight column's name is quoted when it holds a comma, quote or line break, and each quote
  // inside is doubled: a,b becomes "a,b".
  if (weighted_by.find_first_of(",\"\r\n") != std::string::npos) {
    std::string quoted = "\"";
    for (const char c : weighted_by) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    weighted_by = quoted + "\"";
  }
  const auto figure = [](const std::optional<double>& value) {
    return value ? string_printf("%.2f", *value) : std::string();
  };
  for (const SolutionOverviewRow& row : overview.rows) {
    // An infinite overall F is "inf", an undefined one an empty cell.
    const std::string overall_f = std::isnan(row.overall_f) ? std::string() : figure_field(row.overall_f, 0, 2);
    // An infinite figure is written "inf", and a missing one is an empty cell.
    const auto decimals = [](const std::optional<double>& value, int places) {
      if (!value) return std::string();
      return std::isinf(*value) ? std::string("inf") : string_printf("%.*f", places, *value);
    };
    text += string_printf("%d,%s,%s,%s,%.2f,%d,%.2f,%d,%d,%s,%s,%s,%s,%s,%s,%s,%s", row.clusters,
                          figure(row.copies ? std::nullopt : row.reproducibility).c_str(),
                          figure(row.mean_agreement).c_str(), overall_f.c_str(), row.variance_explained, row.smallest,
                          row.smallest_percent, row.outliers, row.marked ? 1 : 0, decimals(row.within_ss, 2).c_str(),
                          decimals(row.calinski_harabasz, 2).c_str(), decimals(row.silhouette, 4).c_str(),
                          decimals(row.gap, 4).c_str(), decimals(row.gap_standard_error, 4).c_str(),
                          decimals(row.stability, 4).c_str(),
                          row.best_replication ? std::to_string(*row.best_replication).c_str() : "",
                          decimals(row.best_variance_explained, 2).c_str());
    if (weighted) {
      std::string shares;
      // Shares are joined by spaces so the whole list stays in one CSV cell.
      for (const double share : row.weighted_percent) shares += (shares.empty() ? "" : " ") + string_printf("%.2f", share);
      text += string_printf(",%s,%s,%s", figure(row.smallest_weighted_percent).c_str(), shares.c_str(), weighted_by.c_str());
    }
    text += "\r\n";
  }
  return text;
}

void append_overview(const SolutionOverview& overview, std::time_t when) {
  // Appends the blocks in this order: table, chart, weighted shares when weighted, evidence, and
  // the elbow chart when there is one. Each block is one write_lines_together call, with a blank
  // line after the table and before every later block.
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
  std::vector<std::string> evidence = {std::string()};
  for (const std::string& line : overview_evidence_lines(overview)) evidence.push_back(line);
  write_lines_together(report, pager, evidence, lines_per_page);
  std::vector<std::string> elbow = overview_elbow_lines(overview);
  if (!elbow.empty()) {
    elbow.insert(elbow.begin(), std::string());
    write_lines_together(report, pager, elbow, lines_per_page);
  }
  report.close();
}

}  // namespace korvan
