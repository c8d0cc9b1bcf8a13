// clustab's full-screen form, the road of the main menu's option 6: the run, then the two
// solutions to tabulate, then the table in counts, row percentages or column percentages.
#pragma once

#include "analysis/cross_tabulation.h"

namespace korvan {

// Runs the form until the user leaves it; ends the program.
[[noreturn]] void tabulate_solutions_form();

// The table screen of one tabulation, after its three views are appended to "tabs.%02d": keys
// 1, 2 and 3 choose the view, M opens the merge into the survey, END or ESC goes back.
void show_tabulation(const RunSolutions& solutions, const Tabulation& tabulation);

}  // namespace korvan
