// The significance tests of a profile: the one-way F ratio's p-value for a numeric variable, and
// for a categorical one Pearson's chi-square of the cluster x category table (without continuity
// correction) with its p-value and each cell's adjusted standardized residual.
#pragma once

#include <vector>

namespace korvan {

// A cell whose adjusted residual is at least this far from 0 is marked as over- or
// under-represented (the two-sided 5 % point of the normal distribution).
inline constexpr double RESIDUAL_MARK = 1.96;

// The probability of an F ratio at least this large with df1 and df2 degrees of freedom; 1 when
// either is not positive or the ratio is not.
double f_p_value(double f_ratio, double df1, double df2);

// The probability of a chi-square at least this large with df degrees of freedom; 1 when df is
// not positive.
double chi_square_p_value(double statistic, int degrees_of_freedom);

struct ChiSquareTest {
  double statistic = 0.0;
  int degrees_of_freedom = 0;  // (categories with members - 1) x (clusters with members - 1)
  double p_value = 1.0;
  // [category][cluster]: (observed - expected) / sqrt(expected (1 - row share) (1 - column
  // share)); 0 where the category or the cluster is empty.
  std::vector<std::vector<double>> residuals;
};

// counts[category][cluster]; empty categories and clusters take no part in the test.
ChiSquareTest chi_square_test(const std::vector<std::vector<int>>& counts);

}  // namespace korvan
