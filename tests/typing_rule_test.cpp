// The typing rule: the discriminant against a computation written here, the stepwise selection on
// data whose answer is known, its refusals, and the same result at 1 and 8 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "statistics/typing_rule.h"
#include "statistics/validity_random.h"

namespace korvan {
namespace {

// Three segments, three questions, five respondents each; every value made by hand.
TypingInputs hand_made() {
  TypingInputs inputs;
  // Segments are numbered from 1. segment[r] is respondent r's segment, so the 15 respondents come
  // as five of segment 1, then five of 2, then five of 3.
  inputs.segments = 3;
  inputs.segment = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
  // Candidates are laid out as [question][respondent]: each inner list is one question's 15
  // answers, in the same respondent order as segment.
  inputs.candidates = {
      {1, 2, 2, 3, 1.5, 5, 6, 5.5, 7, 6, 2, 3, 2.5, 1, 2},
      {4, 3, 5, 4, 4.5, 2, 1, 2.5, 1, 2, 7, 6, 8, 6.5, 7},
      {0.5, 1, 0, 2, 1, 1, 3, 2, 1.5, 2, 4, 2, 3, 3.5, 5},
  };
  inputs.names = {"q1", "q2", "q3"};
  return inputs;
}

// Fisher's rule computed apart: means and pooled covariance in long double, the inverse by
// Gauss-Jordan elimination with partial pivoting.
struct PlainRule {
  // One row per segment, with one coefficient per chosen question, in the order the questions were
  // given.
  std::vector<std::vector<long double>> coefficients;
  // One constant per segment: minus half of m' S^-1 m, plus the log of the segment's share of the
  // respondents.
  std::vector<long double> constants;
};

// questions index inputs.candidates, and their order sets the order of the coefficients. Means are
// divided by each segment's count, so every segment from 1 to k is expected to have respondents.
PlainRule plain_rule(const TypingInputs& inputs, const std::vector<int>& questions) {
  const int k = inputs.segments;
  const std::size_t q = questions.size();
  const int n = inputs.respondents();
  std::vector<std::vector<long double>> means(k, std::vector<long double>(q, 0));
  std::vector<int> counts(k, 0);
  for (int r = 0; r < n; ++r) {
    // Segment numbers start at 1, so they are shifted to index means and counts.
    ++counts[inputs.segment[r] - 1];
    for (std::size_t j = 0; j < q; ++j) means[inputs.segment[r] - 1][j] += inputs.candidates[questions[j]][r];
  }
  for (int g = 0; g < k; ++g) {
    for (auto& m : means[g]) m /= counts[g];
  }
  // s is an augmented q by 2q matrix. The left half gathers the within-segment cross products. The
  // right half becomes the identity at the scaling step, so elimination leaves the inverse there.
  std::vector<std::vector<long double>> s(q, std::vector<long double>(2 * q, 0));
  for (int r = 0; r < n; ++r) {
    const int g = inputs.segment[r] - 1;
    for (std::size_t i = 0; i < q; ++i) {
      for (std::size_t j = 0; j < q; ++j) {
        s[i][j] += (inputs.candidates[questions[i]][r] - means[g][i]) * (inputs.candidates[questions[j]][r] - means[g][j]);
      }
    }
  }
  for (std::size_t i = 0; i < q; ++i) {
    // The pooled covariance is divided by n - k degrees of freedom. For hand_made that is 15 - 3 =
    // 12.
    for (std::size_t j = 0; j < q; ++j) s[i][j] /= (n - k);
    s[i][q + i] = 1;
  }
  // Gauss-Jordan elimination, column by column. The row with the largest absolute entry in the
  // column is swapped up, scaled so the pivot is 1, and then subtracted from every other row to
  // clear the column. The same steps applied to the right half turn the identity into S^-1.
  for (std::size_t c = 0; c < q; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < q; ++r) {
      if (std::fabs(s[r][c]) > std::fabs(s[pivot][c])) pivot = r;
    }
    std::swap(s[c], s[pivot]);
    const long double d = s[c][c];
    for (auto& value : s[c]) value /= d;
    for (std::size_t r = 0; r < q; ++r) {
      if (r == c) continue;
      const long double f = s[r][c];
      for (std::size_t j = 0; j < 2 * q; ++j) s[r][j] -= f * s[c][j];
    }
  }
  PlainRule rule;
  for (int g = 0; g < k; ++g) {
    std::vector<long double> a(q, 0);
    long double product = 0;
    for (std::size_t i = 0; i < q; ++i) {
      // a = S^-1 m_g, read from the right half of s at columns q + j.
      for (std::size_t j = 0; j < q; ++j) a[i] += s[i][q + j] * means[g][j];
      product += a[i] * means[g][i];
    }
    rule.coefficients.push_back(a);
    // Each segment of hand_made has 5 of 15 respondents, so every constant gets log(1/3).
    rule.constants.push_back(-product / 2 + std::log(static_cast<long double>(counts[g]) / n));
  }
  return rule;
}

TEST(TypingRule, CoefficientsAndConstantsMatchAPlainComputation) {
  const TypingInputs inputs = hand_made();
  // Three subsets are compared: one question, a pair given in reverse order (the coefficients must
  // follow the order given), and all three.
  for (const std::vector<int>& questions : {std::vector<int>{0}, std::vector<int>{2, 0}, std::vector<int>{0, 1, 2}}) {
    const DiscriminantRule rule = fit_discriminant(inputs, questions);
    const PlainRule plain = plain_rule(inputs, questions);
    ASSERT_EQ(rule.coefficients.size(), 3u);
    for (int g = 0; g < 3; ++g) {
      for (std::size_t j = 0; j < questions.size(); ++j) {
        EXPECT_NEAR(rule.coefficients[g][j], static_cast<double>(plain.coefficients[g][j]), 1e-9) << g << " " << j;
      }
      EXPECT_NEAR(rule.constants[g], static_cast<double>(plain.constants[g]), 1e-9) << g;
      // The priors are the segments' shares of the respondents: 5 of 15 each.
      EXPECT_DOUBLE_EQ(rule.priors[g], 5.0 / 15.0);
    }
  }
}

// A segment's score is its constant plus its coefficient times the answer. Where scores tie, the
// lowest segment number is returned, whether all three tie or only segments 2 and 3.
TEST(TypingRule, EqualScoresGoToTheLowestSegment) {
  DiscriminantRule rule;
  rule.questions = {0};
  rule.coefficients = {{1.0}, {2.0}, {2.0}};
  rule.constants = {1.0, 0.0, 0.0};
  const double one = 1.0;
  EXPECT_EQ(rule.classify(&one), 1);  // 2, 2, 2
  const double two = 2.0;
  EXPECT_EQ(rule.classify(&two), 2);  // 3, 4, 4
}

TEST(TypingRule, ASingularCovarianceNamesTheQuestion) {
  TypingInputs inputs = hand_made();
  // The added question is 2 q1 + 1, an exact linear function of q1. A rule holding both has a
  // singular pooled covariance.
  inputs.candidates.push_back(inputs.candidates[0]);
  for (double& value : inputs.candidates.back()) value = 2.0 * value + 1.0;
  inputs.names.push_back("q1 twice");
  try {
    // In the order {1, 0, 3}, the duplicate comes after q1, and the message is expected to name
    // it.
    fit_discriminant(inputs, {1, 0, 3});
    FAIL() << "a singular covariance was accepted";
  } catch (const TypingError& error) {
    EXPECT_NE(std::string(error.what()).find("q1 twice adds nothing"), std::string::npos) << error.what();
  }
}

// Segments at (0, 0), (10, 0) and (0, 10) on questions 2 and 4, apart by far more than their
// spread; the other questions are noise. Either question alone mixes two segments.
TypingInputs separable(int per_segment, std::uint64_t seed) {
  // Segment g gets per_segment consecutive respondents. Every question draws a noise value of 5
  // times draw_unit, and questions 2 and 4 then take the segment's centre plus draw_unit minus
  // 0.5.
  ValidityGenerator generator(seed);
  TypingInputs inputs;
  inputs.segments = 3;
  inputs.candidates.assign(6, {});
  for (int c = 0; c < 6; ++c) inputs.names.push_back("q" + std::to_string(c));
  const double centre[3][2] = {{0, 0}, {10, 0}, {0, 10}};
  for (int g = 1; g <= 3; ++g) {
    for (int i = 0; i < per_segment; ++i) {
      inputs.segment.push_back(g);
      for (int c = 0; c < 6; ++c) {
        // The noise value is drawn even for questions 2 and 4, where it is then replaced, so each
        // question takes the same number of draws from the generator.
        double value = 5.0 * draw_unit(generator);
        if (c == 2) value = centre[g - 1][0] + draw_unit(generator) - 0.5;
        if (c == 4) value = centre[g - 1][1] + draw_unit(generator) - 0.5;
        inputs.candidates[c].push_back(value);
      }
    }
  }
  return inputs;
}

TEST(TypingSelection, TheTwoSeparatingQuestionsComeFirstAndTypeEveryone) {
  // 30 respondents per segment, 90 in all; most_questions of 4 gives four steps, and steps[1] is
  // the rule of two questions.
  const TypingInputs inputs = separable(30, 7);
  TypingSelectionRequest request;
  request.most_questions = 4;
  const TypingSelection selection = select_typing_questions(inputs, inputs.candidates, request);
  ASSERT_EQ(selection.steps.size(), 4u);
  const std::vector<int>& two = selection.steps[1].questions;
  EXPECT_TRUE((two == std::vector<int>{2, 4}) || (two == std::vector<int>{4, 2}));
  EXPECT_EQ(selection.steps[1].accuracy.accuracy, 100.0);
  EXPECT_EQ(selection.steps[1].accuracy.accuracy_min, 100.0);
  EXPECT_LT(selection.steps[0].accuracy.accuracy, 80.0);
  EXPECT_EQ(selection.chosen, 2);
  EXPECT_FALSE(selection.chosen_by_user);
  EXPECT_EQ(selection.reference.accuracy, 100.0);
  for (const double segment : selection.steps[1].accuracy.segment_accuracy) EXPECT_EQ(segment, 100.0);
  // The folds: every segment spread over all ten, as evenly as it goes.
  for (int g = 1; g <= 3; ++g) {
    std::vector<int> per_fold(TYPING_FOLDS, 0);
    for (int r = 0; r < inputs.respondents(); ++r) {
      if (inputs.segment[r] == g) ++per_fold[selection.folds[r]];
    }
    // 30 respondents of a segment over ten folds give exactly 3 in each fold.
    for (const int count : per_fold) EXPECT_EQ(count, 3);
  }
  // The user's count stands even where fewer questions would do.
  request.questions = 3;
  // With request.questions set, chosen follows the request, 3, rather than the 2 that already type
  // everyone.
  EXPECT_EQ(select_typing_questions(inputs, inputs.candidates, request).chosen, 3);
}

TEST(TypingSelection, Refusals) {
  struct Case {
    const char* what;
    int per_segment;
    bool constant_candidate;
    std::optional<int> questions;
    const char* said;
  };
  // Each case starts from separable data with seed 3, and the expected text is matched as a
  // substring of what(). Nine per segment is under the ten folds, candidate 5 is made a constant
  // 4.0, and 7 exceeds the 6 candidates.
  const Case cases[] = {
      {"too few respondents in a segment for the folds", 9, false, std::nullopt,
       "Segment 1 has 9 respondents; the 10-fold cross-validation needs at least 10 in every segment."},
      {"a candidate without variance", 20, true, std::nullopt, "q5 has no variance"},
      {"more questions than candidates", 20, false, 7, "7 questions are asked for, but there are only 6 candidates."},
  };
  for (const Case& c : cases) {
    TypingInputs inputs = separable(c.per_segment, 3);
    if (c.constant_candidate) inputs.candidates[5].assign(inputs.candidates[5].size(), 4.0);
    TypingSelectionRequest request;
    request.questions = c.questions;
    try {
      select_typing_questions(inputs, inputs.candidates, request);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const TypingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

// Compares the object representations rather than using ==, so 0.0 and -0.0 differ and a NaN
// matches a NaN of the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const TypingAccuracy& a, const TypingAccuracy& b) {
  EXPECT_TRUE(same_bits(a.accuracy, b.accuracy));
  EXPECT_TRUE(same_bits(a.accuracy_min, b.accuracy_min));
  EXPECT_TRUE(same_bits(a.accuracy_max, b.accuracy_max));
  ASSERT_EQ(a.segment_accuracy.size(), b.segment_accuracy.size());
  for (std::size_t g = 0; g < a.segment_accuracy.size(); ++g) EXPECT_TRUE(same_bits(a.segment_accuracy[g], b.segment_accuracy[g]));
  EXPECT_EQ(a.confusion, b.confusion);
}

// Four overlapping segments of 400 respondents on 40 candidates, some with missing answers.
TypingInputs overlapping() {
  // Segments are drawn for all 400 respondents before any answer. Only every fifth candidate (c %
  // 5 == 0) is shifted by its segment, by segment times 0.3 times (1 + c % 3). Candidates with c %
  // 7 == 3 (3, 10, 17, 24, 31 and 38) get a NaN wherever draw_below(generator, 20) gives 0.
  ValidityGenerator generator(11);
  TypingInputs inputs;
  inputs.segments = 4;
  const int n = 400;
  for (int r = 0; r < n; ++r) inputs.segment.push_back(1 + static_cast<int>(draw_below(generator, 4)));
  for (int c = 0; c < 40; ++c) {
    inputs.names.push_back("v" + std::to_string(c));
    std::vector<double> values;
    for (int r = 0; r < n; ++r) {
      double value = draw_unit(generator) * 4.0 + (c % 5 == 0 ? inputs.segment[r] * 0.3 * (1 + c % 3) : 0.0);
      if (c % 7 == 3 && draw_below(generator, 20) == 0) value = std::numeric_limits<double>::quiet_NaN();
      values.push_back(value);
    }
    inputs.candidates.push_back(values);
  }
  return inputs;
}

// At 1 and 8 threads every figure has the same bits, and respondents without an answer are
// counted out of their steps.
TEST(TypingSelection, TheSameAtOneAndEightThreads) {
  const TypingInputs inputs = overlapping();
  const int n = inputs.respondents();
  std::vector<std::vector<double>> reference;  // the candidates without missing answers
  for (int c = 0; c < 40; ++c) {
    if (c % 7 != 3) reference.push_back(inputs.candidates[c]);
  }
  TypingSelectionRequest request;
  request.most_questions = 8;
  request.threads = 1;
  const TypingSelection one = select_typing_questions(inputs, reference, request);
  request.threads = 8;
  const TypingSelection eight = select_typing_questions(inputs, reference, request);
  ASSERT_EQ(one.steps.size(), 8u);
  ASSERT_EQ(eight.steps.size(), 8u);
  EXPECT_EQ(one.chosen, eight.chosen);
  // Each step's questions and left_out count must match exactly, and expect_same compares its
  // accuracy figures bit for bit.
  for (std::size_t s = 0; s < one.steps.size(); ++s) {
    EXPECT_EQ(one.steps[s].questions, eight.steps[s].questions);
    EXPECT_EQ(one.steps[s].left_out, eight.steps[s].left_out);
    expect_same(one.steps[s].accuracy, eight.steps[s].accuracy);
  }
  expect_same(one.reference, eight.reference);
  // Every step's left-out respondents are those missing one of its questions.
  for (const TypingStep& step : one.steps) {
    int missing = 0;
    for (int r = 0; r < n; ++r) {
      bool any = false;
      for (const int c : step.questions) any = any || std::isnan(inputs.candidates[c][r]);
      missing += any;
    }
    EXPECT_EQ(step.left_out, missing);
    EXPECT_EQ(step.accuracy.tested, n - missing);
  }
}

// Every step's accuracy against the rule fitted apart on each fold's other respondents (those
// with all the step's answers) and tried on the fold's own.
TEST(TypingSelection, EveryStepIsTheCrossValidationDoneByHand) {
  const TypingInputs inputs = overlapping();
  const int n = inputs.respondents();
  std::vector<std::vector<double>> reference;
  for (int c = 0; c < 40; ++c) {
    if (c % 7 != 3) reference.push_back(inputs.candidates[c]);
  }
  TypingSelectionRequest request;
  request.most_questions = 5;
  request.threads = 3;
  const TypingSelection selection = select_typing_questions(inputs, reference, request);
  for (const TypingStep& step : selection.steps) {
    double sum = 0.0;
    std::vector<std::vector<int>> confusion(4, std::vector<int>(4, 0));
    // Each fold's training set is every respondent outside the fold, kept with all 40 candidates,
    // so step.questions index the same columns as in inputs.
    for (int f = 0; f < TYPING_FOLDS; ++f) {
      TypingInputs training;
      training.segments = 4;
      training.names = inputs.names;
      training.candidates.assign(40, {});
      for (int r = 0; r < n; ++r) {
        if (selection.folds[r] == f) continue;
        training.segment.push_back(inputs.segment[r]);
        for (int c = 0; c < 40; ++c) training.candidates[c].push_back(inputs.candidates[c][r]);
      }
      const DiscriminantRule rule = fit_discriminant(training, step.questions);
      int tested = 0;
      int right = 0;
      for (int r = 0; r < n; ++r) {
        if (selection.folds[r] != f) continue;
        std::vector<double> answers;
        for (const int c : step.questions) answers.push_back(inputs.candidates[c][r]);
        bool complete = true;
        for (const double answer : answers) complete = complete && !std::isnan(answer);
        // Respondents lacking any of the step's answers are skipped and count neither as tested
        // nor as right.
        if (!complete) continue;
        const int typed = rule.classify(answers.data());
        ++tested;
        right += typed == inputs.segment[r];
        ++confusion[inputs.segment[r] - 1][typed - 1];
      }
      // The accuracy is the mean of the per-fold percentages, not right over tested pooled. For
      // example, folds of 38 of 40 and 30 of 40 give 95 and 75, a mean of 85.
      sum += 100.0 * right / tested;
    }
    EXPECT_NEAR(step.accuracy.accuracy, sum / TYPING_FOLDS, 1e-9) << step.questions.size();
    // The confusion matrix has a row for each true segment and a column for each typed segment,
    // summed over all folds.
    EXPECT_EQ(step.accuracy.confusion, confusion) << step.questions.size();
  }
}

}  // namespace
}  // namespace korvan
