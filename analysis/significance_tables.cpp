#include "analysis/significance_tables.h"

#include <cmath>

#include "output/text_format.h"

namespace korvan {

namespace {

// The variable number in the two columns the engine's tables give it.
std::string two_digit_number(int number) { return number < 100 ? string_printf("%2d", number) : "00"; }

}  // namespace

std::string p_value_text(double p) { return p < 0.00005 ? "<.0001" : string_printf("%.4f", p); }

std::vector<std::string> numeric_test_lines(const ClusterProfile& profile) {
  std::vector<std::string> lines = {
      "Significance of the Numeric Variables",
      string_printf("%33s %5s %7s %7s %4s %4s %8s", "", "n", "Missing", "F", "df1", "df2", "p-value")};
  for (int v = 0; v < profile.variable_count(); ++v) {
    const NumericTest& test = profile.numeric_tests[static_cast<std::size_t>(v)];
    lines.push_back(string_printf("%s %30.30s %5d %7d %7.2f %4d %4d %s", two_digit_number(v + 1).c_str(),
                                  profile.labels[static_cast<std::size_t>(v)].c_str(), test.with_value, test.missing,
                                  test.f_ratio, test.df1, test.df2, string_printf("%8s", p_value_text(test.p_value).c_str()).c_str()));
  }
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
                       ? string_printf("%+5.1f%c", residual, std::fabs(residual) >= RESIDUAL_MARK ? '*' : ' ')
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
  lines.push_back("* adjusted residual beyond 1.96 either way: over (+) or under (-) represented.");
  return lines;
}

}  // namespace korvan
