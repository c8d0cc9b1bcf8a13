// Preparing a run's data file and labels file from a survey export: the one road that both the
// command line and the form of clusprep take.
#pragma once

#include <string>
#include <vector>

#include "prep/preprocessing.h"
#include "prep/respondent_table.h"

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
  bool labels_from_names = false;  // labels from the names even where the file has variable labels
};

struct PrepSummary {
  std::string data_file;
  std::string labels_file;
  int respondents = 0;
  int variables = 0;
  int dropped = 0;    // respondents left out for a missing value
  int filled = 0;     // missing values filled with their variable's mean
  long left_out = 0;  // respondents after the first ones kept
  int numbered_labels = 0;  // header names with no letter or digit, labelled "Variable n"
  int variable_labels = 0;  // labels made from the file's variable labels
  bool standardized = false;
  bool centered = false;
  bool weighted = false;
};

// Reads, checks, preprocesses and writes. Throws PrepError, having written nothing, for any fault
// of the request or the export.
PrepSummary prepare_data(const PrepRequest& request);

// What a preparation did, in lines of at most 70 characters for the screen and the terminal.
std::vector<std::string> summary_lines(const PrepSummary& summary);

}  // namespace korvan
