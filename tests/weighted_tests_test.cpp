// The weighted descriptions and the design-based tests of segments: against values computed apart
// by tests/fixtures/weighted/weighted_reference.R (R's survey package; its output beside it in
// weighted_reference.out), against the unweighted profile's figures when every weight is 1, and
// unchanged when all weights are multiplied by one constant.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "statistics/profile_tests.h"
#include "statistics/f_ratio.h"
#include "statistics/survey_weights.h"
#include "statistics/weighted_tests.h"

namespace korvan {
namespace {

// Tolerance relative to the expected value, so a figure of 34.7 may differ by 3.47e-8 and a figure
// of 4.4e-7 by only 4.4e-16; an expected value of exactly 0, such as the empty cell's column per
// cent, must then be matched exactly.
constexpr double RELATIVE = 1e-9;

// Scales the allowed gap by the magnitude of the expected value, never the actual one, so the
// order of arguments matters; the label is streamed into the failure message to tell which figure
// failed.
void expect_close(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, RELATIVE * std::fabs(expected)) << what;
}

// One small survey and what R's survey package gives for it (svydesign(ids = ~1, weights = ~w)).
struct ReferenceCase {
  // Shown in failure traces through SCOPED_TRACE, so each case can be told apart.
  const char* name;
  // Number of segment codes the functions are told about, which may exceed the codes that occur,
  // as in "gaps", where segment 2 is absent.
  int segments;
  int categories;
  // One entry per respondent, parallel to category, weight and value; all four vectors of a case
  // have the same length.
  std::vector<int> segment;
  std::vector<int> category;
  std::vector<double> weight;
  std::vector<double> value;
  // Expected vectors such as shares, means and mean_variances are indexed by position in this
  // list, not by segment code; in "gaps", position 2 is segment 3.
  std::vector<int> used_segments;    // the segments with respondents, R's factor levels
  std::vector<int> used_categories;  // the same for the categories
  // sum(w); sum(w)^2 / sum(w^2); svymean(~seg)
  double sum_of_weights, effective_sample_size;
  std::vector<double> shares;
  // 100 * prop.table(svytable(~seg + cat), 1), segment by segment
  std::vector<double> column_percents;
  // svyby(~y, ~seg, svymean): the means and their variances (SE^2); svymean(~y)
  std::vector<double> means, mean_variances;
  // Weighted mean of value over all respondents, irrespective of segment.
  double grand_mean;
  // chisq.test(svytable(~seg + cat, Ntotal = n)); svychisq(~seg + cat, statistic = "F")
  double pearson, rao_scott_f, df1, df2, rao_scott_p, design_effect_sum;
  // regTermTest(svyglm(y ~ seg), ~seg, method = "Wald", df = degf(design))
  double wald, wald_f;
  // Whole-number degrees of freedom, compared exactly, unlike the Rao-Scott df1 and df2, which are
  // fractional doubles.
  int wald_df1, wald_df2;
  double wald_p;
};

// 24 respondents in three blocks of eight, so each segment's unweighted share is 8/24.
const std::vector<int> THREE_SEGMENTS = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
const std::vector<int> THREE_CATEGORIES = {0, 1, 2, 0, 1, 0, 2, 0, 1, 1, 2, 0, 1, 2, 2, 1, 2, 0, 0, 1, 2, 2, 0, 2};
// Shared by the first two cases, so they differ only in weights and the second checks the
// unweighted limit.
const std::vector<double> THREE_VALUES = {4.2, 3.1, 5.0, 2.8, 3.9, 4.4, 5.5, 3.0, 2.1, 2.9, 3.3, 1.8,
                                          2.5, 3.7, 2.2, 2.6, 5.8, 4.9, 6.1, 5.2, 4.4, 6.6, 5.0, 5.9};

// Built once on first call as a function-local static and returned by reference; both comparison
// tests iterate the same cases. Entries are aggregate-initialised in field order, so a new field
// must be inserted at the matching position in every case.
const std::vector<ReferenceCase>& reference_cases() {
  static const std::vector<ReferenceCase> cases = {
      {"three segments", 3, 3, THREE_SEGMENTS, THREE_CATEGORIES,
       {1.5, 0.8, 2.2, 1.0, 0.6, 3.1, 1.2, 0.9, 2.5, 1.1, 0.7, 1.9, 0.5, 1.3, 2.8, 1.0, 0.4, 1.6, 2.0, 0.9, 1.7, 3.3,
        1.1, 0.6},
       THREE_VALUES, {0, 1, 2}, {0, 1, 2}, 34.7, 18.196917031887565,
       {0.32564841498559077, 0.34005763688760804, 0.33429394812680113},
       {57.5221238938053077, 12.3893805309734493, 30.0884955752212413, 16.1016949152542388, 43.2203389830508513,
        40.6779661016949206, 40.5172413793103487, 7.7586206896551708, 51.7241379310344840},
       {4.2353982300884958, 2.4567796610169492, 5.6327586206896552},
       {0.078105531472459439, 0.045630464278556160, 0.135663629909593048}, 4.0976945244956768,
       5.111517903727453, 1.1490670108305436, 3.7003052754460146, 85.1070213352583380, 0.33810228942806519,
       4.4484071473193341, 64.180676988205562, 32.090338494102781, 2, 23, 2.2132852362824995e-07},
      {"three segments, weights 1", 3, 3, THREE_SEGMENTS, THREE_CATEGORIES, std::vector<double>(24, 1.0),
       THREE_VALUES, {0, 1, 2}, {0, 1, 2}, 24.0, 24.0,
       {0.33333333333333331, 0.33333333333333331, 0.33333333333333331},
       {50.0, 25.0, 25.0, 12.5, 50.0, 37.5, 37.5, 12.5, 50.0}, {3.9874999999999998, 2.6375000000000002, 5.4874999999999998},
       {0.109381793478260922, 0.046283967391304345, 0.060794836956521707}, 4.0374999999999996, 4.416666666666667,
       1.0581597222222219, 3.9999999999999991, 91.9999999999999858, 0.38184051265797925, 4.1739130434782625,
       75.958178815988376, 37.979089407994188, 2, 23, 5.1543704883721326e-08},
      // Segment 2 and category 1 without respondents take no part.
      {"gaps", 4, 4, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3}, {0, 0, 2, 3, 3, 0, 2, 2, 3, 2, 3, 3, 0, 2, 3},
       {2, 1, 1, 3, 0.5, 1, 1, 4, 2, 1, 0.25, 1, 2, 1, 1.5}, {10, 12, 9, 15, 11, 20, 18, 25, 21, 19, 14, 13, 16, 12, 15},
       {0, 1, 3}, {0, 2, 3}, 22.25, 10.632214765100672,
       {0.33707865168539325, 0.40449438202247190, 0.25842696629213480},
       {40.0, 13.333333333333334, 46.666666666666664, 11.111111111111111, 66.666666666666657, 22.222222222222221,
        34.782608695652172, 17.391304347826086, 47.826086956521742},
       {12.199999999999999, 22.111111111111111, 14.434782608695652},
       {1.91542857142857215, 2.24214514337971194, 0.60006524112927384}, 16.786516853932586, 4.2620772946859908,
       0.98336746111216233, 3.8019190023305489, 53.2268660326276830, 0.42169771600126893, 4.3341654704190589,
       26.955052137476827, 13.477526068738413, 2, 14, 0.00054543608638008467},
      // Segment 1 has nobody in category 0; a 0/1 variable.
      {"empty cell", 3, 3, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
       {0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 0, 0, 0, 1, 2, 2},
       {1.2, 0.7, 2.0, 1.0, 0.9, 1.4, 3.0, 1.1, 0.6, 1.8, 1.0, 0.5, 2.4, 1.3, 1.0, 0.8, 2.2},
       {1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1}, {0, 1, 2}, {0, 1, 2}, 22.9, 13.55414835874903,
       {0.31441048034934499, 0.32751091703056773, 0.35807860262008739},
       {26.388888888888889, 41.666666666666671, 31.944444444444446, 0.0, 54.666666666666664, 45.333333333333329,
        51.219512195121951, 12.195121951219514, 36.585365853658544},
       {0.777777777777777790, 0.080000000000000002, 0.878048780487804992},
       {0.0246202108100899361, 0.0075023644444444483, 0.0152798993793176463}, 0.58515283842794763,
       4.5680761882844427, 1.0336343921923004, 3.8484175569289927, 61.5746809108638828, 0.39553367738338474,
       4.4194313025863252, 34.335941367746642, 17.167970683873321, 2, 16, 0.00010421597613721696},
  };
  // Four cases: varied weights, all weights 1, absent segment and category codes, and an empty
  // cell with a 0/1 variable.
  return cases;
}

