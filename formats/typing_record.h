// "typing.%02d.json", the typing tool clustype made of a run's solution: the chosen questions in
// the order the selection added them, the rule's coefficients, constants and priors per segment,
// every step of the selection with its cross-validated accuracy, the nearest-centre reference, the
// confusion matrix of the chosen count and the seed of the folds. Replaced whole on every run of
// clustype. The first field is "questions", so that a reader who wants only them stops early.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvan {

inline constexpr int TYPING_RECORD_VERSION = 1;

std::string typing_record_file_name(int run_number);
// The workbook made beside it, "typing.%02d.xlsx".
std::string typing_workbook_file_name(int run_number);

struct TypingQuestion {
  std::string name;
  std::string label;
  double lowest = 0.0;   // the answers' range among the typed respondents
  double highest = 0.0;
};

// Accuracies in percent; a segment nobody of which was tested has none (NaN, null in the file).
struct TypingRecordAccuracy {
  double accuracy = 0.0;
  double accuracy_min = 0.0;
  double accuracy_max = 0.0;
  std::vector<double> segment_accuracy;
};

struct TypingRecordStep {
  std::vector<std::string> questions;  // names, in the order they were added
  TypingRecordAccuracy accuracy;
  int left_out = 0;                    // respondents without an answer to one of them
};

struct TypingRecord {
  std::vector<TypingQuestion> questions;
  std::vector<std::vector<double>> coefficients;  // [segment - 1][question]
  std::vector<double> constants;
  std::vector<double> priors;
  std::vector<TypingRecordStep> steps;
  TypingRecordAccuracy reference_accuracy;
  std::vector<std::vector<int>> confusion;  // [segment - 1][assigned - 1], of the chosen count
  std::uint64_t seed = 0;
  int folds = 0;
  int run_number = 0;
  int clusters = 0;
  bool chosen_by_user = false;  // the count is the user's, not the smallest within a point of the best
  std::string candidates;       // "clustering variables", or the survey file they came from
  int respondents = 0;          // typed: clustered, with a row where the candidates come from a survey
  int outliers = 0;             // left out
  int without_row = 0;          // left out: no row in the survey
  // The rule takes the survey's own answers, as its columns hold them (the preparation's constants
  // folded into the coefficients and constants); otherwise the values of the run's data file.
  // "answers" in the file, "survey" or "data file"; a record without it takes the survey's answers
  // exactly when its candidates came from a survey.
  bool survey_answers = false;

  int segments() const { return static_cast<int>(constants.size()); }
};

// The record as JSON; the same record gives the same bytes.
std::string typing_record_text(const TypingRecord& record);

class TypingRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a record written by typing_record_text; throws TypingRecordError naming what is wrong.
TypingRecord parse_typing_record(const std::string& text);
// Reads the run's "typing.%02d.json" from the current folder, or nothing when there is none;
// throws TypingRecordError naming the file and what is wrong with it.
std::optional<TypingRecord> read_typing_record(int run_number);

}  // namespace korvan
