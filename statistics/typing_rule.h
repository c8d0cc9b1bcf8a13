// The typing rule of a solution: a few questions and Fisher's linear discriminant on them, which
// give a new respondent a segment from their answers alone, chosen by forward stepwise selection
// on cross-validated accuracy. In memory only: the caller reads the files and writes the outputs.
//
// The discriminant: with the pooled within-segment covariance S of the questions (the sums of
// squares and products around each segment's means, over n - k) and the segments' shares p_g of
// the respondents fitted as priors, segment g scores x by a_g . x + c_g, where a_g = S^-1 m_g and
// c_g = -m_g . a_g / 2 + ln p_g. The highest score wins; of equal scores the lowest segment.
//
// The cross-validation: every respondent of a segment goes into one of `folds` folds, dealt as
// follows. The respondents of segment 1, in their order, are shuffled by a Fisher-Yates shuffle
// whose draws come from ValidityGenerator(seed) (statistics/validity_random.h: step i swaps place
// i with place i + draw_below(count - i)), then dealt to the folds in turn; segment 2's follow,
// the same generator going on and the dealing going on at the fold after the last one dealt, and
// so on. Each fold is classified by the rule fitted on the others.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvan {

// A request the typing rule cannot satisfy, said in the user's terms: a singular covariance (its
// question named), a segment too small for the folds, a question without variance, more
// questions asked for than there are candidates.
class TypingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int TYPING_FOLDS = 10;
inline constexpr int DEFAULT_TYPING_QUESTIONS = 10;
inline constexpr std::uint64_t DEFAULT_TYPING_SEED = 20070601;
// A chosen count's accuracy may be this many percentage points below the best count's.
inline constexpr double TYPING_ACCURACY_MARGIN = 1.0;

// The respondents to type: each one's segment (1 to k) and their answers to the candidate
// questions, NaN where missing.
struct TypingInputs {
  int segments = 0;                                  // k
  std::vector<int> segment;                          // per respondent, 1 .. k
  std::vector<std::vector<double>> candidates;       // [candidate][respondent]
  std::vector<std::string> names;                    // per candidate, as messages name it

  int respondents() const { return static_cast<int>(segment.size()); }
  int candidate_count() const { return static_cast<int>(candidates.size()); }
};

struct DiscriminantRule {
  std::vector<int> questions;                     // candidates, in the order of their coefficients
  std::vector<std::vector<double>> coefficients;  // [segment - 1][question]
  std::vector<double> constants;                  // per segment
  std::vector<double> priors;                     // per segment: its share of the fitted respondents
  int fitted = 0;                                 // respondents with every answer

  // The segment (1 to k) of the answers, one per question in the rule's order.
  int classify(const double* answers) const;
};

// The rule on `questions` (candidate indexes), fitted on every respondent who answered them all.
// Throws TypingError when a segment has nobody to fit, when there are no more respondents than
// segments, or when the covariance is singular: the first question, in the rule's order, whose
// within-segment variance the ones before it leave (almost) nothing of is named.
DiscriminantRule fit_discriminant(const TypingInputs& inputs, const std::vector<int>& questions);

// Cross-validated accuracy, in percent: mean, lowest and highest over the folds that tested
// anybody, per segment over all folds (NaN for a segment nobody of which was tested), and the
// confusion matrix [segment - 1][assigned - 1] of every tested respondent.
struct TypingAccuracy {
  double accuracy = 0.0;
  double accuracy_min = 0.0;
  double accuracy_max = 0.0;
  std::vector<double> segment_accuracy;
  std::vector<std::vector<int>> confusion;
  int tested = 0;
};

struct TypingStep {
  std::vector<int> questions;  // the chosen questions so far, in the order they were added
  TypingAccuracy accuracy;
  int left_out = 0;            // respondents without an answer to one of them
};

struct TypingSelectionRequest {
  int most_questions = DEFAULT_TYPING_QUESTIONS;  // steps, unless `questions` says more
  std::optional<int> questions;                   // the count the user chose
  int folds = TYPING_FOLDS;
  std::uint64_t seed = DEFAULT_TYPING_SEED;
  int threads = 1;
};

struct TypingSelection {
  std::vector<TypingStep> steps;  // step s holds s + 1 questions
  int chosen = 0;                 // the chosen number of questions
  bool chosen_by_user = false;
  TypingAccuracy reference;       // the nearest-centre rule on all the clustering variables
  std::vector<int> folds;         // each respondent's fold
};

// Each respondent's fold, dealt as the header says.
std::vector<int> typing_folds(const std::vector<int>& segment, int segments, int folds, std::uint64_t seed);

// The nearest-centre rule on `variables` ([variable][respondent], no missing values), its
// centres the means of each fold's training respondents, over the same folds.
TypingAccuracy nearest_centre_accuracy(const std::vector<std::vector<double>>& variables, const std::vector<int>& segment,
                                       int segments, const std::vector<int>& folds);

// Forward stepwise selection: at each step the candidate whose addition gives the highest
// cross-validated mean accuracy (of equal ones the first), a candidate that would make a fold's
// covariance singular or leave a fold's training without a segment standing aside for that step.
// The steps run to request.questions when given, else to the smaller of most_questions and the
// candidates; the chosen count is the user's, else the smallest within TYPING_ACCURACY_MARGIN of
// the best. Threads share the candidates of a step; the result is the same at any number.
// `reference_variables` gives the reference line. Throws TypingError for a segment with fewer
// respondents than folds, a candidate without variance, more questions asked for than candidates,
// and a step at which no candidate can be added before the user's count is reached.
TypingSelection select_typing_questions(const TypingInputs& inputs,
                                        const std::vector<std::vector<double>>& reference_variables,
                                        const TypingSelectionRequest& request);

}  // namespace korvan
