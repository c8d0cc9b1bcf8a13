// clusprof's profile of a solution on other variables, shown and printed in the layouts of the
// engine's cluster profile: the means with the F ratios, the deviations from the grand means, and
// per cluster every variable sorted by its deviation.
#pragma once

#include <ctime>

#include "analysis/other_variables.h"

namespace korvan {

// The engine's profile screens: the means table, then the deviations table and one screen per
// cluster, again for as long as the user asks to review them. Every screen waits for a key.
void show_profile(const ClusterProfile& profile);

// Appends the profile to "profile.%02d": a heading, what the join did, the means table, the
// deviations table and each cluster's sorted variables on a page of its own.
void append_profile(const ClusterProfile& profile, std::time_t when);

}  // namespace korvan
