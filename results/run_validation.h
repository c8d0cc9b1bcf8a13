// clusvalid's work on a run in the current folder: its record, its respondent identification
// file and its data file read, the validation computed on a thread of its own while the caller
// watches its progress, and "validity.%02d.json" replaced whole, or nothing written when the
// caller cancels. Shown on the screen with a progress bar (Esc cancels) by the screens that
// start it.
#pragma once

#include <functional>
#include <optional>

#include "formats/validity_record.h"
#include "results/validity_check.h"

namespace korvan {

// Called every few hundredths of a second while the validation runs, on the caller's thread;
// false cancels it.
using ValidationWatch = std::function<bool(const ValidityProgress& progress)>;

// The record written, or nothing when cancelled. Throws AnalysisError naming the file at fault
// when the run's files cannot be read or do not match, or the file cannot be written.
std::optional<ValidityRecord> validate_run(int run_number, const ValidityCheckOptions& options,
                                           const ValidationWatch& watch);

// The same on the screen: a progress bar, Esc cancels. Returns whether the file was written;
// says on the screen why not when the run's files do not allow it (any key then returns).
bool validate_run_on_screen(int run_number, int threads);

// The threads clusvalid uses unless told: those the program may run on.
int validation_threads();

}  // namespace korvan
