/*
 * Fits Fisher's linear discriminant on a set of candidate questions and chooses those questions by
 * forward stepwise selection on cross-validated accuracy. Each step keeps, in Moments, counts,
 * shifted sums and lower-triangle cross products per fold and segment. try_candidate extends the
 * step's base moments by one column, and cross_validate takes totals less each fold, fits a
 * training rule through rule_from_moments and tallies the held-out fold with Tally.
 * select_typing_questions checks the inputs, deals the folds, scores the nearest-centre reference,
 * then runs the steps with each open candidate tried in parallel against a const StepContext.
 * fit_discriminant fits one rule directly with a two-pass mean and deviation computation.
 */
#include "statistics/typing_rule.h"

#include <Eigen/Cholesky>
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "statistics/validity_random.h"
#include "statistics/validity_threads.h"

namespace korvan {

namespace {

// A question whose within-segment variance, after what the questions before it explain, is at
// most this share of its own is taken as adding nothing: the covariance is singular there.
constexpr double SINGULAR_SHARE = 1e-10;

// Turns an int index or product of sizes into a std::size_t for indexing the flat vectors below.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Sums of a set of columns per fold and segment, around each column's shift: counts, sums and
// the full square of products, so that a fold's training moments are the totals less its own.
struct Moments {
  int folds = 0;
  int segments = 0;
  int q = 0;
  std::vector<long> count;     // [fold][segment]
  std::vector<double> sums;    // [fold][segment][q]
  std::vector<double> cross;   // [fold][segment][q][q]