TEST(WeightedStatistics, AgreeWithTheSurveyPackage) {
  for (const ReferenceCase& c : reference_cases()) {
    SCOPED_TRACE(c.name);
    // The per-segment results are computed once per case, then compared only for the segments
    // listed in used_segments.
    const WeightedSizes sizes = weighted_sizes(c.segment, c.weight, c.segments);
    expect_close(sizes.total_weight, c.sum_of_weights, "sum of weights");
    expect_close(kish_effective_sample_size(c.weight), c.effective_sample_size, "effective sample size");
    const WeightedTable table = weighted_table(c.category, c.segment, c.weight, c.categories, c.segments);
    const WeightedMeans means = weighted_means(c.value, c.segment, c.weight, c.segments);
    const WaldTest wald = segment_means_wald_test(c.value, c.segment, c.weight, c.segments);
    // s walks the expected vectors while segment indexes the computed ones; in "gaps", s runs 0,
    // 1, 2 for segments 0, 1, 3.
    for (std::size_t s = 0; s < c.used_segments.size(); ++s) {
      const int segment = c.used_segments[s];
      expect_close(sizes.share(segment), c.shares[s], "share " + std::to_string(segment));
      for (std::size_t k = 0; k < c.used_categories.size(); ++k) {
        // Per cents within a segment, called with category first; the flat index is s times the
        // number of used categories plus k. In "gaps", s = 1 and k = 2 pick index 5: category 3
        // holds weight 2 of segment 1's total weight of 9, that is 22.22.
        expect_close(table.column_percent(c.used_categories[k], segment),
                     c.column_percents[s * c.used_categories.size() + k], "column per cent");
      }
      expect_close(means.mean[static_cast<std::size_t>(segment)], c.means[s], "mean");
      // The variances of the segment means come from the Wald test's result, not from
      // WeightedMeans.
      expect_close(wald.mean_variance[static_cast<std::size_t>(segment)], c.mean_variances[s], "variance of mean");
    }
    expect_close(means.grand_mean, c.grand_mean, "grand mean");

    // Category vector comes first and segment second, the reverse of the table's column_percent
    // lookup order of (category, segment).
    const RaoScottTest rao_scott = rao_scott_test(c.category, c.segment, c.weight, c.categories, c.segments);
    expect_close(rao_scott.pearson, c.pearson, "Pearson");
    expect_close(rao_scott.f, c.rao_scott_f, "Rao-Scott F");
    // Degrees of freedom are doubles here because the Rao-Scott correction makes them fractional,
    // 1.149 in the first case.
    expect_close(rao_scott.df1, c.df1, "numerator df");
    expect_close(rao_scott.df2, c.df2, "denominator df");
    expect_close(rao_scott.p_value, c.rao_scott_p, "Rao-Scott p");
    expect_close(rao_scott.design_effect_sum, c.design_effect_sum, "tr(Delta)");

    expect_close(wald.wald, c.wald, "Wald");
    expect_close(wald.f, c.wald_f, "Wald F");
    // Denominator degrees of freedom equal the respondent count less one: 23 for 24 respondents
    // and 14 for 15.
    EXPECT_EQ(wald.df1, c.wald_df1);
    EXPECT_EQ(wald.df2, c.wald_df2);
    expect_close(wald.p_value, c.wald_p, "Wald p");
  }
}

