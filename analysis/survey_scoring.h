// Scoring: a survey's respondents placed in a run's solution from its scoring bundle
// (formats/scoring_bundle.h), each prepared with the bundle's constants by the preparation's own
// arithmetic, rounded to 32 bits as the data file holds values, and given the nearest centre by
// the engine's own distance kernel and tie rule, or segment 0 where the outlier rule sets it
// aside. The survey is written again with two columns appended, the segment and the squared
// distance to its centre; a CSV survey is read and written as a stream, so that any number of
// rows takes the same memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/scoring_bundle.h"

namespace korvan {

// The names of the two columns appended.
inline constexpr const char* SEGMENT_COLUMN = "segment";
inline constexpr const char* SQUARED_DISTANCE_COLUMN = "squared_distance";
// Typed by the bundle's typing rule, the second column is the winning segment's score.
inline constexpr const char* TYPING_SCORE_COLUMN = "typing_score";

// The bundle of run `run_number`'s solution of `clusters` clusters, from its records in the
// current folder, with the typing rule of typing.NN.json where clustype made it for this solution
// (its counts of respondents and outliers the solution's) on the survey's own answers. Throws AnalysisError when the run has no such solution, its record
// predates the final centres, its prep record predates the preparation's details, or its typing
// record is damaged.
ScoringBundle bundle_of_run(int run_number, int clusters);

// Writes the bundle whole to `path` (a study's own file only when it is the run's bundle.NN.json).
// Throws AnalysisError, writing nothing, when the path is no file of its own.
void save_bundle(const ScoringBundle& bundle, const std::string& path);

// The preparation and the nearest-centre search of a bundle.
class SegmentScorer {
 public:
  explicit SegmentScorer(const ScoringBundle& bundle);
  int variables() const { return variables_; }
  // A respondent's survey values (NaN missing) as the data file would hold them; false when a
  // value is missing and the run fills none in, or when a prepared value is no 32-bit number.
  bool prepare(const double* survey_values, float* prepared) const;
  // The segments (0 an outlier) and squared distances of `count` prepared respondents, values
  // `variables()` floats apart.
  void score(const float* prepared, int count, std::int16_t* segment, double* distance) const;

 private:
  struct Tables;
  std::shared_ptr<const Tables> tables_;
  int variables_ = 0;
};

struct ScoreRequest {
  std::string survey_path;
  std::string respondent_column;  // a header name or a 1-based position
  std::string output_path;        // .csv (.tsv, .txt), .xlsx, or .sav from an SPSS survey
  int threads = 1;
  // Segments by the bundle's typing rule from the answers to its questions alone, in place of the
  // nearest centre; a row missing an answer gets no segment.
  bool typing = false;
};

struct ScoreCounts {
  long rows = 0;
  std::vector<long> segments;  // [segment], 0 the outliers
  long missing = 0;            // rows left without a segment for a missing value
};

// Scores the survey and writes it whole to the output. Throws AnalysisError, writing nothing, for
// an output that is no file of its own (or a study's file other than the run's scored.NN files),
// of no known ending; a survey that cannot be read, lacks the respondent column or a clustering
// variable, already has a column of the appended names, holds a row without a whole respondent
// number or text in a clustering variable, and when typing is asked of a bundle without a rule.
ScoreCounts score_survey(const ScoringBundle& bundle, const ScoreRequest& request);

// What was scored, per segment against the study, with a warning where a segment's share moved
// by more than 10 points or the share of outliers tripled.
std::vector<std::string> score_summary_lines(const ScoringBundle& bundle, const ScoreRequest& request,
                                             const ScoreCounts& counts);

}  // namespace korvan
