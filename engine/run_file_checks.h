// The engine's checks of a run's files before its first step, and the error screens of the data
// file and the labels file: every refusal ends the program on its screen.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/thread_pool.h"
#include "formats/data_file.h"

namespace korvan {

// The data-file error screen: kind 1 "NO CLUSDAT FILE IS AVAILABLE.", kind 2 "THERE IS AN
// ERROR READING THE CLUSDAT FILE.", with the location code of the place that met the fault and
// an optional line that says why.
[[noreturn]] void data_file_error(int kind, int location_code, const std::string& reason = {});

// Location codes of data_file_error.
enum DataFileLocation : int {
  LOCATION_RUN_CHECKS = 1,
  LOCATION_RECLASSIFY_OPEN = 2,
  LOCATION_RECLASSIFY_RECORD = 3,
  LOCATION_PROFILE_OPEN = 4,
  LOCATION_PROFILE_RECORD = 5,
  LOCATION_DISTANCE_START_OPEN = 6,
  LOCATION_DISTANCE_START_RECORD = 7,
  LOCATION_RESPID_OPEN = 9,
  LOCATION_RESPID_RECORD = 10,
  LOCATION_SAMPLE_OPEN = 11,
  LOCATION_A_PRIORI_OPEN = 13,
  LOCATION_A_PRIORI_RECORD = 14,
};

// The run checks: opens the file (once more if the first attempt fails), checks the variable
// count, counts the complete records present up to `respondents`, and refuses values that are
// not finite numbers or beyond DATA_VALUE_LIMIT either way, and a file with fewer respondents
// than `needed` (at least one).
// Returns N; every refusal ends the program on its error screen.
// With a table, the records counted are also kept in it, its memory first touched and its values
// looked at on `threads` threads (the `workers`, where given, else threads of their own).
std::int16_t check_data_file(int run_number, int variables, int respondents, int needed,
                             DataFileHeader& header, DataRecords* table = nullptr, int threads = 1,
                             WorkSplitter* workers = nullptr);

// Returns only when the labels file holds exactly `variables` labels; otherwise ends the
// program on the labels screen.
void check_labels_file(int run_number, int variables);

}  // namespace korvan