  // Sizes every array for f folds by k segments by `columns` columns, all zeroed; a zero-column
  // Moments still holds the counts.
  Moments(int f, int k, int columns)
      : folds(f), segments(k), q(columns), count(at(f * k), 0), sums(at(f * k * columns), 0.0),
        cross(at(f * k * columns * columns), 0.0) {}
  // Cells are laid out fold-major: fold 2, segment 1 of k = 3 is cell 7, and its sums start at 7 *
  // q.
  std::size_t cell(int fold, int g) const { return at(fold * segments + g); }
  // Only the lower triangle (j <= i) of each cell's q x q block is ever written by add_rows, and
  // only it is read back.
  double* sums_of(int fold, int g) { return sums.data() + cell(fold, g) * at(q); }
  double* cross_of(int fold, int g) { return cross.data() + cell(fold, g) * at(q * q); }
  const double* sums_of(int fold, int g) const { return sums.data() + cell(fold, g) * at(q); }
  const double* cross_of(int fold, int g) const { return cross.data() + cell(fold, g) * at(q * q); }
};

// The rule from each segment's count and means and the within-segment sums of squares and
// products W (q x q, row-major): S = W / (n - k).
DiscriminantRule rule_from_moments(const std::vector<int>& questions, const std::vector<long>& counts,
                                   const std::vector<std::vector<double>>& means, const std::vector<double>& within,
                                   const std::vector<std::string>& names) {
  const int k = static_cast<int>(counts.size());
  const int q = static_cast<int>(questions.size());
  // The fitted total n is the sum over segments, so it counts only respondents the caller kept.
  const long n = std::accumulate(counts.begin(), counts.end(), 0L);
  for (int g = 0; g < k; ++g) {
    // An empty segment would give a prior of zero, whose log is minus infinity, and a mean of no
    // one.
    if (counts[at(g)] == 0) throw TypingError("Segment " + std::to_string(g + 1) + " has nobody to fit the rule on.");
  }
  // S divides by n - k, so n must exceed k for a finite, positive scale.
  if (n <= k) throw TypingError("The rule needs more respondents than segments to fit it.");
  Eigen::MatrixXd covariance(q, q);
  for (int i = 0; i < q; ++i) {
    // `within` must be filled on both sides of the diagonal, because the full square is copied
    // into the matrix.
    for (int j = 0; j < q; ++j) covariance(i, j) = within[at(i * q + j)] / static_cast<double>(n - k);
  }
  // The first question that the ones before it leave without variance of its own.
  const auto singular = [&](int j) {
    // The lambda always throws, so each call below ends the fit; the first question is blamed for
    // lacking variance and later ones for adding nothing.
    throw TypingError("The within-segment covariance is singular: " + names[at(questions[at(j)])] +
                      (j == 0 ? std::string(" has no variance within the segments.")
                              : std::string(" adds nothing to the questions before it.")));
  };
  // A zero, negative or NaN variance fails here before any factoring, so the message can name that
  // question directly.
  for (int j = 0; j < q; ++j) {
    if (!(covariance(j, j) > 0.0)) singular(j);
  }
  Eigen::LLT<Eigen::MatrixXd> factor(covariance);
  // For a Cholesky factor, L(j,j) squared is the variance of question j left after the earlier
  // ones; with covariance(j,j) = 4 and L(j,j) = 1e-5, 1e-10 is at most 4e-10, so it counts as
  // singular.
  const auto small_pivot = [&](const Eigen::MatrixXd& lower, int j) {
    const double pivot = lower(j, j);
    return !(pivot * pivot > SINGULAR_SHARE * covariance(j, j));
  };
  if (factor.info() != Eigen::Success) {
    // Growing leading blocks finds the first question at which the factorisation breaks or its
    // pivot is tiny, so the error names that question and not the last one.
    for (int size = 1; size <= q; ++size) {
      Eigen::LLT<Eigen::MatrixXd> leading(covariance.topLeftCorner(size, size));
      if (leading.info() != Eigen::Success || small_pivot(leading.matrixL(), size - 1)) singular(size - 1);
    }
    singular(q - 1);
  }
  const Eigen::MatrixXd lower = factor.matrixL();
  // A factorisation that succeeds can still have a near-zero pivot, so each pivot is checked
  // against its own variance as well.
  for (int j = 0; j < q; ++j) {
    if (small_pivot(lower, j)) singular(j);
  }
  Eigen::MatrixXd centres(q, k);
  for (int g = 0; g < k; ++g) {
    for (int j = 0; j < q; ++j) centres(j, g) = means[at(g)][at(j)];
  }
  // Solving S a = m for all k mean columns at once gives each segment's coefficient vector a_g as
  // column g.
  const Eigen::MatrixXd solved = factor.solve(centres);
  DiscriminantRule rule;
  rule.questions = questions;
  rule.fitted = static_cast<int>(n);
  for (int g = 0; g < k; ++g) {
    std::vector<double> coefficients(at(q));
    double product = 0.0;
    for (int j = 0; j < q; ++j) {
      coefficients[at(j)] = solved(j, g);
      // The dot product m_g . a_g feeds the constant -m_g . a_g / 2 + ln p_g.
      product += means[at(g)][at(j)] * solved(j, g);
    }
    // Priors are the fitted shares: segments of 30 and 70 fitted respondents give 0.3 and 0.7.
    const double prior = static_cast<double>(counts[at(g)]) / static_cast<double>(n);
    rule.coefficients.push_back(std::move(coefficients));
    rule.constants.push_back(-0.5 * product + std::log(prior));
    rule.priors.push_back(prior);
  }
  return rule;
}

// Tallies of one rule's classifications, fold by fold.
struct Tally {
  // Per fold: respondents classified and those put in their own segment; confusion is indexed
  // [segment - 1][assigned - 1] over all folds.
  std::vector<long> fold_tested;
  std::vector<long> fold_correct;
  std::vector<std::vector<int>> confusion;

