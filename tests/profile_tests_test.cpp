// The profile's significance tests against values worked out by hand and against published
// table values of the chi-square and F distributions.
#include <gtest/gtest.h>

#include <cmath>

#include "results/profile_tests.h"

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
  EXPECT_EQ(f_p_value(5.0, 0, 10), 1.0);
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

  // A single category or a single cluster with members has nothing to test.
  EXPECT_EQ(chi_square_test({{5, 7, 9}}).degrees_of_freedom, 0);
  EXPECT_EQ(chi_square_test({{5, 0}, {7, 0}}).p_value, 1.0);
}

}  // namespace
}  // namespace korvan
