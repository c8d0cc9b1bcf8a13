#include "statistics/weighted_tests.h"

#include <cmath>
#include <cstddef>

#include <boost/math/distributions/fisher_f.hpp>

#include "statistics/weighted_inputs.h"

namespace korvan {

namespace {

constexpr double NOT_DEFINED = std::numeric_limits<double>::quiet_NaN();

// A segment's sum of w^2 (y - mean)^2 counts as none when it is at most this share of the same
// sum about the grand mean: far below any spread a survey variable has, far above rounding.
constexpr double NO_SEGMENT_SPREAD = 1e-12;
// A pivot of the Cholesky factorization at most this share of its diagonal element makes the
// matrix singular for the test.
constexpr double SINGULAR_PIVOT = 1e-10;
// Generalized design effects whose sum is at most this share of their number leave the table
// without design variance: the test is not defined.
constexpr double NO_DESIGN_VARIANCE = 1e-12;

double upper_f_probability(double f, double df1, double df2) {
  if (std::isnan(f) || !(df1 > 0.0) || !(df2 > 0.0)) return NOT_DEFINED;
  if (std::isinf(f)) return 0.0;
  if (!(f > 0.0)) return 1.0;
  return boost::math::cdf(boost::math::complement(boost::math::fisher_f(df1, df2), f));
}

// A square matrix of doubles, row by row.
class SquareMatrix {
 public:
  explicit SquareMatrix(std::size_t size) : size_(size), cells_(size * size, 0.0) {}
  double& operator()(std::size_t row, std::size_t column) { return cells_[row * size_ + column]; }
  double operator()(std::size_t row, std::size_t column) const { return cells_[row * size_ + column]; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::vector<double> cells_;
};

// Adds factor * u u' to the lower triangle (and diagonal) of a symmetric matrix.
void add_outer_product(SquareMatrix& matrix, const std::vector<double>& u, double factor) {
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    const double scaled = factor * u[i];
    for (std::size_t j = 0; j <= i; ++j) matrix(i, j) += scaled * u[j];
  }
}

// The Cholesky factor L of a symmetric positive definite matrix given by its lower triangle, in
// place; false when a pivot shows the matrix singular.
bool cholesky_in_place(SquareMatrix& matrix) {
  const std::size_t d = matrix.size();
  for (std::size_t j = 0; j < d; ++j) {
    const double diagonal = matrix(j, j);
    double pivot = diagonal;
    for (std::size_t k = 0; k < j; ++k) pivot -= matrix(j, k) * matrix(j, k);
    if (!(diagonal > 0.0) || !(pivot > SINGULAR_PIVOT * diagonal)) return false;
    const double root = std::sqrt(pivot);
    matrix(j, j) = root;
    for (std::size_t i = j + 1; i < d; ++i) {
      double sum = matrix(i, j);
      for (std::size_t k = 0; k < j; ++k) sum -= matrix(i, k) * matrix(j, k);
      matrix(i, j) = sum / root;
    }
    for (std::size_t k = j + 1; k < d; ++k) matrix(j, k) = 0.0;
  }
  return true;
}

// Solves L x = b in place for the lower-triangular L.
void solve_lower(const SquareMatrix& lower, std::vector<double>& b) {
  for (std::size_t i = 0; i < lower.size(); ++i) {
    double sum = b[i];
    for (std::size_t k = 0; k < i; ++k) sum -= lower(i, k) * b[k];
    b[i] = sum / lower(i, i);
  }
}

// tr(A^-1 B) and tr((A^-1 B)^2) for symmetric A = L L' and B (lower triangles given), through the
// symmetric M = L^-1 B L^-T, which has the same eigenvalues as A^-1 B.
struct Traces {
  double first = 0.0;
  double second = 0.0;
};

Traces traces_of_solve(const SquareMatrix& lower, const SquareMatrix& b_lower) {
  const std::size_t d = lower.size();
  // X = L^-1 B, column by column; then M = L^-1 X', row by row as X's rows are M's columns.
  SquareMatrix x(d);
  std::vector<double> column(d);
  for (std::size_t j = 0; j < d; ++j) {
    for (std::size_t i = 0; i < d; ++i) column[i] = i >= j ? b_lower(i, j) : b_lower(j, i);
    solve_lower(lower, column);
    for (std::size_t i = 0; i < d; ++i) x(i, j) = column[i];
  }
  Traces traces;
  for (std::size_t j = 0; j < d; ++j) {
    for (std::size_t i = 0; i < d; ++i) column[i] = x(j, i);
    solve_lower(lower, column);  // column j of M
    traces.first += column[j];
    for (std::size_t i = 0; i < d; ++i) traces.second += column[i] * column[i];
  }
  return traces;
}

std::vector<int> used_numbers(const std::vector<double>& totals, int* count) {
  std::vector<int> number(totals.size(), -1);
  *count = 0;
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (totals[i] > 0.0) number[i] = (*count)++;
  }
  return number;
}

}  // namespace

