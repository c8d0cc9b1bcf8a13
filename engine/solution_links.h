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

// Renumbers the run's k-cluster solution so that each cluster takes the number of the
// (k - 1)-cluster cluster with which it shares most respondents (previous clusters choose in
// increasing order), and rewrites "id%02d" of k with it.
void relabel_solution(RunState& run, int k);

// Why the respondent identification could not be made.
enum class RespidFault {
  NO_DATA_FILE,          // the data file does not open (location code 9)
  DATA_FILE_UNREADABLE,  // it holds fewer than N records (location code 10)
};

// The text of "respid.%02d": per respondent, in data-file order, its number (read from the data
// file, or from the records `kept` in memory when they hold the run's records and the file is
// seen to hold them still) and its cluster in each solution of the run, fewest clusters first.
// `made` is told the count of respondents done after each. It neither draws nor ends the program.
[[nodiscard]] std::optional<RespidFault> respondent_ids_text(int run_number, int variables, int respondents,
                                                             const SolutionSet& solutions, std::string& text,
                                                             const std::function<void(int)>& made,
                                                             const DataRecords* kept = nullptr);

// Writes "respid.%02d", counting the respondents on the screen; a fault ends on its screen.
void save_respondent_ids(const RunState& run);

// Cross-tabulates each solution in "respid.%02d" against the next, on the screen and in
// clusout. Returns 1 when tables were made, -1 when not.
int tabulate_solutions(RunState& run, BatchPages& pages);

}  // namespace korvan
