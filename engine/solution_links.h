// Linking the solutions of a run: each solution renumbered to follow the one with one cluster
// fewer, every respondent's cluster in every solution written to "respid.%02d", and each
// solution tabulated against the next.
#pragma once

#include "engine/engine_state.h"

namespace korvan {

// Renumbers "id%02d" of k so that each cluster takes the number of the (k - 1)-cluster cluster
// with which it shares most respondents; previous clusters choose in increasing order.
void relabel_solution(EngineState& engine, int k);

// Writes "respid.%02d": per respondent its number and its cluster in each solution.
void save_respondent_ids(EngineState& engine);

// Cross-tabulates each solution in "respid.%02d" against the next, on the screen and in
// clusout. Returns 1 when tables were made, -1 when not.
int tabulate_solutions(EngineState& engine);

}  // namespace korvan
