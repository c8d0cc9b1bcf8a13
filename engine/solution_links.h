// Linking the solutions of a run: each solution renumbered to follow the one with one cluster
// fewer, every respondent's cluster in every solution written to "respid.%02d", and each
// solution tabulated against the next.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/solution_relabelling.h"
#include "engine/engine_state.h"

namespace korvan {

// Renumbers "id%02d" of k so that each cluster takes the number of the (k - 1)-cluster cluster
// with which it shares most respondents; previous clusters choose in increasing order.
void relabel_solution(EngineState& engine, int k);

// Why the respondent identification could not be made.
enum class RespidFault {
  NO_DATA_FILE,          // the data file does not open (location code 9)
  DATA_FILE_UNREADABLE,  // it holds fewer than N records (location code 10)
  ID_FILE_DAMAGED,       // an id file ends before N respondents
};

// The text of "respid.%02d": per respondent, in data-file order, its number and its cluster in
// each solution whose id file opens. `made` is told the count of respondents done after each.
// A computation: it neither draws nor ends the program.
[[nodiscard]] std::optional<RespidFault> respondent_ids_text(int run_number, int variables, int respondents,
                                                             std::string& text, const std::function<void(int)>& made);

// Writes "respid.%02d", counting the respondents on the screen; a fault ends on its screen.
void save_respondent_ids(EngineState& engine);

// Cross-tabulates each solution in "respid.%02d" against the next, on the screen and in
// clusout. Returns 1 when tables were made, -1 when not.
int tabulate_solutions(EngineState& engine);

}  // namespace korvan
