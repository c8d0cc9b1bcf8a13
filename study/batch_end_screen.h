// The screen after a batch: how it ended, the reports it wrote with their sizes, and the keys to
// view them, to see which number of clusters each run suggests, and to write a run's HTML report
// where that program is installed. Esc returns to the main menu.
#pragma once

#include <string>

#include "study/batch_outcome.h"

namespace korvan {

// `programs` is the folder of the system's programs, where the HTML report's program is looked
// for; returns on Esc.
void show_batch_end(const BatchOutcome& outcome, const std::string& programs);

// The folder of the running program.
std::string program_folder();

}  // namespace korvan
