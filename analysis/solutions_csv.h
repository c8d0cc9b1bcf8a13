// A run's respondent identification file as CSV for spreadsheets and other tools: a header row
// "respondent,k2,k3,..." naming each solution by its number of clusters, then one row per
// respondent in data-file order; lines end with CR LF.
#pragma once

#include <string>

#include "results/run_solutions.h"

namespace korvan {

std::string solutions_csv(const RunSolutions& solutions);

// Writes the CSV to the named file, replacing it whole (through a symbolic link, at its target),
// or to standard output for "-". Throws AnalysisError when it cannot be written, and refuses a
// path that is a folder, a FIFO, a device, or one of the run's files that the solutions come from.
void export_solutions_csv(const RunSolutions& solutions, const std::string& path);

}  // namespace korvan
