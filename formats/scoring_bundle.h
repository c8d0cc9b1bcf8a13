// The scoring bundle: one self-contained JSON file with all that places a new respondent in a
// run's solution: the clustering variables as the survey names them, the preparation's constants
// (formats/prep_record.h), the solution's final 32-bit centres in the respondent file's cluster
// numbering, the outlier rule, the segments with their names and the study's sizes, and the run's
// title and date, and where clustype made one for the solution, its typing rule. Whatever scores
// from a bundle reads nothing else of the study.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/prep_record.h"

namespace korvan {

// Version 2 carries the typing rule; a bundle without one is written as version 1, and a reader
// takes both.
inline constexpr int SCORING_BUNDLE_VERSION = 2;

struct BundleSegment {
  int number = 0;     // 1 to k, as in the respondent file
  std::string name;   // "Segment 1" until the user renames it
  int study_size = 0;  // respondents of the study in it
};

// The typing rule of the solution (formats/typing_record.h), on the survey's own answers: one
// linear score per segment over the questions, the highest winning, of equal ones the lowest.
struct BundleTypingRule {
  std::vector<std::string> columns;               // the questions, as the survey's header names them
  std::vector<std::string> labels;                // per question; empty when it has none
  std::vector<std::vector<double>> coefficients;  // [segment - 1][question]
  std::vector<double> constants;                  // per segment
};

struct ScoringBundle {
  int run_number = 0;
  std::string title;
  std::string date;  // when the run finished, "YYYY-MM-DD HH:MM:SS" (UTC)
  PrepDetails preparation;  // the survey, its respondent column, the variables and their constants
  int clusters = 0;
  std::vector<std::vector<float>> centres;  // [segment - 1][variable]
  int outlier_distance = 0;                 // 0: no respondent is set aside
  std::optional<double> outlier_threshold;  // squared distance above which one is (segment 0)
  std::vector<BundleSegment> segments;
  int study_respondents = 0;
  int study_outliers = 0;
  std::optional<BundleTypingRule> typing;
};

class ScoringBundleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bundle as JSON; the same bundle gives the same bytes, and every centre reads back to the
// same 32-bit value.
std::string scoring_bundle_text(const ScoringBundle& bundle);

// Reads a bundle's text; throws ScoringBundleError naming what is missing or out of range, and
// for a bundle of a version this program does not read.
ScoringBundle parse_scoring_bundle(const std::string& text);

// Reads the file; throws ScoringBundleError naming it.
ScoringBundle read_scoring_bundle(const std::string& path);

}  // namespace korvan
