// The which-k screen: every solution of a run side by side, its table and chart, with its help.
#pragma once

#include <functional>

#include "results/solution_overview.h"

namespace korvan {

// The help page of the screen: what each column and the chart show.
void show_overview_help();
// The screen: table and chart; waits for a key, F1 showing its help over it.
void show_overview(const SolutionOverview& overview, const std::function<void()>& show_help = show_overview_help);

}  // namespace korvan
