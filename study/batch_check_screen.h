// The screen shown before a batch that would stop: each problem on a line of its own, and the
// choice to run the batch anyway or to go back.
#pragma once

#include <vector>

#include "study/batch_check.h"

namespace korvan {

// True when the user chooses to run the batch anyway (R), false to go back (Esc).
bool confirm_batch(const std::vector<BatchProblem>& problems);

}  // namespace korvan