// Multiplying every weight by one constant changes no share, mean or test.
TEST(WeightedStatistics, WeightsScaledByAConstantChangeNothing) {
  // Baseline figures are computed once per case from the unscaled weights, then compared against
  // each scaled copy.
  for (const ReferenceCase& c : reference_cases()) {
    const RaoScottTest rao_scott = rao_scott_test(c.category, c.segment, c.weight, c.categories, c.segments);
    const WaldTest wald = segment_means_wald_test(c.value, c.segment, c.weight, c.segments);
    const WeightedTable table = weighted_table(c.category, c.segment, c.weight, c.categories, c.segments);
    const WeightedMeans means = weighted_means(c.value, c.segment, c.weight, c.segments);
    const WeightedSizes sizes = weighted_sizes(c.segment, c.weight, c.segments);
    // One factor shrinks and one enlarges the weights, so the check covers both directions of
    // scaling.
    for (const double factor : {0.001, 1000.0}) {
      SCOPED_TRACE(std::string(c.name) + " x " + std::to_string(factor));
      // A copy, so c.weight stays intact for the baseline and the next factor.
      std::vector<double> scaled = c.weight;
      for (double& w : scaled) w *= factor;
      // Kish's size (sum w)^2 / sum w^2 gains the square of the factor in both numerator and
      // denominator, which cancel.
      expect_close(kish_effective_sample_size(scaled), kish_effective_sample_size(c.weight), "effective size");
      const WeightedSizes scaled_sizes = weighted_sizes(c.segment, scaled, c.segments);
      const WeightedTable scaled_table = weighted_table(c.category, c.segment, scaled, c.categories, c.segments);
      const WeightedMeans scaled_means = weighted_means(c.value, c.segment, scaled, c.segments);
      const WaldTest scaled_wald = segment_means_wald_test(c.value, c.segment, scaled, c.segments);
      // Absent segments and categories are skipped, as in the comparison with R.
      for (const int s : c.used_segments) {
        expect_close(scaled_sizes.share(s), sizes.share(s), "share");
        for (const int k : c.used_categories) {
          expect_close(scaled_table.column_percent(k, s), table.column_percent(k, s), "column per cent");
        }
        const auto segment = static_cast<std::size_t>(s);
        expect_close(scaled_means.mean[segment], means.mean[segment], "mean");
        expect_close(scaled_wald.mean_variance[segment], wald.mean_variance[segment], "variance of mean");
      }
      const RaoScottTest scaled_rao_scott = rao_scott_test(c.category, c.segment, scaled, c.categories, c.segments);
      expect_close(scaled_rao_scott.pearson, rao_scott.pearson, "Pearson");
      expect_close(scaled_rao_scott.f, rao_scott.f, "Rao-Scott F");
      expect_close(scaled_rao_scott.df1, rao_scott.df1, "numerator df");
      expect_close(scaled_rao_scott.df2, rao_scott.df2, "denominator df");
      expect_close(scaled_rao_scott.p_value, rao_scott.p_value, "Rao-Scott p");
      // Only the F and p of the Wald test are compared under scaling here.
      expect_close(scaled_wald.f, wald.f, "Wald F");
      expect_close(scaled_wald.p_value, wald.p_value, "Wald p");
    }
  }
}

