// The profile's significance tests against values worked out by hand and against published
// table values of the chi-square and F distributions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "statistics/profile_tests.h"

namespace korvan {
namespace {

TEST(ProfileTests, DistributionTableValues) {
  struct Case {
    double statistic, df1, df2, p;
  };
  // Upper 5 % and 1 % points as printed in the usual statistical tables.
  const Case chi_square[] = {{3.841459, 1, 0, 0.05}, {5.991465, 2, 0, 0.05}, {6.634897, 1, 0, 0.01},
                             {16.918978, 9, 0, 0.05}, {23.209251, 10, 0, 0.01}};
  for (const Case& c : chi_square) {
    EXPECT_NEAR(chi_square_p_value(c.statistic, static_cast<int>(c.df1)), c.p, 1e-6) << c.statistic;
  }
  EXPECT_EQ(chi_square_p_value(3.0, 0), 1.0);
  const Case f[] = {{4.102821, 2, 10, 0.05}, {3.098391, 3, 20, 0.05}, {161.4476, 1, 1, 0.05}, {7.559432, 2, 10, 0.01}};
  for (const Case& c : f) EXPECT_NEAR(f_p_value(c.statistic, c.df1, c.df2), c.p, 1e-6) << c.statistic;
  EXPECT_EQ(f_p_value(0.0, 2, 10), 1.0);
  // An infinite F is beyond every point; without degrees of freedom, or with an undefined F,
  // there is no test.
  EXPECT_EQ(f_p_value(std::numeric_limits<double>::infinity(), 3, 20), 0.0);
  EXPECT_TRUE(std::isnan(f_p_value(5.0, 0, 10)));
  EXPECT_TRUE(std::isnan(f_p_value(std::nan(""), 3, 20)));
  EXPECT_EQ(p_value_text(0.0), "<.0001");
  EXPECT_EQ(p_value_text(std::nan("")), "-");
  EXPECT_EQ(p_value_text(0.01234), "0.0123");
}

// 10 and 20 of the first category in clusters 1 and 2, 30 and 40 of the second. Row totals 30
// and 70, column totals 40 and 60 of 100; expected 12, 18, 28, 42; chi-square 4/12 + 4/18 +
// 4/28 + 4/42 = 0.7936508 on 1 df, p = 2 (1 - Phi(0.8908708)) = 0.3729984; the adjusted
// residual of the first cell -2 / sqrt(12 x 0.7 x 0.6) = -0.8908708.
TEST(ProfileTests, ChiSquareOfAHandWorkedTable) {
  const ChiSquareTest test = chi_square_test({{10, 20}, {30, 40}});
  EXPECT_NEAR(test.statistic, 0.7936508, 1e-6);
  EXPECT_EQ(test.degrees_of_freedom, 1);
  EXPECT_NEAR(test.p_value, 0.3729984, 1e-6);
  EXPECT_NEAR(test.residuals[0][0], -0.8908708, 1e-6);
  EXPECT_NEAR(test.residuals[1][1], -0.8908708, 1e-6);
  EXPECT_NEAR(test.residuals[0][1], 0.8908708, 1e-6);

  // Three categories by three clusters, one cluster empty: a 3 x 2 test on 2 df. Rows 20, 20,
  // 20 of 60; columns 30 and 30; expected 10 everywhere: (15-10)^2/10 x 2 + 0 + (5-10)^2/10 x 2
  // = 10 on 2 df, p = exp(-10 / 2) = 0.006737947.
  const ChiSquareTest empty_column = chi_square_test({{15, 5, 0}, {10, 10, 0}, {5, 15, 0}});
  EXPECT_NEAR(empty_column.statistic, 10.0, 1e-9);
  EXPECT_EQ(empty_column.degrees_of_freedom, 2);
  EXPECT_NEAR(empty_column.p_value, std::exp(-5.0), 1e-9);
  // (15 - 10) / sqrt(10 x (1 - 1/3) x (1 - 1/2)) = 5 / sqrt(10 / 3) = 2.7386128, marked.
  EXPECT_NEAR(empty_column.residuals[0][0], 2.7386128, 1e-6);
  EXPECT_EQ(empty_column.residuals[0][2], 0.0);

  // No expected count under 5 in either table.
  EXPECT_EQ(test.small_expected_cells, 0);
  EXPECT_EQ(test.cells, 4);
  EXPECT_NEAR(test.minimum_expected, 12.0, 1e-12);
  EXPECT_EQ(small_expected_sentence(test.small_expected_cells, test.cells, test.minimum_expected), "");
  EXPECT_EQ(empty_column.cells, 6);

  // A single category or a single cluster with members has nothing to test.
  EXPECT_EQ(chi_square_test({{5, 7, 9}}).degrees_of_freedom, 0);
  EXPECT_EQ(chi_square_test({{5, 0}, {7, 0}}).p_value, 1.0);
}

// Rows 3 and 1 of 4, columns 3 and 1: expected 2.25, 0.75, 0.75 and 0.25, three cells under 5
// and two under 1. Every adjusted residual is 0.75 / sqrt(E (1 - row share) (1 - column share))
// = 2 in size, beyond 1.96, but only the cell expected at 2.25 is marked.
TEST(ProfileTests, SmallExpectedCounts) {
  const ChiSquareTest test = chi_square_test({{3, 0}, {0, 1}});
  EXPECT_EQ(test.cells, 4);
  EXPECT_EQ(test.small_expected_cells, 4);
  EXPECT_NEAR(test.minimum_expected, 0.25, 1e-12);
  const std::vector<std::vector<double>> expected = expected_counts({{3, 0}, {0, 1}});
  EXPECT_NEAR(expected[0][1], 0.75, 1e-12);
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      EXPECT_NEAR(std::fabs(test.residuals[i][j]), 2.0, 1e-9);
      EXPECT_EQ(residual_marked(test.residuals[i][j], expected[i][j]), i == 0 && j == 0) << i << j;
    }
  }
  EXPECT_EQ(small_expected_sentence(test.small_expected_cells, test.cells, test.minimum_expected),
            "4 cells (100.0 %) have an expected count less than 5; the minimum expected count is 0.25.");
  EXPECT_EQ(small_expected_sentence(1, 8, 3.5),
            "1 cell (12.5 %) has an expected count less than 5; the minimum expected count is 3.50.");
  // Rows 1 of 6 and 5 of 6 against columns 3 and 3: expected 0.5 twice and 2.5 twice.
  const ChiSquareTest four = chi_square_test({{1, 0}, {2, 3}});
  EXPECT_EQ(four.small_expected_cells, 4);
  EXPECT_NEAR(four.minimum_expected, 0.5, 1e-12);
}

}  // namespace
}  // namespace korvan
