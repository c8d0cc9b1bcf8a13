// Preparing a run's data file and labels file from a survey export: the one road that both the
// command line and the form of clusprep take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prep/preprocessing.h"
#include "statistics/survey_weights.h"
#include "survey/respondent_table.h"

namespace korvan {

struct PrepRequest {
  std::string csv_path;
  int run_number = 0;                  // 1 to MAX_RUNS
  std::string respondent_column;       // a header name or a 1-based position
  std::vector<std::string> variables;  // names, positions or ranges of them
  Preprocessing preprocessing;
  MissingValues missing = MissingValues::REFUSE;
  bool keep_first = false;  // more respondents than the engine takes: keep the first ones
  bool replace = false;     // replace a run's existing files
  int sample = 0;           // above 0: a random sample of this many respondents
  std::uint64_t seed = 1;   // the sample's seed: the same seed draws the same sample
  bool labels_from_names = false;  // labels from the names even where the file has variable labels
  // The respondent weight column, by its header name or 1-based position; empty: no weights.
  std::string weight_column{};
};

struct PrepSummary {
  std::string data_file;
  std::string labels_file;
  int respondents = 0;
  int variables = 0;
  int dropped = 0;    // respondents left out for a missing value
  int filled = 0;     // missing values filled with their variable's mean
  long left_out = 0;  // respondents after the first ones kept
  long sampled_from = 0;  // respondents the sample was drawn from; 0 without a sample
  std::uint64_t seed = 0;
  int numbered_labels = 0;  // header names with no letter or digit, labelled "Variable n"
  int variable_labels = 0;  // labels made from the file's variable labels
  bool standardized = false;
  bool centered = false;
  bool weighted = false;
  // With a respondent weight column: its title, and the prepared respondents' weights (summed,
  // with Kish's effective sample size) beside the respondents left out for their weight.
  std::string weight_column{};
  WeightAccount weights;
};

// Reads, checks, preprocesses and writes. Throws PrepError, having written nothing, for any fault
// of the request or the export.
PrepSummary prepare_data(const PrepRequest& request);

// Writes the run's respondents and variables into "control.00"; a run not yet there is added
// with a new run's values and the export's file name as its title. Returns the line that says
// so; throws PrepError, the files written, when "control.00" cannot be changed.
std::string record_run_in_control(const PrepRequest& request, const PrepSummary& summary);

// What a preparation did, in lines of at most 70 characters for the screen and the terminal.
std::vector<std::string> summary_lines(const PrepSummary& summary);

}  // namespace korvan
