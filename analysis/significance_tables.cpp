/*
 * Turns a cluster profile's test results into text lines of fixed width: a table of the numeric
 * variables' F tests, one sentence per test, and a category-by-cluster table for each categorical
 * variable. Every statistic is read from the profile as already computed. Only row, column and
 * grand totals and the percentages are worked out here, along with the expected counts that decide
 * the residual marks. A weighted profile switches each function to its weighted form: Wald F in
 * the numeric lines, Rao-Scott in the sentences, and weighted_categorical_table_lines for the
 * tables.
 */
#include "analysis/significance_tables.h"

#include <cmath>

#include "output/text_format.h"
#include "statistics/f_ratio.h"

namespace korvan {

namespace {

// The variable number in the two columns the engine's tables give it.
std::string two_digit_number(int number) { return number < 100 ? string_printf("%2d", number) : "00"; }

}  // namespace

std::string compact_weight(double weight, int width) {
  std::string text = string_printf("%*.1f", width, weight);
  if (static_cast<int>(text.size()) > width) text = string_printf("%*.0f", width, weight);
  // The exponent form keeps width minus five significant digits, so width 8 keeps three; at width
  // 6 or less it keeps one.
  if (static_cast<int>(text.size()) > width) text = string_printf("%*.*g", width, width > 6 ? width - 5 : 1, weight);
  return text;
}

std::vector<std::string> numeric_test_lines(const ClusterProfile& profile) {
  const bool weighted = profile.weighting.has_value();
  // The first two lines are the title, which names the weight column cut to 28 characters when
  // weighted, and the column header, whose 33 blank characters sit above the two-digit number and
  // the 30-character label.
  std::vector<std::string> lines = {
      weighted ? string_printf("Significance of the Numeric Variables, weighted by %.28s (Wald F)",
                               profile.weighting->column.c_str())
               : std::string("Significance of the Numeric Variables"),
      string_printf("%33s %5s %7s %7s %4s %4s %8s", "", "n", "Missing", "F", "df1", "df2", "p-value")};
  for (int v = 0; v < profile.variable_count(); ++v) {
    const NumericTest& test = profile.numeric_tests[static_cast<std::size_t>(v)];
    // One line per variable, in profile order, assuming numeric_tests and labels each hold at
    // least variable_count() entries.
    lines.push_back(string_printf("%s %30.30s %5d %7d %s %4d %4d %8s", two_digit_number(v + 1).c_str(),
                                  profile.labels[static_cast<std::size_t>(v)].c_str(), test.with_value, test.missing,
                                  figure_field(test.f_ratio, 7, 2).c_str(), test.df1, test.df2,
                                  p_value_text(test.p_value).c_str()));
    // Where missing values leave a cluster fewer respondents than its size, the n behind its mean.
    bool fewer = false;
    std::string counts;
    for (std::size_t c = 0; c < test.cluster_with_value.size(); ++c) {
      // Compares each cluster's count with a value against that cluster's size in profile.stats,
      // index by index; a single mismatch is enough to print the whole row.
      fewer = fewer || test.cluster_with_value[c] != profile.stats.sizes[c];
      counts += string_printf(" %5d", test.cluster_with_value[c]);
    }
    if (fewer) lines.push_back(string_printf("%15s n in the clusters:%s", "", counts.c_str()));
    // The weighted n row is printed for every variable of a weighted profile, whether or not any
    // value is missing.
    if (weighted) {
      std::string weights;
      for (const double weight : test.cluster_weight) weights += " " + compact_weight(weight, 5);
      lines.push_back(string_printf("%6s weighted n in the clusters:%s", "", weights.c_str()));
    }
  }
  return lines;
}

std::vector<std::string> test_summary_lines(const ClusterProfile& profile) {
  std::vector<std::string> lines;
  for (std::size_t v = 0; v < profile.numeric_tests.size(); ++v) {
    const NumericTest& test = profile.numeric_tests[v];
    // Uses the short names, not the labels. A weighted profile calls the statistic Wald F and adds
    // "(weighted)" before the full stop.
    lines.push_back(string_printf("%s: %s %s on %d and %d df, p %s%s.", profile.names[v].c_str(),
                                  profile.weighting ? "Wald F" : "F", figure_field(test.f_ratio, 0, 2).c_str(), test.df1,
                                  test.df2, p_value_text(test.p_value).c_str(), profile.weighting ? " (weighted)" : ""));
  }
  for (const CategoricalProfile& categorical : profile.categorical) {
    const ChiSquareTest& test = categorical.test;
    // A weighted profile reports Rao-Scott in place of chi-square, and a NaN F stands for the
    // one-category or one-cluster case. The continue skips both the chi-square sentence and the
    // small-expected-count sentence.
    if (profile.weighting) {
      const RaoScottTest& rao_scott = categorical.rao_scott;
      lines.push_back(std::isnan(rao_scott.f)
                          ? categorical.name + ": one category or one cluster only, no Rao-Scott F."
                          : string_printf("%s: Rao-Scott F %.2f on %.2f and %.1f df, p %s (weighted).",
                                          categorical.name.c_str(), rao_scott.f, rao_scott.df1, rao_scott.df2,
                                          p_value_text(rao_scott.p_value).c_str()));
      continue;
    }
    // With zero degrees of freedom there is no test, so a sentence says why in place of a
    // statistic.
    lines.push_back(test.degrees_of_freedom > 0
                        ? string_printf("%s: chi-square %.2f on %d df, p %s.", categorical.name.c_str(), test.statistic,
                                        test.degrees_of_freedom, p_value_text(test.p_value).c_str())
                        : categorical.name + ": one category or one cluster only, no chi-square.");
    const std::string small = small_expected_sentence(test.small_expected_cells, test.cells, test.minimum_expected);
    if (!small.empty()) lines.push_back(small);
  }
  // The overall F sentence is left out for a weighted profile and for a profile without numeric
  // variables.
  if (profile.variable_count() > 0 && !profile.weighting) {
    lines.push_back("Overall F " + figure_field(profile.stats.overall_f, 0, 2) + ".");
  }
  return lines;
}

std::vector<std::string> categorical_table_lines(const CategoricalProfile& categorical, int clusters,
                                                const ProfileWeighting* weighting) {
  // The weighted table replaces this one entirely, so a weighted profile's table shows no
  // residuals, small-expected sentence or legend.
  if (weighting != nullptr) return weighted_categorical_table_lines(categorical, clusters, *weighting);
  const auto k = static_cast<std::size_t>(clusters);
  std::vector<int> column_totals(k, 0);
  std::vector<int> row_totals(categorical.categories.size(), 0);
  int total = 0;
  // Column, row and grand totals of the unweighted counts, which feed the percentages below;
  // counts is indexed by category first and cluster second.
  for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
    for (std::size_t c = 0; c < k; ++c) {
      column_totals[c] += categorical.counts[i][c];
      row_totals[i] += categorical.counts[i][c];
      total += categorical.counts[i][c];
    }
  }
  const std::vector<std::vector<double>> expected = expected_counts(categorical.counts);
  std::vector<std::string> lines = {categorical.label + ": categories by cluster (count, percent of the cluster, "
                                                        "residual)"};
  // The short title replaces the full one when the label makes it longer than 79 characters.
  if (lines.back().size() > 79) lines.back() = categorical.label + ": categories by cluster";
  std::string header = "Cluster      ";
  // Each cluster takes six characters after the 13-character lead, which matches the 13-character
  // "%-10.10s n " lead of the rows below.
  for (std::size_t c = 1; c <= k; ++c) header += string_printf("%6zu", c);
  lines.push_back(header + " Total");
  for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
    std::string counts = string_printf("%-10.10s n ", categorical.categories[i].c_str());
    std::string percents = std::string(10, ' ') + " % ";
    std::string residuals = std::string(10, ' ') + " r ";
    for (std::size_t c = 0; c < k; ++c) {
      counts += string_printf("%6d", categorical.counts[i][c]);
      // Percentages are of the cluster's column total, so each cluster's column sums to about 100;
      // an empty cluster shows "-".
      percents += column_totals[c] > 0 ? string_printf("%6.1f", 100.0 * categorical.counts[i][c] / column_totals[c])
                                       : std::string("     -");
      const double residual = categorical.test.residuals[i][c];
      // A residual is left blank where the cluster is empty or no test was made; residual_marked,
      // given the cell's expected count, decides the star.
      residuals += column_totals[c] > 0 && categorical.test.degrees_of_freedom > 0
                       ? string_printf("%+5.1f%c", residual, residual_marked(residual, expected[i][c]) ? '*' : ' ')
                       : std::string("      ");
    }
    counts += string_printf("%6d", row_totals[i]);
    // The total column's percentage is the category's share of all counted respondents, or "-"
    // when there are none.
    percents += total > 0 ? string_printf("%6.1f", 100.0 * row_totals[i] / total) : std::string("     -");
    lines.push_back(counts);
    lines.push_back(percents);
    lines.push_back(residuals);
  }
  std::string test_line = string_printf("Missing %d.", categorical.missing);
  if (categorical.test.degrees_of_freedom > 0) {
    test_line += string_printf("  Chi-square %.2f, %d df, p %s.", categorical.test.statistic,
                               categorical.test.degrees_of_freedom, p_value_text(categorical.test.p_value).c_str());
  } else {
    test_line += "  No chi-square: one category or one cluster only.";
  }
  lines.push_back(test_line);
  const ChiSquareTest& test = categorical.test;
  if (const std::string small = small_expected_sentence(test.small_expected_cells, test.cells, test.minimum_expected);
      !small.empty()) {
    // Two lines of the table's width, broken after the semicolon.
    const std::size_t semicolon = small.find("; ");
    lines.push_back(small.substr(0, semicolon + 1));
    lines.push_back(small.substr(semicolon + 2));
  }
  // The legend is added even when no residual is marked or no test was made.
  lines.push_back("* adjusted residual beyond 1.96 either way: over (+) or under (-) represented.");
  return lines;
}

}  // namespace korvan

