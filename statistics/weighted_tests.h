// The design-based tests of a weighted segment profile. The design is the one a weighted survey
// without strata or clusters has: every respondent its own primary sampling unit, drawn with
// replacement, so the design has n - 1 degrees of freedom. The tests are made on the respondents
// given: the caller leaves out outliers and respondents without a value first.
//
// A test that is not defined (fewer than two segments or categories with weight, no variation, a
// singular variance matrix) has NaN for its F and p-value, as the unweighted profile's tests have;
// the Wald F is infinite, with p-value 0, when every segment is constant and the segments differ.
#pragma once

#include <limits>
#include <span>
#include <vector>

namespace korvan {

// The segment x category association: Pearson's chi-square of the weighted table with the
// Rao-Scott second-order correction, in its F form with Satterthwaite's degrees of freedom.
//   p         the weighted cell shares, V their with-replacement linearization variance (with the
//             factor n/(n-1)), C the (r-1)(c-1) interaction contrasts of the r x c table, D the
//             diagonal of p (empty cells dropped from its inverse);
//   Delta     (C' D^-1 C / n)^-1 (C' D^-1 V D^-1 C), the generalized design effects;
//   X2        Pearson's chi-square of the weighted table scaled to n respondents;
//   F         X2 / tr(Delta);  df1 = tr(Delta)^2 / tr(Delta^2);  df2 = df1 (n - 1).
// With all weights equal, Delta = n/(n-1) I, so F = X2 (n-1) / (n (r-1)(c-1)) on (r-1)(c-1) and
// (r-1)(c-1)(n-1) degrees of freedom.
struct RaoScottTest {
  int respondents = 0;      // n
  int segments_used = 0;    // r: segments with weight
  int categories_used = 0;  // c: categories with weight
  double pearson = std::numeric_limits<double>::quiet_NaN();             // X2
  double design_effect_sum = std::numeric_limits<double>::quiet_NaN();   // tr(Delta)
  double f = std::numeric_limits<double>::quiet_NaN();
  double df1 = std::numeric_limits<double>::quiet_NaN();
  double df2 = std::numeric_limits<double>::quiet_NaN();
  double p_value = std::numeric_limits<double>::quiet_NaN();
};

// `category[i]` in 0..categories-1, `segment[i]` in 0..segments-1 and a usable `weight[i]` for
// every respondent i; categories and segments without respondents take no part.
RaoScottTest rao_scott_test(std::span<const int> category, std::span<const int> segment,
                            std::span<const double> weight, int categories, int segments);

// The equality of a numeric variable's segment means: the Wald test of the segment indicators in
// the weighted regression of the variable on them.
//   mean_s    the weighted mean of segment s;
//   v_s       n/(n-1) sum over s's respondents of w^2 (y - mean_s)^2 / (sum over s of w)^2, the
//             with-replacement linearization (sandwich) variance of mean_s;
//   W         the Wald statistic of mean_1 = ... = mean_g, that is sum_s (mean_s - m)^2 / v_s with
//             m = sum_s (mean_s / v_s) / sum_s (1 / v_s);
//   F         W / q on (q, n - 1) degrees of freedom, q = g - 1 for the g segments with values.
struct WaldTest {
  int respondents = 0;    // n
  int segments_used = 0;  // g
  std::vector<double> mean_variance;  // [segment] v_s; NaN for a segment without respondents
  double wald = std::numeric_limits<double>::quiet_NaN();  // W
  double f = std::numeric_limits<double>::quiet_NaN();
  int df1 = 0;  // q
  int df2 = 0;  // n - 1
  double p_value = std::numeric_limits<double>::quiet_NaN();
};

WaldTest segment_means_wald_test(std::span<const double> value, std::span<const int> segment,
                                 std::span<const double> weight, int segments);

}  // namespace korvan
