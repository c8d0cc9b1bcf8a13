/*
 * Turns test statistics into upper-tail p-values through Boost's F and chi-square distributions,
 * and builds Pearson's chi-square test of a category by cluster count table. totals_of supplies
 * the margins that expected_counts and chi_square_test both use. chi_square_test drops empty rows
 * and columns, sums the statistic over the remaining cells and fills adjusted residuals. The
 * remaining helpers format p-values, residual marks and the small-expected-count sentence.
 */
#include "statistics/profile_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>

#include "output/text_format.h"

namespace korvan {

double f_p_value(double f_ratio, double df1, double df2) {
  // The negated comparisons also catch a NaN degree of freedom; a ratio of 0 or less gets
  // probability 1 before Boost is asked.
  if (std::isnan(f_ratio) || !(df1 > 0.0) || !(df2 > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(f_ratio)) return 0.0;
  if (!(f_ratio > 0.0)) return 1.0;
  return boost::math::cdf(boost::math::complement(boost::math::fisher_f(df1, df2), f_ratio));
}

double chi_square_p_value(double statistic, int degrees_of_freedom) {
  // A statistic that is 0, negative, NaN or infinite gives 1 here, as does a df of 0 or less.
  if (degrees_of_freedom <= 0 || !(statistic > 0.0) || !std::isfinite(statistic)) return 1.0;
  return boost::math::cdf(boost::math::complement(boost::math::chi_squared(degrees_of_freedom), statistic));
}

namespace {

// The margins of a category x cluster table.
struct TableTotals {
  std::vector<double> rows;
  std::vector<double> columns;
  double total = 0.0;
};

TableTotals totals_of(const std::vector<std::vector<int>>& counts) {
  TableTotals totals;
  totals.rows.assign(counts.size(), 0.0);
  // The column count comes from the first row, and every row is read to that width.
  totals.columns.assign(counts.empty() ? 0 : counts[0].size(), 0.0);
  for (std::size_t i = 0; i < totals.rows.size(); ++i) {
    for (std::size_t j = 0; j < totals.columns.size(); ++j) {
      totals.rows[i] += counts[i][j];
      totals.columns[j] += counts[i][j];
      totals.total += counts[i][j];
    }
  }
  return totals;
}

}  // namespace

std::vector<std::vector<double>> expected_counts(const std::vector<std::vector<int>>& counts) {
  const TableTotals totals = totals_of(counts);
  std::vector<std::vector<double>> expected(totals.rows.size(), std::vector<double>(totals.columns.size(), 0.0));
  for (std::size_t i = 0; i < totals.rows.size(); ++i) {
    for (std::size_t j = 0; j < totals.columns.size(); ++j) {
      if (totals.rows[i] > 0.0 && totals.columns[j] > 0.0) {
        // Row total times column total over the grand total: a row of 30 and a column of 20 in 100
        // give 6.
        expected[i][j] = totals.rows[i] * totals.columns[j] / totals.total;
      }
    }
  }
  return expected;
}

ChiSquareTest chi_square_test(const std::vector<std::vector<int>>& counts) {
  ChiSquareTest test;
  const TableTotals totals = totals_of(counts);
  const std::vector<double>& row_totals = totals.rows;
  const std::vector<double>& column_totals = totals.columns;
  const double total = totals.total;
  const std::size_t categories = row_totals.size();
  const std::size_t clusters = column_totals.size();
  test.residuals.assign(categories, std::vector<double>(clusters, 0.0));
  int rows_used = 0;
  int columns_used = 0;
  for (const double r : row_totals) rows_used += r > 0.0 ? 1 : 0;
  for (const double c : column_totals) columns_used += c > 0.0 ? 1 : 0;
  // With fewer than two nonempty rows or columns, the default is returned: statistic 0, df 0, p 1
  // and all-zero residuals.
  if (rows_used < 2 || columns_used < 2) return test;
  const std::vector<std::vector<double>> expected = expected_counts(counts);
  // Starts at the grand total, which no expected count exceeds, since r·c/N is at most min(r, c).
  test.minimum_expected = total;
  for (std::size_t i = 0; i < categories; ++i) {
    if (row_totals[i] == 0.0) continue;
    for (std::size_t j = 0; j < clusters; ++j) {
      if (column_totals[j] == 0.0) continue;
      const double difference = counts[i][j] - expected[i][j];
      test.statistic += difference * difference / expected[i][j];
      // Example: observed 10, expected 6, row share 0.3 and column share 0.2 give a spread of 6 ×
      // 0.7 × 0.8 = 3.36 and a residual of 4 / 1.83 ≈ 2.18. Expected is positive here because both
      // totals are.
      const double spread = expected[i][j] * (1.0 - row_totals[i] / total) * (1.0 - column_totals[j] / total);
      test.residuals[i][j] = difference / std::sqrt(spread);
      ++test.cells;
      test.small_expected_cells += expected[i][j] < SMALL_EXPECTED_COUNT ? 1 : 0;
      test.minimum_expected = std::min(test.minimum_expected, expected[i][j]);
    }
  }
  test.degrees_of_freedom = (rows_used - 1) * (columns_used - 1);
  test.p_value = chi_square_p_value(test.statistic, test.degrees_of_freedom);
  return test;
}

std::string p_value_text(double p) {
  if (std::isnan(p)) return "-";
  // Below 0.00005, four decimals would print 0.0000.
  return p < 0.00005 ? "<.0001" : string_printf("%.4f", p);
}

bool residual_marked(double residual, double expected) {
  return expected >= LEAST_EXPECTED_FOR_MARK && std::fabs(residual) >= RESIDUAL_MARK;
}

std::string small_expected_sentence(int small_expected_cells, int cells, double minimum_expected) {
  // Returns nothing without small cells, or without cells at all, which also avoids dividing by
  // zero.
  if (small_expected_cells <= 0 || cells <= 0) return {};
  return string_printf("%d %s (%.1f %%) %s an expected count less than 5; the minimum expected count is %.2f.",
                       small_expected_cells, small_expected_cells == 1 ? "cell" : "cells",
                       100.0 * small_expected_cells / cells, small_expected_cells == 1 ? "has" : "have",
                       minimum_expected);
}

}  // namespace korvan
