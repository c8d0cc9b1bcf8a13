// clusmenu: the main menu. It hands the user's choice to the launcher as the program's exit
// status, and does no work of its own.
#pragma once

namespace korvan {

// Exit statuses of clusmenu: MENU_OPTION_FIRST to MENU_OPTION_LAST for the options, MENU_QUIT
// for End, MENU_VIEW_REPORTS for V, and MENU_NO_TERMINAL when there is no terminal to show the menu on, which is none
// of the menu's codes so that the launcher stops instead of starting an option.
constexpr int MENU_OPTION_FIRST = 1;
constexpr int MENU_OPTION_LAST = 6;
constexpr int MENU_QUIT = 99;
// The key V: the launcher opens the report viewer, then the menu again.
constexpr int MENU_VIEW_REPORTS = 50;
constexpr int MENU_NO_TERMINAL = 100;

// The footer of the menu's bottom row.
inline constexpr const char* MENU_FOOTER =
    " Press 1 to 6 for an option, V to view the reports, F1 for help, End to leave.";

// Shows the menu until an option or End is chosen; ends the program with its exit status.
[[noreturn]] void main_menu();
// Shows the help screen until a key is pressed.
void menu_help();

}  // namespace korvan
