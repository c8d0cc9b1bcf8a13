// "prep.%02d.json", what clusprep records of each run it prepares, for the programs that come
// after it: the survey file the run's data file was made from, so that no output of a companion
// replaces it, whatever name the command gives. Written with the run's data and labels files as
// one (formats/pair_journal.h); runs prepared before the record existed have none.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "formats/file_names.h"

namespace korvan {

// Version 2 adds the respondent weights; a reader takes versions 1 and 2.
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

struct PrepRecord {
  int run_number = 0;
  FileIdentity survey;
  std::optional<PrepWeights> weights;  // "weights": only for a run prepared with weights
};

class PrepRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record as JSON: "format", "version", "run", the "survey" object and, where the run has
// respondent weights, the "weights" object; the same record gives
// the same bytes.
std::string prep_record_text(const PrepRecord& record);

// Reads a record's text; throws PrepRecordError naming the field that is missing, of the wrong
// kind or out of its range.
PrepRecord parse_prep_record(const std::string& text);

// The run's record in the current folder; none when the run has no record. Throws
// PrepRecordError, naming the file, when it cannot be read or is damaged.
std::optional<PrepRecord> read_prep_record(int run_number);

}  // namespace korvan
