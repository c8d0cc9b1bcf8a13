// The batch checked before it runs, as the engine will check it: "control.00" read the engine's
// way, then for every run its data file, its labels file and, for a run that starts from a given
// solution, its initial solution file. Nothing is changed and nothing is shown: the problems
// come back as lines for a screen or a terminal.
#pragma once

#include <string>
#include <vector>

namespace korvan {

struct BatchProblem {
  int run_number = 0;  // 0 for a problem of "control.00" itself
  std::string text;    // "Run 3: clusdat.03 is missing."
};

// Every problem that would stop the batch, in the order of the runs; empty when it would run.
std::vector<BatchProblem> check_batch();

}  // namespace korvan
