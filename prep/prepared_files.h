// The two files that a preparation leaves for the engine: "clusdat.%02d" and "labels.%02d".
// Both are written whole or not at all, and an existing pair is replaced only when asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "prep/csv_reader.h"

namespace korvan {

// A label from a column's header name, as the engine keeps labels: characters outside ASCII are
// transliterated (or become '?'), line breaks and other control characters become blanks, blanks
// around it go, and it is cut to `width` characters. Nothing when no letter or digit is left.
std::optional<std::string> label_of_name(const std::string& name, int width);

// The same, with "Variable n" for a name that leaves no letter or digit (n is `variable_number`).
std::string label_from_name(const std::string& name, int variable_number, int width);

// The label of a column of a survey export: from its variable label where the file gives one
// that keeps a letter or digit (unless `use_names`), else from its name as label_from_name makes
// it. `from_label` (when given) says which.
std::string column_label(const CsvHeader& header, int column, int variable_number, int width, bool use_names,
                         bool* from_label = nullptr);

// Throws PrepError when either file of the run is there and may not be replaced.
void check_files_free(int run_number, bool replace);

// Replaces the data file and the labels file as one pair (control/pair_journal.h), under the
// folder lock. Throws PrepError when a batch holds the folder or the pair cannot be written; the
// old pair then stands. `stop_after_step` (tests) stops the writer after that step, as a kill would.
void write_prepared_files(int run_number, const std::string& data_bytes, const std::string& labels,
                          int stop_after_step = 0);

}  // namespace korvan
