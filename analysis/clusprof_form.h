// clusprof's full-screen form, the road of the main menu's option 5: the run and its solution,
// the CSV of other variables, its respondent column and the variables; then what the join did,
// the engine's profile screens, and the profile appended to "profile.%02d".
#pragma once

namespace korvan {

// Runs the form until the user leaves it; ends the program.
[[noreturn]] void profile_clusters_form();

}  // namespace korvan
