// Small pieces that the screens of every program build on: text placed at a row and column,
// the hidden cursor, whole rows painted in one attribute, and the way back to the main menu.
#pragma once

#include <string>

namespace korvan {

// Hides the cursor, as a screen does while no field is being edited.
void hide_cursor();
// Text at a 0-based row and column, always printed as data.
void print_at(int row, int column, const std::string& text);
// Paints whole 0-based rows, first to last, across the screen.
void paint_rows(int attribute, int first, int last);
// A failure the user must see before going on (a file that could not be saved): the message on
// the bottom row in reverse video, followed by "  Press any key.", a beep, and a wait for a
// fresh key. The row is left so; the caller draws its screen again.
void report_on_bottom_row(const std::string& message);
// Back to the main menu: the screen is reset and the program ends with status 0.
[[noreturn]] void leave_to_menu();

}  // namespace korvan