// With every weight 1 the weighted figures are the unweighted profile's: sizes, means, Pearson's
// chi-square. The Rao-Scott correction still divides by the with-replacement design's factor:
// its design effects are all n/(n-1), so F = X2 (n-1) / (n (r-1)(c-1)) on (r-1)(c-1) and
// (r-1)(c-1)(n-1) degrees of freedom. The Wald test of two segments of equal size m is the
// unweighted F ratio times (n-1)/(n-2): its variances n/(n-1) SS_s/m^2 sum to n/(n-1) (n-2) MSW/m^2
// where the F ratio has 2 MSW/m = n MSW/m^2.
TEST(WeightedStatistics, WeightsOfOneGiveTheUnweightedFigures) {
  // 24 respondents, all of weight 1 below.
  const std::size_t n = THREE_SEGMENTS.size();
  const std::vector<double> ones(n, 1.0);
  const WeightedMeans means = weighted_means(THREE_VALUES, THREE_SEGMENTS, ones, 3);
  const WeightedSizes sizes = weighted_sizes(THREE_SEGMENTS, ones, 3);
  // Unweighted counts laid out as category rows by segment columns, the layout handed to
  // chi_square_test.
  std::vector<std::vector<int>> counts(3, std::vector<int>(3, 0));
  for (std::size_t s = 0; s < 3; ++s) {
    double sum = 0.0;
    int members = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (THREE_SEGMENTS[i] != static_cast<int>(s)) continue;
      sum += THREE_VALUES[i];
      ++members;
    }
    // EXPECT_DOUBLE_EQ allows a few units in the last place, a tighter check than the relative
    // tolerance used elsewhere.
    EXPECT_DOUBLE_EQ(means.mean[s], sum / members);
    // Each segment has eight members, so every share should be 8/24.
    EXPECT_DOUBLE_EQ(sizes.share(static_cast<int>(s)), static_cast<double>(members) / static_cast<double>(n));
  }
  for (std::size_t i = 0; i < n; ++i) ++counts[static_cast<std::size_t>(THREE_CATEGORIES[i])][static_cast<std::size_t>(THREE_SEGMENTS[i])];
  // With every weight 1, Kish's formula gives n^2 / n, that is 24.
  EXPECT_DOUBLE_EQ(kish_effective_sample_size(ones), static_cast<double>(n));

  const RaoScottTest rao_scott = rao_scott_test(THREE_CATEGORIES, THREE_SEGMENTS, ones, 3, 3);
  const double pearson = chi_square_test(counts).statistic;
  const double nn = static_cast<double>(n);
  expect_close(rao_scott.pearson, pearson, "Pearson");
  // A 3 by 3 table gives (r-1)(c-1) = 4, so with n = 24, F = X2 * 23 / 96; the reference case
  // "weights 1" has X2 = 4.4167 and F = 1.0582.
  expect_close(rao_scott.f, pearson * (nn - 1.0) / (nn * 4.0), "F");
  expect_close(rao_scott.df1, 4.0, "numerator df");
  // 4 * 23 = 92, matching the denominator degrees of freedom R gives for the all-ones case.
  expect_close(rao_scott.df2, 4.0 * (nn - 1.0), "denominator df");
  // Four design effects, each 24/23, sum to 4.1739.
  expect_close(rao_scott.design_effect_sum, 4.0 * nn / (nn - 1.0), "tr(Delta)");

  // Segments 0 and 1, eight respondents each.
  const std::vector<int> two_segments(THREE_SEGMENTS.begin(), THREE_SEGMENTS.begin() + 16);
  // The first 16 respondents are exactly segments 0 and 1, eight each, by the block layout of
  // THREE_SEGMENTS.
  const std::vector<double> two_values(THREE_VALUES.begin(), THREE_VALUES.begin() + 16);
  const WaldTest wald = segment_means_wald_test(two_values, two_segments, std::vector<double>(16, 1.0), 2);
  double grand = 0.0;
  // Dividing each value by 16 as it is added gives the unweighted grand mean of the 16
  // respondents.
  for (const double y : two_values) grand += y / 16.0;
  double between = 0.0;
  double within = 0.0;
  for (std::size_t i = 0; i < 16; ++i) {
    // Reuses the three-segment means, since a segment's mean depends only on its own members and
    // dropping segment 2 leaves segments 0 and 1 unchanged.
    const double mean = means.mean[static_cast<std::size_t>(two_segments[i])];
    // Adding one term per respondent makes between the sum over segments of m times the squared
    // gap, with m = 8.
    between += (mean - grand) * (mean - grand);
    within += (two_values[i] - mean) * (two_values[i] - mean);
  }
  // One between and 14 within degrees of freedom for two groups of 16 respondents.
  const double f_ratio = f_ratio_of(between, within, 1.0, 14.0, true);
  // The factor (n-1)/(n-2) with n = 16 is 15/14, as derived in the test's heading.
  expect_close(wald.f, f_ratio * 15.0 / 14.0, "Wald F against the F ratio");
  EXPECT_EQ(wald.df1, 1);
  // The Wald denominator is the design's n - 1 = 15, not the 14 of the F ratio.
  EXPECT_EQ(wald.df2, 15);
}

