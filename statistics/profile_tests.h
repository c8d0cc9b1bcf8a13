// The significance tests of a profile: the one-way F ratio's p-value for a numeric variable, and
// for a categorical one Pearson's chi-square of the cluster x category table (without continuity
// correction) with its p-value and each cell's adjusted standardized residual.
#pragma once

#include <string>
#include <vector>

namespace korvan {

// A cell whose adjusted residual is at least this far from 0 is marked as over- or
// under-represented (the two-sided 5 % point of the normal distribution).
inline constexpr double RESIDUAL_MARK = 1.96;

// The probability of an F ratio at least this large with df1 and df2 degrees of freedom: 0 for an
// infinite ratio, undefined (NaN) for an undefined one or when either df is not positive.
double f_p_value(double f_ratio, double df1, double df2);

// The probability of a chi-square at least this large with df degrees of freedom; 1 when df is
// not positive.
double chi_square_p_value(double statistic, int degrees_of_freedom);

// Below this expected count a cell weakens the chi-square's approximation, and the profile says how
// many such cells there are.
inline constexpr double SMALL_EXPECTED_COUNT = 5.0;
// Below this expected count a cell's adjusted residual is shown but never marked.
inline constexpr double LEAST_EXPECTED_FOR_MARK = 1.0;

struct ChiSquareTest {
  double statistic = 0.0;
  int degrees_of_freedom = 0;  // (categories with members - 1) x (clusters with members - 1)
  double p_value = 1.0;
  // [category][cluster]: (observed - expected) / sqrt(expected (1 - row share) (1 - column
  // share)); 0 where the category or the cluster is empty.
  std::vector<std::vector<double>> residuals;
  // The cells of the test (those of a category and a cluster with members), how many of them
  // have an expected count under SMALL_EXPECTED_COUNT, and the smallest expected count.
  int cells = 0;
  int small_expected_cells = 0;
  double minimum_expected = 0.0;
};

// counts[category][cluster]; empty categories and clusters take no part in the test.
ChiSquareTest chi_square_test(const std::vector<std::vector<int>>& counts);

// The expected count of every cell under independence, [category][cluster]; 0 where the category
// or the cluster is empty.
std::vector<std::vector<double>> expected_counts(const std::vector<std::vector<int>>& counts);

// Whether a cell's adjusted residual marks it as over- or under-represented.
bool residual_marked(double residual, double expected);

// A p-value with four decimals, "<.0001" below what four decimals show, "-" for an undefined one.
std::string p_value_text(double p);

// "n cells (x %) have an expected count less than 5; the minimum expected count is m.", or nothing
// when no cell of the test is under 5.
std::string small_expected_sentence(int small_expected_cells, int cells, double minimum_expected);

}  // namespace korvan
