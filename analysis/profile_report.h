// clusprof's profile of a solution on other variables, shown and printed in the layouts of the
// engine's cluster profile (the means with the F ratios, the deviations from the grand means, and
// per cluster every variable sorted by its deviation) with the significance of each variable.
#pragma once

#include <ctime>

#include "analysis/other_variables.h"

namespace korvan {

// The profile's screens: for the numeric variables the engine's (show_numeric_profile) and their
// F ratios with p-values, then a table per categorical variable. Every screen waits for a key;
// End at a page of the tests leaves.
void show_profile(const ClusterProfile& profile);
// The engine's profile screens: the means table, then the deviations table and one screen per
// cluster, again for as long as the user asks to review them.
void show_numeric_profile(const ClusterProfile& profile);

// Appends the profile to "profile.%02d": a heading, what the join did; for the numeric
// variables the means table, the deviations table, each cluster's sorted variables on a page of
// its own and the table of F ratios with p-values; then a table per categorical variable. First
// replaces "profile.%02d.json", the same profile for programs.
void append_profile(const ClusterProfile& profile, std::time_t when);

}  // namespace korvan
