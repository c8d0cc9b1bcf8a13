// clustab's screen for merging a run's solutions into the survey, opened with M from a table:
// the survey export, its respondent column and the merged file's name, then what was written.
#pragma once

#include "results/run_solutions.h"

namespace korvan {

// Runs the screen until the user goes back to the table (ESC, END at the question, or a key after
// the merge). `solutions` must know its first solution's number of clusters.
void merge_into_survey_screen(const RunSolutions& solutions);

}  // namespace korvan