  Tally(int folds, int k) : fold_tested(at(folds), 0), fold_correct(at(folds), 0), confusion(at(k), std::vector<int>(at(k), 0)) {}
  // Both segment and assigned are 1-based and must lie in 1 to k.
  void add(int fold, int segment, int assigned) {
    ++fold_tested[at(fold)];
    if (segment == assigned) ++fold_correct[at(fold)];
    ++confusion[at(segment - 1)][at(assigned - 1)];
  }
  // Folds that tested nobody are skipped, so they neither pull the mean toward zero nor set the
  // minimum.
  TypingAccuracy accuracy() const {
    TypingAccuracy result;
    result.confusion = confusion;
    double sum = 0.0;
    int counted = 0;
    result.accuracy_min = std::numeric_limits<double>::infinity();
    result.accuracy_max = -std::numeric_limits<double>::infinity();
    for (std::size_t f = 0; f < fold_tested.size(); ++f) {
      if (fold_tested[f] == 0) continue;
      // Folds of 8 of 10 and 9 of 10 correct give 80 and 90, a mean of 85, a minimum of 80 and a
      // maximum of 90.
      const double percent = 100.0 * static_cast<double>(fold_correct[f]) / static_cast<double>(fold_tested[f]);
      sum += percent;
      ++counted;
      result.accuracy_min = std::min(result.accuracy_min, percent);
      result.accuracy_max = std::max(result.accuracy_max, percent);
      result.tested += static_cast<int>(fold_tested[f]);
    }
    // With no tested fold the infinities would otherwise leak out, so every figure becomes NaN
    // instead.
    if (counted == 0) {
      result.accuracy = result.accuracy_min = result.accuracy_max = std::numeric_limits<double>::quiet_NaN();
    } else {
      // Equal folds give their own figure, not one a rounding below the lowest.
      result.accuracy = std::clamp(sum / counted, result.accuracy_min, result.accuracy_max);
    }
    // Each segment's accuracy is its diagonal count over its row total, pooled across folds, not
    // averaged per fold.
    for (std::size_t g = 0; g < confusion.size(); ++g) {
      const std::vector<int>& row = confusion[g];
      const long total = std::accumulate(row.begin(), row.end(), 0L);
      const long right = row[g];
      result.segment_accuracy.push_back(total == 0 ? std::numeric_limits<double>::quiet_NaN()
                                                   : 100.0 * static_cast<double>(right) / static_cast<double>(total));
    }
    return result;
  }
};

// What a step shares between its candidates: the chosen questions, who answered them all, each
// column's shift, the folds and the respondents of each fold.
struct StepContext {
  // Every reference points at data owned by select_typing_questions, which outlives the step and
  // its parallel candidates.
  const TypingInputs& inputs;
  const std::vector<double>& shifts;
  const std::vector<int>& folds;
  const std::vector<std::vector<int>>& fold_members;
  int fold_count = 0;
  std::vector<int> chosen;
  std::vector<char> complete;  // per respondent: answered every chosen question
  Moments base;                // of the chosen questions, over the complete respondents
};

// Adds the rows of `use` to moments of `columns`, starting at column `from` (the columns before it
// being there already for those rows), and counts them unless they are counted already.
void add_rows(const TypingInputs& inputs, const std::vector<double>& shifts, const std::vector<int>& folds,
              const std::vector<int>& columns, const std::vector<char>& use, int from, bool count, Moments& moments) {
  // Values are stored minus each column's shift, so the moments stay near zero and the products
  // lose less to cancellation.
  const int q = moments.q;
  std::vector<double> x(at(q));
  for (int r = 0; r < inputs.respondents(); ++r) {
    if (!use[at(r)]) continue;
    const int g = inputs.segment[at(r)] - 1;
    const int fold = folds[at(r)];
    for (int j = 0; j < q; ++j) {
      const int c = columns[at(j)];
      // All q values are computed even when `from` is above zero, because the new columns'
      // products need the earlier ones.
      x[at(j)] = inputs.candidates[at(c)][at(r)] - shifts[at(c)];
    }
    // Counting is skipped when the counts were copied from base moments of the same rows, so no
    // row is counted twice.
    if (count) ++moments.count[moments.cell(fold, g)];
    double* sums = moments.sums_of(fold, g);
    double* cross = moments.cross_of(fold, g);
    for (int i = from; i < q; ++i) {
      sums[i] += x[at(i)];
      // Row i gains products with every column up to itself, including the older ones, which is
      // what fills the new rows of the lower triangle.
      for (int j = 0; j <= i; ++j) cross[at(i * q + j)] += x[at(i)] * x[at(j)];
    }
  }
}

// The cross-validated accuracy of the rule on `columns` given their moments, or nothing when a
// fold's rule cannot be fitted.
std::optional<TypingAccuracy> cross_validate(const StepContext& step, const std::vector<int>& columns,
                                             const std::vector<char>& use, const Moments& moments) {
  const TypingInputs& inputs = step.inputs;
  const int k = inputs.segments;
  const int q = moments.q;
  const int folds = step.fold_count;
  // Totals over the folds, in fold order.
  std::vector<long> total_count(at(k), 0);
  // Totals are laid out [segment][q] and [segment][q][q], summed fold by fold in a fixed order so
  // the result does not depend on threading.
  std::vector<double> total_sums(at(k * q), 0.0);
  std::vector<double> total_cross(at(k * q * q), 0.0);
  for (int f = 0; f < folds; ++f) {
    for (int g = 0; g < k; ++g) {
      total_count[at(g)] += moments.count[moments.cell(f, g)];
      const double* sums = moments.sums_of(f, g);
      const double* cross = moments.cross_of(f, g);
      for (int i = 0; i < q; ++i) {
        total_sums[at(g * q + i)] += sums[i];
        for (int j = 0; j <= i; ++j) total_cross[at((g * q + i) * q + j)] += cross[i * q + j];
      }
    }
  }
  Tally tally(folds, k);
  std::vector<double> x(at(q));
  std::vector<long> counts(at(k));
  std::vector<std::vector<double>> means(at(k), std::vector<double>(at(q)));
  std::vector<double> within(at(q * q));
  for (int f = 0; f < folds; ++f) {
    std::fill(within.begin(), within.end(), 0.0);
    for (int g = 0; g < k; ++g) {
      // A fold's training moments are the totals less that fold's own, which avoids refitting from
      // the rows for each fold.
      const long n = total_count[at(g)] - moments.count[moments.cell(f, g)];
      counts[at(g)] = n;
      // A segment with nobody left in training makes this candidate unusable for the step, not an
      // error.
      if (n == 0) return std::nullopt;
      const double* sums = moments.sums_of(f, g);
      const double* cross = moments.cross_of(f, g);
      std::vector<double> s(at(q));
      for (int i = 0; i < q; ++i) {
        s[at(i)] = total_sums[at(g * q + i)] - sums[i];
        // Shifted sums divided by n give the shifted mean; adding the column's shift back returns
        // the mean in answer units.
        means[at(g)][at(i)] = step.shifts[at(columns[at(i)])] + s[at(i)] / static_cast<double>(n);
      }
      for (int i = 0; i < q; ++i) {
        for (int j = 0; j <= i; ++j) {
          const double c = total_cross[at((g * q + i) * q + j)] - cross[i * q + j];
          // Sum of shifted products less s_i s_j / n is the sum of products around the segment
          // mean: values 1 and 3 with shift 2 give c = 2, s = 0, n = 2, hence 2.
          within[at(i * q + j)] += c - s[at(i)] * s[at(j)] / static_cast<double>(n);
        }
      }
    }
    // rule_from_moments reads the full square, so the computed lower triangle is mirrored above
    // the diagonal.
    for (int i = 0; i < q; ++i) {
      for (int j = 0; j < i; ++j) within[at(j * q + i)] = within[at(i * q + j)];
    }
    DiscriminantRule rule;
    try {
      // A singular training covariance turns into nullopt, so the caller can set this candidate
      // aside for the step.
      rule = rule_from_moments(columns, counts, means, within, inputs.names);
    } catch (const TypingError&) {
      return std::nullopt;
    }
    // Held-out respondents missing any of these columns are neither fitted nor tested.
    for (const int r : step.fold_members[at(f)]) {
      if (!use[at(r)]) continue;
      // Raw answers are passed, not shifted ones, since the rule's means and constants are in
      // answer units.
      for (int j = 0; j < q; ++j) x[at(j)] = inputs.candidates[at(columns[at(j)])][at(r)];
      tally.add(f, inputs.segment[at(r)], rule.classify(x.data()));
    }
  }
  return tally.accuracy();
}

// The chosen questions and the candidate `c` added last.
std::optional<TypingAccuracy> try_candidate(const StepContext& step, int c) {
  const TypingInputs& inputs = step.inputs;
  // The candidate is appended last, so a singular covariance is blamed on it rather than on an
  // earlier question.
  std::vector<int> columns = step.chosen;
  columns.push_back(c);
  const int q = static_cast<int>(columns.size());
  const std::vector<double>& values = inputs.candidates[at(c)];
  // A respondent is used only if complete on the chosen questions and answered this candidate too.
  std::vector<char> use(step.complete);
  bool all_answered = true;
  for (int r = 0; r < inputs.respondents(); ++r) {
    if (use[at(r)] && std::isnan(values[at(r)])) {
      use[at(r)] = 0;
      all_answered = false;
    }
  }
  Moments moments(step.fold_count, inputs.segments, q);
  if (all_answered) {
    // The chosen questions' moments are the step's own; only the new column's are added.
    const Moments& base = step.base;
    // When nobody is dropped, the rows are exactly those of base, so its counts and the chosen
    // columns' moments carry over.
    moments.count = base.count;
    for (int cell = 0; cell < step.fold_count * inputs.segments; ++cell) {
      // Base cells are packed with stride q - 1 and (q - 1) squared; they are copied into the
      // wider stride q layout.
      const double* sums = base.sums.data() + at(cell * (q - 1));
      const double* cross = base.cross.data() + at(cell * (q - 1) * (q - 1));
      double* into_sums = moments.sums.data() + at(cell * q);
      double* into_cross = moments.cross.data() + at(cell * q * q);
      for (int i = 0; i < q - 1; ++i) {
        into_sums[i] = sums[i];
        for (int j = 0; j <= i; ++j) into_cross[i * q + j] = cross[i * (q - 1) + j];
      }
    }
    // Starting at column q - 1, only the candidate's sums and its products with all columns are
    // added.
    add_rows(inputs, step.shifts, step.folds, columns, use, q - 1, false, moments);
  } else {
    // Dropping respondents changes every moment, so all columns and counts are rebuilt from the
    // remaining rows.
    add_rows(inputs, step.shifts, step.folds, columns, use, 0, true, moments);
  }
  return cross_validate(step, columns, use, moments);
}

// Rejects requests the selection cannot serve, before any folds are dealt, with a message in the
// user's terms.
void refuse_inputs(const TypingInputs& inputs, const TypingSelectionRequest& request) {
  const int k = inputs.segments;
  if (k < 2) throw TypingError("A typing rule needs at least two segments.");
  if (request.folds < 2) throw TypingError("The cross-validation needs at least two folds.");
  std::vector<int> sizes(at(k), 0);
  for (const int g : inputs.segment) {
    if (g < 1 || g > k) throw TypingError("A respondent's segment is outside 1 to " + std::to_string(k) + ".");
    ++sizes[at(g - 1)];
  }
  for (int g = 0; g < k; ++g) {
    // Dealing in turn gives each fold at least one member of a segment only when the segment has
    // at least as many members as folds.
    if (sizes[at(g)] < request.folds) {
      throw TypingError("Segment " + std::to_string(g + 1) + " has " + std::to_string(sizes[at(g)]) +
                        " respondents; the " + std::to_string(request.folds) +
                        "-fold cross-validation needs at least " + std::to_string(request.folds) + " in every segment.");
    }
  }
  if (inputs.candidate_count() == 0) throw TypingError("There are no candidate questions.");
  // The count is checked against the candidates before the lower bound, so an over-large request
  // reports the candidate count.
  if (request.questions && *request.questions > inputs.candidate_count()) {
    throw TypingError(std::to_string(*request.questions) + " questions are asked for, but there are only " +
                      std::to_string(inputs.candidate_count()) + " candidates.");
  }
  if (request.questions && *request.questions < 1) throw TypingError("Ask for at least one question.");
  for (int c = 0; c < inputs.candidate_count(); ++c) {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (const double value : inputs.candidates[at(c)]) {
      if (std::isnan(value)) continue;
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
    // Missing values are ignored; a candidate nobody answered leaves highest at minus infinity
    // below lowest, hence "(none does)".
    if (!(highest > lowest)) {
      throw TypingError(inputs.names[at(c)] + " has no variance: every respondent gives it the same answer" +
                        (highest < lowest ? std::string(" (none does)") : std::string()) +
                        ", so it cannot tell the segments apart. Leave it out of the candidates.");
    }
  }
}

}  // namespace

// Scores are a_g . x + c_g per segment; `answers` must hold one value per question, in the rule's
// order.
int DiscriminantRule::classify(const double* answers) const {
  int best = 0;
  double best_score = 0.0;
  for (std::size_t g = 0; g < constants.size(); ++g) {
    double score = constants[g];
    for (std::size_t j = 0; j < questions.size(); ++j) score += coefficients[g][j] * answers[j];
    // The strict comparison keeps the earlier segment on ties, so equal scores go to the lowest
    // segment.
    if (g == 0 || score > best_score) {
      best = static_cast<int>(g);
      best_score = score;
    }
  }
  // Indexes are 0-based, but segments are returned 1-based.
  return best + 1;
}

DiscriminantRule fit_discriminant(const TypingInputs& inputs, const std::vector<int>& questions) {
  const int k = inputs.segments;
  const int q = static_cast<int>(questions.size());
  // Listwise deletion: a respondent missing any of the questions is left out of every sum.
  std::vector<char> use(at(inputs.respondents()), 1);
  for (int r = 0; r < inputs.respondents(); ++r) {
    for (const int c : questions) {
      if (std::isnan(inputs.candidates[at(c)][at(r)])) use[at(r)] = 0;
    }
  }
  // Two passes: the segments' means, then the products of the deviations from them.
  std::vector<long> counts(at(k), 0);
  // The first pass sums answers per segment, and the second works from these means.
  std::vector<std::vector<double>> means(at(k), std::vector<double>(at(q), 0.0));
  for (int r = 0; r < inputs.respondents(); ++r) {
    if (!use[at(r)]) continue;
    const int g = inputs.segment[at(r)] - 1;
    ++counts[at(g)];
    for (int j = 0; j < q; ++j) means[at(g)][at(j)] += inputs.candidates[at(questions[at(j)])][at(r)];
  }
  for (int g = 0; g < k; ++g) {
    // An empty segment gets zero means only to avoid dividing by zero; rule_from_moments then
    // rejects it.
    for (double& mean : means[at(g)]) mean = counts[at(g)] > 0 ? mean / static_cast<double>(counts[at(g)]) : 0.0;
  }
  std::vector<double> within(at(q * q), 0.0);
  std::vector<double> deviation(at(q));
  for (int r = 0; r < inputs.respondents(); ++r) {
    if (!use[at(r)]) continue;
    const int g = inputs.segment[at(r)] - 1;
    // Deviations from the respondent's own segment mean, so `within` pools the within-segment sums
    // of squares and products.
    for (int j = 0; j < q; ++j) deviation[at(j)] = inputs.candidates[at(questions[at(j)])][at(r)] - means[at(g)][at(j)];
    for (int i = 0; i < q; ++i) {
      for (int j = 0; j < q; ++j) within[at(i * q + j)] += deviation[at(i)] * deviation[at(j)];
    }
  }
  return rule_from_moments(questions, counts, means, within, inputs.names);
}

// Segments must lie in 1 to `segments`; anyone outside keeps fold 0.
std::vector<int> typing_folds(const std::vector<int>& segment, int segments, int folds, std::uint64_t seed) {
  std::vector<int> fold(segment.size(), 0);
  ValidityGenerator generator(seed);
  int next = 0;
  for (int g = 1; g <= segments; ++g) {
    std::vector<int> members;
    for (std::size_t r = 0; r < segment.size(); ++r) {
      if (segment[r] == g) members.push_back(static_cast<int>(r));
    }
    const std::size_t count = members.size();
    // The last place needs no swap, so a segment of count members takes count - 1 draws from the
    // shared generator.
    for (std::size_t i = 0; i + 1 < count; ++i) {
      std::swap(members[i], members[i + draw_below(generator, count - i)]);
    }
    // `next` carries on across segments: with 3 folds, a segment of 4 goes to folds 0, 1, 2, 0,
    // and the next segment starts at fold 1.
    for (const int r : members) {
      fold[at(r)] = next;
      next = (next + 1) % folds;
    }
  }
  return fold;
}

TypingAccuracy nearest_centre_accuracy(const std::vector<std::vector<double>>& variables, const std::vector<int>& segment,
                                       int segments, const std::vector<int>& folds) {
  const int k = segments;
  const int v = static_cast<int>(variables.size());
  const int n = static_cast<int>(segment.size());
  // The number of folds is taken as the largest fold index plus one, so folds are expected to be
  // numbered from 0 with none skipped.
  const int fold_count = folds.empty() ? 0 : *std::max_element(folds.begin(), folds.end()) + 1;
  // Sums per fold and segment; a fold's centres are the totals less its own.
  std::vector<double> sums(at(fold_count * k * v), 0.0);
  std::vector<long> counts(at(fold_count * k), 0);
  for (int r = 0; r < n; ++r) {
    // Cells are indexed [fold][segment], with variable sums [fold][segment][variable].
    const int cell = folds[at(r)] * k + segment[at(r)] - 1;
    ++counts[at(cell)];
    for (int j = 0; j < v; ++j) sums[at(cell * v + j)] += variables[at(j)][at(r)];
  }
  std::vector<double> total(at(k * v), 0.0);
  std::vector<long> total_count(at(k), 0);
  for (int f = 0; f < fold_count; ++f) {
    for (int g = 0; g < k; ++g) {
      total_count[at(g)] += counts[at(f * k + g)];
      for (int j = 0; j < v; ++j) total[at(g * v + j)] += sums[at((f * k + g) * v + j)];
    }
  }
  Tally tally(fold_count, k);
  std::vector<double> centres(at(k * v));
  std::vector<char> held(at(k));
  for (int f = 0; f < fold_count; ++f) {
    for (int g = 0; g < k; ++g) {
      // Training centres are totals less the fold's own sums, so each fold's centres never include
      // its own respondents.
      const long count = total_count[at(g)] - counts[at(f * k + g)];
      // A segment with no training respondents has no centre and is skipped when classifying this
      // fold.
      held[at(g)] = count > 0;
      for (int j = 0; j < v; ++j) {
        centres[at(g * v + j)] = count > 0 ? (total[at(g * v + j)] - sums[at((f * k + g) * v + j)]) / static_cast<double>(count) : 0.0;
      }
    }
    for (int r = 0; r < n; ++r) {
      if (folds[at(r)] != f) continue;
      int best = 0;
      double best_distance = std::numeric_limits<double>::infinity();
      for (int g = 0; g < k; ++g) {
        if (!held[at(g)]) continue;
        double distance = 0.0;
        for (int j = 0; j < v; ++j) {
          const double d = variables[at(j)][at(r)] - centres[at(g * v + j)];
          distance += d * d;
        }
        // Squared Euclidean distance with a strict comparison, so equal distances keep the lower
        // segment.
        if (distance < best_distance) {
          best = g;
          best_distance = distance;
        }
      }
      tally.add(f, segment[at(r)], best + 1);
    }
  }
  return tally.accuracy();
}

TypingSelection select_typing_questions(const TypingInputs& inputs,
                                        const std::vector<std::vector<double>>& reference_variables,
                                        const TypingSelectionRequest& request) {
  refuse_inputs(inputs, request);
  const int k = inputs.segments;
  const int n = inputs.respondents();
  const int candidates = inputs.candidate_count();
  TypingSelection selection;
  selection.folds = typing_folds(inputs.segment, k, request.folds, request.seed);
  // The reference uses the same folds as the selection, so the two accuracies compare like with
  // like.
  selection.reference = nearest_centre_accuracy(reference_variables, inputs.segment, k, selection.folds);
  std::vector<std::vector<int>> fold_members(at(request.folds));
  for (int r = 0; r < n; ++r) fold_members[at(selection.folds[at(r)])].push_back(r);
  // Each column around its mean, so that the sums of products lose little to cancellation.
  std::vector<double> shifts(at(candidates), 0.0);
  // The shift is the candidate's mean over its non-missing answers, and is zero only for a column
  // with no answers.
  for (int c = 0; c < candidates; ++c) {
    double sum = 0.0;
    long count = 0;
    for (const double value : inputs.candidates[at(c)]) {
      if (std::isnan(value)) continue;
      sum += value;
      ++count;
    }
    shifts[at(c)] = count > 0 ? sum / static_cast<double>(count) : 0.0;
  }
  // A user count overrides most_questions and may exceed it; refuse_inputs has already bounded it
  // by the candidate count.
  const int steps = request.questions ? *request.questions : std::min(request.most_questions, candidates);
  // Before the first step nothing is chosen, so every respondent counts as complete.
  StepContext step{inputs, shifts, selection.folds, fold_members, request.folds, {}, std::vector<char>(at(n), 1),
                   Moments(request.folds, k, 0)};
  for (int s = 0; s < steps; ++s) {
    std::vector<int> open;
    for (int c = 0; c < candidates; ++c) {
      if (std::find(step.chosen.begin(), step.chosen.end(), c) == step.chosen.end()) open.push_back(c);
    }
    // The base moments are rebuilt each step over the chosen questions and the currently complete
    // respondents, for try_candidate to copy.
    step.base = Moments(request.folds, k, static_cast<int>(step.chosen.size()));
    add_rows(inputs, shifts, selection.folds, step.chosen, step.complete, 0, true, step.base);
    std::vector<std::optional<TypingAccuracy>> results(open.size());
    // Each part writes only its own slot of results, and the choice below is made afterwards in
    // candidate order, so thread count does not change it.
    detail::run_validity_parts(static_cast<int>(open.size()), request.threads,
                               [&](int part) { results[at(part)] = try_candidate(step, open[at(part)]); });
    int best = -1;
    for (std::size_t i = 0; i < open.size(); ++i) {
      // A candidate whose rule could not be fitted in some fold, or whose accuracy is NaN, stands
      // aside for this step.
      if (!results[i] || std::isnan(results[i]->accuracy)) continue;
      if (best < 0 || results[i]->accuracy > results[at(best)]->accuracy) best = static_cast<int>(i);
    }
    // With no usable candidate the selection stops early; the checks after the loop decide if that
    // is an error.
    if (best < 0) break;
    const int added = open[at(best)];
    step.chosen.push_back(added);
    // Respondents missing the added question stay excluded from all later steps.
    for (int r = 0; r < n; ++r) {
      if (std::isnan(inputs.candidates[at(added)][at(r)])) step.complete[at(r)] = 0;
    }
    TypingStep record;
    record.questions = step.chosen;
    record.accuracy = *results[at(best)];
    // left_out counts respondents lacking an answer to at least one chosen question.
    record.left_out = static_cast<int>(std::count(step.complete.begin(), step.complete.end(), 0));
    selection.steps.push_back(std::move(record));
  }
  if (selection.steps.empty()) throw TypingError("No candidate question can start a typing rule.");
  if (request.questions) {
    // Stopping early before the user's count means that count cannot be reached at all.
    if (static_cast<int>(selection.steps.size()) < *request.questions) {
      throw TypingError("Only " + std::to_string(selection.steps.size()) + " questions can be added before every " +
                        "remaining candidate makes the covariance singular; ask for fewer.");
    }
    selection.chosen = *request.questions;
    selection.chosen_by_user = true;
  } else {
    double best = -std::numeric_limits<double>::infinity();
    for (const TypingStep& s : selection.steps) best = std::max(best, s.accuracy.accuracy);
    for (std::size_t s = 0; s < selection.steps.size(); ++s) {
      // The smallest count within the margin wins: with accuracies 70, 78.8 and 79.5, the best is
      // 79.5, and 78.8 is within 1.0, so two questions are chosen.
      if (selection.steps[s].accuracy.accuracy >= best - TYPING_ACCURACY_MARGIN) {
        selection.chosen = static_cast<int>(s) + 1;
        break;
      }
    }
  }
  return selection;
}

}  // namespace korvan
