// "prep.%02d.json", what clusprep records of each run it prepares, for the programs that come
// after it: the survey file the run's data file was made from, so that no output of a companion
// replaces it, whatever name the command gives. Written with the run's data and labels files as
// one (formats/pair_journal.h); runs prepared before the record existed have none.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/file_names.h"

namespace korvan {

// Version 2 adds the respondent weights and the preparation's details; a reader takes versions 1
// and 2.
inline constexpr int PREP_RECORD_VERSION = 2;

// A file as it was read: its absolute path, its device and inode, its size in bytes and the
// time it was last modified (seconds and nanoseconds since 1970).
struct FileIdentity {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
};

// The identity of the file at `path` (links followed) now; none when it cannot be looked at.
std::optional<FileIdentity> file_identity_of(const std::string& path);

// The respondent weights of a run prepared with a weight column: the column, the weights file
// beside the data file, and what the weights of the respondents kept come to.
struct PrepWeights {
  std::string column;  // the survey's weight column, as its header names it
  std::string file;    // "weights.%02d"
  int respondents = 0;
  double sum_of_weights = 0.0;
  double effective_sample_size = 0.0;  // Kish's
};

// ---- Version 2: what a later program needs to prepare new respondents the same way ----

// One clustering variable as the survey holds it, and the constants its preparation applied:
// a missing value filled with `fill_value` (the missing policy "mean"), then `mean` subtracted
// (centering and standardizing), then divided by `deviation` (standardizing), then multiplied by
// `weight`; a step not taken has no constant.
struct PrepVariable {
  std::string column;  // its name in the survey's header
  int position = 0;    // its column, counted from 1
  std::string label;   // the survey's variable label in full; empty when it has none
  std::vector<std::pair<std::string, std::string>> value_labels;  // code as the cell reads, label
  std::optional<double> fill_value;
  std::optional<double> mean;
  std::optional<double> deviation;
  std::optional<double> weight;
};

struct PrepDetails {
  std::string survey_name;    // the survey file's name, without its folder
  std::string survey_format;  // "csv", "sav", "zsav", "por", "dta", "sas7bdat" or "xpt"
  std::string respondent_column;
  int respondent_position = 0;      // counted from 1
  std::string missing = "refuse";   // "refuse", "drop" or "mean"
  std::string preprocessing = "none";  // "none", "center" or "standardize"
  std::vector<PrepVariable> variables;  // in the data file's order
};

struct PrepRecord {
  int run_number = 0;
  FileIdentity survey;
  std::optional<PrepWeights> weights;  // "weights": only for a run prepared with weights
  std::optional<PrepDetails> details;  // none in a record of version 1
};

class PrepRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record as JSON: "format", "version", "run", the "survey" object, where the run has
// respondent weights the "weights" object, and where the record has them the details of version
// 2; the same record gives the same bytes.
std::string prep_record_text(const PrepRecord& record);

// Reads a record's text of version 1 or 2; throws PrepRecordError naming the field that is missing, of the wrong
// kind or out of its range.
PrepRecord parse_prep_record(const std::string& text);

// The run's record in the current folder; none when the run has no record. Throws
// PrepRecordError, naming the file, when it cannot be read or is damaged.
std::optional<PrepRecord> read_prep_record(int run_number);

}  // namespace korvan
