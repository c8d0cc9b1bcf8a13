/*
 * Computes the profile tests with Boost's F and chi-square distributions. chi_square_test builds
 * expected counts from the table's row and column totals, sums Pearson's statistic and the
 * adjusted residuals, and hands the statistic to chi_square_p_value for the upper tail.
 */
#include "results/profile_tests.h"

#include <cmath>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>

namespace korvan {

double f_p_value(double f_ratio, double df1, double df2) {
  // The negated comparisons also turn away NaN; the complement gives the upper tail.
  if (!(df1 > 0.0) || !(df2 > 0.0) || !(f_ratio > 0.0) || !std::isfinite(f_ratio)) return 1.0;
  return boost::math::cdf(boost::math::complement(boost::math::fisher_f(df1, df2), f_ratio));
}

double chi_square_p_value(double statistic, int degrees_of_freedom) {
  if (degrees_of_freedom <= 0 || !(statistic > 0.0) || !std::isfinite(statistic)) return 1.0;
  return boost::math::cdf(boost::math::complement(boost::math::chi_squared(degrees_of_freedom), statistic));
}

ChiSquareTest chi_square_test(const std::vector<std::vector<int>>& counts) {
  ChiSquareTest test;
  const std::size_t categories = counts.size();
  // The width of the first category's row stands for every row.
  const std::size_t clusters = categories > 0 ? counts[0].size() : 0;
  std::vector<double> row_totals(categories, 0.0);
  std::vector<double> column_totals(clusters, 0.0);
  double total = 0.0;
  for (std::size_t i = 0; i < categories; ++i) {
    for (std::size_t j = 0; j < clusters; ++j) {
      row_totals[i] += counts[i][j];
      column_totals[j] += counts[i][j];
      total += counts[i][j];
    }
  }
  test.residuals.assign(categories, std::vector<double>(clusters, 0.0));
  int rows_used = 0;
  int columns_used = 0;
  for (const double r : row_totals) rows_used += r > 0.0 ? 1 : 0;
  for (const double c : column_totals) columns_used += c > 0.0 ? 1 : 0;
  // With fewer than two non-empty categories or clusters there is no test: the statistic is 0, the
  // p-value 1 and every residual 0.
  if (rows_used < 2 || columns_used < 2) return test;
  for (std::size_t i = 0; i < categories; ++i) {
    if (row_totals[i] == 0.0) continue;
    for (std::size_t j = 0; j < clusters; ++j) {
      if (column_totals[j] == 0.0) continue;
      // For counts [[10, 0], [0, 10]] every expected count is 5 and the statistic is 4 × 25 / 5 =
      // 20. The spread is 5 × 0.5 × 0.5 = 1.25, so the residual of each 10 is 5 / 1.118 ≈ 4.47,
      // with 1 degree of freedom.
      const double expected = row_totals[i] * column_totals[j] / total;
      const double difference = counts[i][j] - expected;
      test.statistic += difference * difference / expected;
      const double spread = expected * (1.0 - row_totals[i] / total) * (1.0 - column_totals[j] / total);
      test.residuals[i][j] = difference / std::sqrt(spread);
    }
  }
  test.degrees_of_freedom = (rows_used - 1) * (columns_used - 1);
  test.p_value = chi_square_p_value(test.statistic, test.degrees_of_freedom);
  return test;
}

}  // namespace korvan
