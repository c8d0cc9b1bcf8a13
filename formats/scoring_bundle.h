// The scoring bundle: one self-contained JSON file with all that places a new respondent in a
// run's solution: the clustering variables as the survey names them, the preparation's constants
// (formats/prep_record.h), the solution's final 32-bit centres in the respondent file's cluster
// numbering, the outlier rule, the segments with their names and the study's sizes, and the run's
// title and date. Whatever scores from a bundle reads nothing else of the study.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/prep_record.h"

namespace korvan {

inline constexpr int SCORING_BUNDLE_VERSION = 1;

struct BundleSegment {
  int number = 0;     // 1 to k, as in the respondent file
  std::string name;   // "Segment 1" until the user renames it
  int study_size = 0;  // respondents of the study in it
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
};

class ScoringBundleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bundle as JSON; the same bundle gives the same bytes, and every centre reads back to the
// same 32-bit value.
std::string scoring_bundle_text(const ScoringBundle& bundle);

// Reads a bundle's text; throws ScoringBundleError naming what is missing or out of range, and
// for a bundle of another version.
ScoringBundle parse_scoring_bundle(const std::string& text);

// Reads the file; throws ScoringBundleError naming it.
ScoringBundle read_scoring_bundle(const std::string& path);

}  // namespace korvan
