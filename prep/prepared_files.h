// The files that a preparation leaves: "clusdat.%02d" and "labels.%02d" for the engine, and the
// prep record "prep.%02d.json" naming the survey they were made from. All are written whole or not
// at all, and an existing pair is replaced only when asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/prep_record.h"

namespace korvan {

// A run's respondent weights as they are written: the weights file's bytes and the record's entry.
struct PreparedWeights {
  std::string file_bytes;
  PrepWeights entry;
};

// Throws PrepError when either file of the run is there and may not be replaced.
void check_files_free(int run_number, bool replace);

// Replaces the data file and the labels file as one pair (formats/pair_journal.h), with the prep
// record of `survey` when given and the run's weights file when `weights` are given (a run
// prepared without weights loses its old weights file), under the folder lock. Throws PrepError when a batch holds the
// folder or the files cannot be written; the old files then stand. `stop_after_step` (tests) stops
// the writer after that step, as a kill would.
void write_prepared_files(int run_number, const std::string& data_bytes, const std::string& labels,
                          const std::optional<FileIdentity>& survey,
                          const std::optional<PreparedWeights>& weights = std::nullopt, int stop_after_step = 0);

}  // namespace korvan