namespace korvan {

// The weighted table: per category its weighted count, the weighted percentage of the cluster and
// the respondents behind them; the clusters' weighted and unweighted n; the Rao-Scott test.
std::vector<std::string> weighted_categorical_table_lines(const CategoricalProfile& categorical, int clusters,
                                                         const ProfileWeighting& weighting) {
  // Sums the weighted and the unweighted counts per cluster and overall; the row sums are kept
  // separately in the loop below.
  const auto k = static_cast<std::size_t>(clusters);
  std::vector<double> column_weights(k, 0.0);
  std::vector<int> column_counts(k, 0);
  double total_weight = 0.0;
  int total_count = 0;
  for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
    for (std::size_t c = 0; c < k; ++c) {
      column_weights[c] += categorical.weighted_counts[i][c];
      column_counts[c] += categorical.counts[i][c];
      total_weight += categorical.weighted_counts[i][c];
      total_count += categorical.counts[i][c];
    }
  }
  std::vector<std::string> lines = {
      string_printf("%.30s: categories by cluster, weighted by %.24s", categorical.label.c_str(), weighting.column.c_str()),
      "(weighted count, percent of the cluster weighted, unweighted n)"};
  std::string header = "Cluster      ";
  for (std::size_t c = 1; c <= k; ++c) header += string_printf("%6zu", c);
  // "  Total" is seven characters because each total below is a leading space plus six characters,
  // one wider than the per-cluster cells.
  lines.push_back(header + "  Total");
  for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
    std::string weights = string_printf("%-10.10s w ", categorical.categories[i].c_str());
    std::string percents = std::string(10, ' ') + " % ";
    std::string counts = std::string(10, ' ') + " n ";
    double row_weight = 0.0;
    int row_count = 0;
    for (std::size_t c = 0; c < k; ++c) {
      const double weight = categorical.weighted_counts[i][c];
      // A space plus a five-character weight keeps each weighted cell six wide, the same as the
      // "%6d" count cells and the header numbers.
      weights += " " + compact_weight(weight, 5);
      percents += column_weights[c] > 0.0 ? string_printf("%6.1f", 100.0 * weight / column_weights[c])
                                          : std::string("     -");
      counts += string_printf("%6d", categorical.counts[i][c]);
      row_weight += weight;
      row_count += categorical.counts[i][c];
    }
    weights += " " + compact_weight(row_weight, 6);
    // The total column's weighted percentage is the category's share of all the weight.
    percents += total_weight > 0.0 ? string_printf(" %6.1f", 100.0 * row_weight / total_weight) : std::string("      -");
    counts += string_printf(" %6d", row_count);
    lines.push_back(weights);
    lines.push_back(percents);
    lines.push_back(counts);
  }
  // Both summary rows use the same 13-character lead as the category rows.
  std::string weight_totals = "Weighted n   ";
  std::string count_totals = "Unweighted n ";
  for (std::size_t c = 0; c < k; ++c) {
    weight_totals += " " + compact_weight(column_weights[c], 5);
    count_totals += string_printf("%6d", column_counts[c]);
  }
  lines.push_back(weight_totals + " " + compact_weight(total_weight, 6));
  lines.push_back(count_totals + string_printf(" %6d", total_count));
  const RaoScottTest& test = categorical.rao_scott;
  std::string test_line = string_printf("Missing %d.", categorical.missing);
  // A NaN F marks the untestable case, as in test_summary_lines.
  if (!std::isnan(test.f)) {
    test_line += string_printf("  Rao-Scott F %.2f, %.2f and %.1f df, p %s.", test.f, test.df1, test.df2,
                               p_value_text(test.p_value).c_str());
  } else {
    test_line += "  No Rao-Scott F: one category or one cluster only.";
  }
  lines.push_back(test_line);
  return lines;
}

}  // namespace korvan