RaoScottTest rao_scott_test(std::span<const int> category, std::span<const int> segment,
                            std::span<const double> weight, int categories, int segments) {
  detail::check_respondents(segment, weight, segments, "segment");
  detail::check_indexes(category, segment.size(), categories, "category");
  RaoScottTest test;
  test.respondents = static_cast<int>(segment.size());

  std::vector<double> segment_weight(static_cast<std::size_t>(segments), 0.0);
  std::vector<double> category_weight(static_cast<std::size_t>(categories), 0.0);
  for (std::size_t i = 0; i < segment.size(); ++i) {
    segment_weight[static_cast<std::size_t>(segment[i])] += weight[i];
    category_weight[static_cast<std::size_t>(category[i])] += weight[i];
  }
  const std::vector<int> row_of = used_numbers(segment_weight, &test.segments_used);
  const std::vector<int> column_of = used_numbers(category_weight, &test.categories_used);
  const auto r = static_cast<std::size_t>(test.segments_used);
  const auto c = static_cast<std::size_t>(test.categories_used);
  if (r < 2 || c < 2) return test;

  // Per cell (segment-major) its sum of weights and of squared weights.
  std::vector<double> cell_weight(r * c, 0.0);
  std::vector<double> cell_squares(r * c, 0.0);
  double total = 0.0;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const std::size_t cell = static_cast<std::size_t>(row_of[static_cast<std::size_t>(segment[i])]) * c +
                             static_cast<std::size_t>(column_of[static_cast<std::size_t>(category[i])]);
    cell_weight[cell] += weight[i];
    cell_squares[cell] += weight[i] * weight[i];
    total += weight[i];
  }
  std::vector<double> share(r * c);
  std::vector<double> row_share(r, 0.0);
  std::vector<double> column_share(c, 0.0);
  for (std::size_t k = 0; k < r; ++k) {
    for (std::size_t l = 0; l < c; ++l) {
      share[k * c + l] = cell_weight[k * c + l] / total;
      row_share[k] += share[k * c + l];
      column_share[l] += share[k * c + l];
    }
  }
  const double n = static_cast<double>(test.respondents);
  test.pearson = 0.0;
  for (std::size_t k = 0; k < r; ++k) {
    for (std::size_t l = 0; l < c; ++l) {
      const double expected = row_share[k] * column_share[l];
      const double difference = share[k * c + l] - expected;
      test.pearson += difference * difference / expected;
    }
  }
  test.pearson *= n;

  // The interaction contrasts C[(k,l)][(i,j)] = (k == i - 1/r)(l == j - 1/c), i and j from the
  // second row and column on: the saturated model's interaction columns with the main effects'
  // span taken out.
  const std::size_t d = (r - 1) * (c - 1);
  auto contrasts_of_cell = [&](std::size_t k, std::size_t l, std::vector<double>& row) {
    for (std::size_t i = 1; i < r; ++i) {
      const double row_part = (k == i ? 1.0 : 0.0) - 1.0 / static_cast<double>(r);
      for (std::size_t j = 1; j < c; ++j) {
        row[(i - 1) * (c - 1) + (j - 1)] = row_part * ((l == j ? 1.0 : 0.0) - 1.0 / static_cast<double>(c));
      }
    }
  };
  // s = C' D^-1 p, the sum of the contrasts of the cells with weight.
  std::vector<double> contrasts(d);
  std::vector<double> sum_of_contrasts(d, 0.0);
  for (std::size_t cell = 0; cell < r * c; ++cell) {
    if (!(share[cell] > 0.0)) continue;
    contrasts_of_cell(cell / c, cell % c, contrasts);
    for (std::size_t m = 0; m < d; ++m) sum_of_contrasts[m] += contrasts[m];
  }
  // A = C' D^-1 C / n; B = C' D^-1 V D^-1 C, where respondent i adds (w_i / W) (C[cell]/p_cell - s)
  // to D^-1's image of the variance's scores.
  SquareMatrix a(d);
  SquareMatrix b(d);
  std::vector<double> score(d);
  for (std::size_t cell = 0; cell < r * c; ++cell) {
    if (!(share[cell] > 0.0)) continue;
    contrasts_of_cell(cell / c, cell % c, contrasts);
    add_outer_product(a, contrasts, 1.0 / (share[cell] * n));
    for (std::size_t m = 0; m < d; ++m) score[m] = contrasts[m] / share[cell] - sum_of_contrasts[m];
    add_outer_product(b, score, cell_squares[cell] / (total * total) * n / (n - 1.0));
  }
  if (!cholesky_in_place(a)) return test;
  const Traces traces = traces_of_solve(a, b);
  if (!(traces.first > NO_DESIGN_VARIANCE * static_cast<double>(d)) || !(traces.second > 0.0)) return test;
  test.design_effect_sum = traces.first;
  test.f = test.pearson / traces.first;
  test.df1 = traces.first * traces.first / traces.second;
  test.df2 = test.df1 * (n - 1.0);
  test.p_value = upper_f_probability(test.f, test.df1, test.df2);
  return test;
}

