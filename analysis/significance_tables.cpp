#include "analysis/significance_tables.h"

#include <cmath>

#include "output/text_format.h"
#include "statistics/f_ratio.h"

namespace korvan {

namespace {

// The variable number in the two columns the engine's tables give it.
std::string two_digit_number(int number) { return number < 100 ? string_printf("%2d", number) : "00"; }

}  // namespace

std::vector<std::string> numeric_test_lines(const ClusterProfile& profile) {
  std::vector<std::string> lines = {
      "Significance of the Numeric Variables",
      string_printf("%33s %5s %7s %7s %4s %4s %8s", "", "n", "Missing", "F", "df1", "df2", "p-value")};
  for (int v = 0; v < profile.variable_count(); ++v) {
    const NumericTest& test = profile.numeric_tests[static_cast<std::size_t>(v)];
    lines.push_back(string_printf("%s %30.30s %5d %7d %s %4d %4d %8s", two_digit_number(v + 1).c_str(),
                                  profile.labels[static_cast<std::size_t>(v)].c_str(), test.with_value, test.missing,
                                  figure_field(test.f_ratio, 7, 2).c_str(), test.df1, test.df2,
                                  p_value_text(test.p_value).c_str()));
    // Where missing values leave a cluster fewer respondents than its size, the n behind its mean.
    bool fewer = false;
    std::string counts;
    for (std::size_t c = 0; c < test.cluster_with_value.size(); ++c) {
      fewer = fewer || test.cluster_with_value[c] != profile.stats.sizes[c];
      counts += string_printf(" %5d", test.cluster_with_value[c]);
    }
    if (fewer) lines.push_back(string_printf("%15s n in the clusters:%s", "", counts.c_str()));
  }
  return lines;
}

std::vector<std::string> test_summary_lines(const ClusterProfile& profile) {
  std::vector<std::string> lines;
  for (std::size_t v = 0; v < profile.numeric_tests.size(); ++v) {
    const NumericTest& test = profile.numeric_tests[v];
    lines.push_back(string_printf("%s: F %s on %d and %d df, p %s.", profile.names[v].c_str(),
                                  figure_field(test.f_ratio, 0, 2).c_str(), test.df1, test.df2,
                                  p_value_text(test.p_value).c_str()));
  }
  for (const CategoricalProfile& categorical : profile.categorical) {
    const ChiSquareTest& test = categorical.test;
    lines.push_back(test.degrees_of_freedom > 0
                        ? string_printf("%s: chi-square %.2f on %d df, p %s.", categorical.name.c_str(), test.statistic,
                                        test.degrees_of_freedom, p_value_text(test.p_value).c_str())
                        : categorical.name + ": one category or one cluster only, no chi-square.");
    const std::string small = small_expected_sentence(test.small_expected_cells, test.cells, test.minimum_expected);
    if (!small.empty()) lines.push_back(small);
  }
  if (profile.variable_count() > 0) lines.push_back("Overall F " + figure_field(profile.stats.overall_f, 0, 2) + ".");
  return lines;
}

std::vector<std::string> categorical_table_lines(const CategoricalProfile& categorical, int clusters) {
  const auto k = static_cast<std::size_t>(clusters);
  std::vector<int> column_totals(k, 0);
  std::vector<int> row_totals(categorical.categories.size(), 0);
  int total = 0;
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
  if (lines.back().size() > 79) lines.back() = categorical.label + ": categories by cluster";
  std::string header = "Cluster      ";
  for (std::size_t c = 1; c <= k; ++c) header += string_printf("%6zu", c);
  lines.push_back(header + " Total");
  for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
    std::string counts = string_printf("%-10.10s n ", categorical.categories[i].c_str());
    std::string percents = std::string(10, ' ') + " % ";
    std::string residuals = std::string(10, ' ') + " r ";
    for (std::size_t c = 0; c < k; ++c) {
      counts += string_printf("%6d", categorical.counts[i][c]);
      percents += column_totals[c] > 0 ? string_printf("%6.1f", 100.0 * categorical.counts[i][c] / column_totals[c])
                                       : std::string("     -");
      const double residual = categorical.test.residuals[i][c];
      residuals += column_totals[c] > 0 && categorical.test.degrees_of_freedom > 0
                       ? string_printf("%+5.1f%c", residual, residual_marked(residual, expected[i][c]) ? '*' : ' ')
                       : std::string("      ");
    }
    counts += string_printf("%6d", row_totals[i]);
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
  lines.push_back("* adjusted residual beyond 1.96 either way: over (+) or under (-) represented.");
  return lines;
}

}  // namespace korvan