TEST(WeightedStatistics, UndefinedAndInfiniteTests) {
  // The three results the two tests may give: a finite F with a p in range, an infinite F, or no
  // figure.
  enum class Outcome { DEFINED, INFINITE, UNDEFINED };
  struct Case {
    const char* name;
    std::vector<int> segment;
    std::vector<int> category;
    std::vector<double> value;
    Outcome rao_scott;
    Outcome wald;
  };
  const Case cases[] = {
      {"nobody", {}, {}, {}, Outcome::UNDEFINED, Outcome::UNDEFINED},
      {"one segment with weight", {1, 1, 1, 1}, {0, 1, 0, 1}, {1, 2, 3, 5}, Outcome::UNDEFINED, Outcome::UNDEFINED},
      {"one category with weight", {0, 0, 1, 1, 2, 2}, {2, 2, 2, 2, 2, 2}, {1, 2, 4, 3, 7, 9}, Outcome::UNDEFINED,
       Outcome::DEFINED},
      // Only the diagonal cells hold respondents: the interaction contrasts have no full rank.
      {"each segment in its own category", {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2}, {1, 2, 4, 3, 7, 9},
       Outcome::UNDEFINED, Outcome::DEFINED},
      {"a variable that does not vary", {0, 0, 1, 1, 2}, {0, 1, 0, 1, 0}, {4, 4, 4, 4, 4}, Outcome::DEFINED,
       Outcome::UNDEFINED},
      {"constant segments that differ", {0, 0, 1, 1, 2}, {0, 1, 0, 1, 0}, {4, 4, 6, 6, 1}, Outcome::DEFINED,
       Outcome::INFINITE},
      // One segment's mean has no variance while the others' have: a singular variance matrix.
      {"a segment of one respondent", {0, 0, 1, 1, 2}, {0, 1, 0, 1, 0}, {4, 5, 6, 8, 1}, Outcome::DEFINED,
       Outcome::UNDEFINED},
  };
  // INFINITE requires F to be exactly +infinity and p exactly 0; UNDEFINED requires both to be
  // NaN, not merely non-finite.
  const auto expect_outcome = [](double f, double p, Outcome outcome, const char* test) {
    switch (outcome) {
      case Outcome::DEFINED:
        EXPECT_TRUE(std::isfinite(f)) << test;
        EXPECT_TRUE(p >= 0.0 && p <= 1.0) << test;
        break;
      case Outcome::INFINITE:
        EXPECT_EQ(f, std::numeric_limits<double>::infinity()) << test;
        EXPECT_EQ(p, 0.0) << test;
        break;
      case Outcome::UNDEFINED:
        EXPECT_TRUE(std::isnan(f)) << test;
        EXPECT_TRUE(std::isnan(p)) << test;
        break;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every respondent weighs 1.5, so each failure comes from the layout of segments, categories
    // or values, not from uneven weights; the "nobody" case gets an empty weight vector.
    const std::vector<double> weight(c.segment.size(), 1.5);
    // Every case is run with three segments and three categories, so codes that do not occur count
    // as absent rather than out of range.
    const RaoScottTest rao_scott = rao_scott_test(c.category, c.segment, weight, 3, 3);
    expect_outcome(rao_scott.f, rao_scott.p_value, c.rao_scott, "Rao-Scott");
    const WaldTest wald = segment_means_wald_test(c.value, c.segment, weight, 3);
    expect_outcome(wald.f, wald.p_value, c.wald, "Wald");
  }
}

TEST(WeightedStatistics, RespondentWeightsRefusedAndCounted) {
  struct Case {
    const char* cell;
    std::optional<double> number;  // what the study's reader made of the cell
    WeightRefusal refusal;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each cell is paired with the number it was read as, or none; refusal is decided from both, so
  // "inf" is NOT_A_NUMBER even though no number came with it.
  const Case cases[] = {
      {"1.25", 1.25, WeightRefusal::NONE},          {" 0.5 ", 0.5, WeightRefusal::NONE},
      {"3", 3.0, WeightRefusal::NONE},              {"1e-300", 1e-300, WeightRefusal::NONE},
      {"", std::nullopt, WeightRefusal::MISSING},   {"   ", std::nullopt, WeightRefusal::MISSING},
      {"NA", std::nullopt, WeightRefusal::MISSING}, {" n/a", std::nullopt, WeightRefusal::MISSING},
      {"heavy", std::nullopt, WeightRefusal::NOT_A_NUMBER},
      {"inf", std::nullopt, WeightRefusal::NOT_A_NUMBER},
      {"0", 0.0, WeightRefusal::ZERO},              {"-0.0", -0.0, WeightRefusal::ZERO},
      {"-2", -2.0, WeightRefusal::NEGATIVE},
  };
  // Tallies each classified cell, adding only the weights of used cells to the running sums.
  WeightAccount account;
  for (const Case& c : cases) {
    EXPECT_EQ(weight_refusal(c.cell, c.number), c.refusal) << '"' << c.cell << '"';
    // Cells read as no number are passed as NaN, so add receives a double for every case.
    account.add(weight_refusal(c.cell, c.number), c.number.value_or(nan));
  }
  // The used cells are 1.25, 0.5, 3 and 1e-300.
  EXPECT_EQ(account.used, 4);
  EXPECT_EQ(account.missing, 4);
  EXPECT_EQ(account.not_a_number, 2);
  EXPECT_EQ(account.zero, 2);
  EXPECT_EQ(account.negative, 1);
  // The refused total is the sum of the refusal counts, 4 + 2 + 2 + 1.
  EXPECT_EQ(account.refused(), 9);
  // 1.25 + 0.5 + 3 = 4.75; 1e-300 is below the precision of that sum and leaves it unchanged.
  expect_close(account.sum_of_weights, 4.75, "sum of weights");
  // The squares of the used weights are 1.5625, 0.25, 9 and 1e-600, which underflows to 0; so
  // 22.5625 / 10.8125, about 2.087.
  expect_close(account.effective_sample_size(), 4.75 * 4.75 / (1.5625 + 0.25 + 9.0), "effective sample size");

  // Numbers of a statistical file: system-missing, infinite, zero, negative.
  EXPECT_EQ(weight_refusal(nan), WeightRefusal::MISSING);
  // The overload on a number alone reports either infinity as not a number, while NaN above counts
  // as missing.
  EXPECT_EQ(weight_refusal(inf), WeightRefusal::NOT_A_NUMBER);
  EXPECT_EQ(weight_refusal(-inf), WeightRefusal::NOT_A_NUMBER);
  // Zero from a numeric file is refused as ZERO, not as MISSING.
  EXPECT_EQ(weight_refusal(0.0), WeightRefusal::ZERO);
  EXPECT_EQ(weight_refusal(-0.001), WeightRefusal::NEGATIVE);
  // An account with no used weights yields 0 for its effective size.
  EXPECT_EQ(WeightAccount{}.effective_sample_size(), 0.0);
}

// A caller that hands over an unusable weight, a segment out of range or lists of different
// lengths has a fault of its own.
TEST(WeightedStatistics, RefusesFaultyInput) {
  // Here an unusable value makes the functions throw rather than classify or count it, unlike
  // weight_refusal.
  const std::vector<int> segment = {0, 1};
  // A zero weight throws.
  EXPECT_THROW(weighted_sizes(segment, std::vector<double>{1.0, 0.0}, 2), std::invalid_argument);
  // Segment code 1 lies outside a segment count of 1.
  EXPECT_THROW(weighted_sizes(segment, std::vector<double>{1.0, 2.0}, 1), std::invalid_argument);
  // A single value against two segments and two weights throws for the mismatch in length.
  EXPECT_THROW(weighted_means(std::vector<double>{1.0}, segment, std::vector<double>{1.0, 2.0}, 2),
               std::invalid_argument);
  // Category code 3 lies outside a category count of 3.
  EXPECT_THROW(rao_scott_test(std::vector<int>{0, 3}, segment, std::vector<double>{1.0, 2.0}, 3, 2),
               std::invalid_argument);
  // A NaN value throws, even with valid weights and segments.
  EXPECT_THROW(segment_means_wald_test(std::vector<double>{1.0, std::nan("")}, segment, std::vector<double>{1.0, 2.0}, 2),
               std::invalid_argument);
}

}  // namespace
}  // namespace korvan