WaldTest segment_means_wald_test(std::span<const double> value, std::span<const int> segment,
                                 std::span<const double> weight, int segments) {
  detail::check_respondents(segment, weight, segments, "segment");
  detail::check_values(value, segment.size());
  const auto g = static_cast<std::size_t>(segments);
  WaldTest test;
  test.respondents = static_cast<int>(segment.size());
  test.mean_variance.assign(g, NOT_DEFINED);

  std::vector<int> respondents(g, 0);
  std::vector<double> segment_weight(g, 0.0);
  std::vector<double> weighted_sum(g, 0.0);
  double total = 0.0;
  double weighted_total = 0.0;
  bool varies = false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto s = static_cast<std::size_t>(segment[i]);
    ++respondents[s];
    segment_weight[s] += weight[i];
    weighted_sum[s] += weight[i] * value[i];
    total += weight[i];
    weighted_total += weight[i] * value[i];
    varies = varies || value[i] != value[0];
  }
  std::vector<double> mean(g, NOT_DEFINED);
  for (std::size_t s = 0; s < g; ++s) {
    if (respondents[s] == 0) continue;
    mean[s] = weighted_sum[s] / segment_weight[s];
    ++test.segments_used;
  }
  if (test.segments_used < 2) return test;
  test.df1 = test.segments_used - 1;
  test.df2 = test.respondents - 1;

  // The sandwich's meat is diagonal: each segment's scores w (y - mean_s) sum to 0.
  const double grand_mean = weighted_total / total;
  std::vector<double> scores_squared(g, 0.0);
  double grand_scores_squared = 0.0;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto s = static_cast<std::size_t>(segment[i]);
    const double score = weight[i] * (value[i] - mean[s]);
    const double grand_score = weight[i] * (value[i] - grand_mean);
    scores_squared[s] += score * score;
    grand_scores_squared += grand_score * grand_score;
  }
  if (!varies || !(grand_scores_squared > 0.0)) return test;
  const double n = static_cast<double>(test.respondents);
  int without_spread = 0;
  for (std::size_t s = 0; s < g; ++s) {
    if (respondents[s] == 0) continue;
    test.mean_variance[s] = n / (n - 1.0) * scores_squared[s] / (segment_weight[s] * segment_weight[s]);
    without_spread += scores_squared[s] <= NO_SEGMENT_SPREAD * grand_scores_squared ? 1 : 0;
  }
  if (without_spread == test.segments_used) {
    // Every segment constant and the variable varies: the segments differ beyond any doubt.
    test.wald = std::numeric_limits<double>::infinity();
    test.f = test.wald;
    test.p_value = 0.0;
    return test;
  }
  if (without_spread > 0) return test;  // the variance matrix of the means is singular

  double precision_sum = 0.0;
  double precise_mean_sum = 0.0;
  for (std::size_t s = 0; s < g; ++s) {
    if (respondents[s] == 0) continue;
    precision_sum += 1.0 / test.mean_variance[s];
    precise_mean_sum += mean[s] / test.mean_variance[s];
  }
  const double common_mean = precise_mean_sum / precision_sum;
  test.wald = 0.0;
  for (std::size_t s = 0; s < g; ++s) {
    if (respondents[s] == 0) continue;
    const double difference = mean[s] - common_mean;
    test.wald += difference * difference / test.mean_variance[s];
  }
  test.f = test.wald / static_cast<double>(test.df1);
  test.p_value = upper_f_probability(test.f, test.df1, test.df2);
  return test;
}

}  // namespace korvan
