// clustab's screen for scoring a survey with the solution a table shows, opened with S from the
// table: the survey file, its respondent column and the scored file's name; the solution's
// scoring bundle is written beside the run's files as bundle.NN.json.
#pragma once

#include "results/run_solutions.h"

namespace korvan {

// Runs the screen until the user goes back to the table (ESC, END at the question, or a key after
// the scoring). `clusters` names the solution.
void score_survey_screen(const RunSolutions& solutions, int clusters);

}  // namespace korvan
