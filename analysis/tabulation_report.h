// clustab's printer file "tabs.%02d": the tables a user asked for, appended.
#pragma once

#include <ctime>
#include <vector>

#include "analysis/cross_tabulation.h"

namespace korvan {

// Appends each tabulation in each of the views, under a heading that names the run, the
// respondent identification file and the date.
void append_tabulations(const RunSolutions& solutions, const std::vector<Tabulation>& tabulations,
                        const std::vector<TableView>& views, std::time_t when);

}  // namespace korvan
