// The edit screen of one run: its title and thirteen values, read field by field with the
// arrows and ENTER, each value checked as it is entered.
#pragma once

#include <cstdint>

#include "control/editor_saves.h"
#include "formats/run_control.h"

namespace korvan {

// Edits the working copy of run `run_number`, which lives outside the table meanwhile; the
// table is consulted for another run with the same number and loses that run when the user
// agrees to overwrite it. A copy without a run number starts from the defaults of a new run.
// Returns whether the title or any value was accepted, or the colour table closed.
// A save of the colour file that fails is noted in `saves`.
bool edit_run(std::int16_t run_number, RunControl& work, RunTable& table, EditorSaves& saves);

// Whether field k (1 to 13, in RunControl order) takes the value, given the rest of the
// working copy. Out of range beeps; a replication count that contradicts a start from a file
// shows the replication warning; a maximum below the minimum is refused without a sound.
bool validate_field(std::int16_t k, std::int16_t value, const RunControl& work);

// Says for two seconds, beside the fields, that a start from a file takes one replication.
void warn_one_replication();

}  // namespace korvan
