// Writing the files of a batch from a program: the data file in its binary layout, the labels
// file and the control file. Used by the demo generator and the tests' fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/run_control.h"

namespace korvan {

struct RespondentRecord {
  std::int32_t respondent_number = 0;
  std::vector<float> values;
};

struct DataFileFlags {
  std::int16_t standardized = 0;
  std::int16_t centered = 0;
  std::int16_t weighted = 0;
};

// The bytes of a data file: the 8-byte header (flags and `file_variables`), then the records.
std::string data_file_bytes(const DataFileFlags& flags, std::int16_t file_variables,
                            const std::vector<RespondentRecord>& records);
// Labels, one per line, each line ended by carriage return and line feed.
std::string labels_file_text(const std::vector<std::string>& labels);
// The control file of the given runs, in the order given.
std::string control_file_text(const std::vector<RunControl>& runs);

bool write_file(const std::string& path, const std::string& bytes);

// The values of a new run as the control values editor proposes them.
RunControl default_run(int run_number, const std::string& title, int respondents, int variables);

}  // namespace korvan
