// Saving clusctl's files from its screens. A save that fails is said on the bottom row, with the
// file and the reason, and stays pending until a later save of that file succeeds, so that the
// editor can end with a failure status while the user's work is not on disk.
#pragma once

#include <cstdint>

#include "formats/run_control.h"

namespace korvan {

// Rewrites "control.00" from the table.
void save_control_file_or_report(const RunTable& table);
// Rewrites "colrfile" with the colour.
void save_color_file_or_report(std::int16_t color);
// Removes "control.00"; a file that is not there is already removed. False when it stays.
bool remove_control_file_or_report();

// Whether a change to either file is still not on disk.
bool editor_changes_unsaved();
// Forgets earlier failures, as a new editor session starts.
void forget_unsaved_changes();

}  // namespace korvan
