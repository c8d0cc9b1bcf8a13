// The two files that a preparation leaves for the engine: "clusdat.%02d" and "labels.%02d".
// Both are written whole or not at all, and an existing pair is replaced only when asked.
#pragma once

#include <string>
#include <vector>

namespace korvan {

// Throws PrepError when either file of the run is there and may not be replaced.
void check_files_free(int run_number, bool replace);

// Replaces the data file and the labels file as one pair (formats/pair_journal.h), under the
// folder lock. Throws PrepError when a batch holds the folder or the pair cannot be written; the
// old pair then stands. `stop_after_step` (tests) stops the writer after that step, as a kill would.
void write_prepared_files(int run_number, const std::string& data_bytes, const std::string& labels,
                          int stop_after_step = 0);

}  // namespace korvan
