// clusctl, the control values editor: reviews, sets, changes and deletes the runs of
// "control.00", keeping them all in a RunTable and writing the whole file after each change.
#pragma once

#include <cstdint>

#include "control/editor_saves.h"
#include "formats/run_control.h"

namespace korvan {

// Exit statuses of clusctl besides 0: no terminal to edit on, a change that could not be
// saved, and an unexpected failure.
constexpr int CLUSCTL_NO_TERMINAL = 1;
constexpr int CLUSCTL_NOT_SAVED = 1;
constexpr int CLUSCTL_FAILURE = 2;

// Title stored for a run saved without one.
inline constexpr const char* UNTITLED_RUN = "NO TITLE";

// Menu choices besides the options 1 to 3.
constexpr std::int16_t MENU_CHOICE_END = -1;

// The whole program: start-up, the menu loop, and the way out on End, which resets the video
// mode unless the program was started with arguments. Ends the program with status 0, or
// CLUSCTL_NOT_SAVED while a change is still not on disk.
[[noreturn]] void control_values_editor(bool started_with_arguments);

// Shows the menu and returns the option chosen (1 to 3) or MENU_CHOICE_END.
std::int16_t control_menu();

// Option 1: review all titles, or edit one run and store it under its own run number.
void review_set_or_change(RunTable& table, EditorSaves& saves);
// Option 2: delete one run; the others keep their numbers.
void delete_one_run(RunTable& table, EditorSaves& saves);
// Option 3: delete every run after a confirmation, removing "control.00".
void delete_all_runs(RunTable& table, EditorSaves& saves);

// True, after saying so, when no slot holds a run.
bool report_if_empty(const RunTable& table);
void report_run_not_found(std::int16_t run_number);
void confirm_delete_all(RunTable& table, EditorSaves& saves);

}  // namespace korvan
