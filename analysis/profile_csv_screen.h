// clusprof's screen for writing a profile as a tidy CSV table, reached with C from the profile's
// screens: the file's name (offered as "profile.%02d.csv"), then what was written.
#pragma once

#include "analysis/other_variables.h"

namespace korvan {

// The name offered for the profile's CSV table.
std::string profile_csv_file_name(int run_number);

// Runs the screen until the table is written or the user goes back with ESC.
void write_profile_csv_screen(const ClusterProfile& profile);

}  // namespace korvan
