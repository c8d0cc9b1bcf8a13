// Small screen helpers shared by the control values editor's screens.
#pragma once

#include "console/screen.h"

namespace korvan {

inline void hide_cursor() { set_cursor_shape(CURSOR_HIDDEN_KIND, 0, 13); }
// The cursor of a field being edited.
inline void show_underline_cursor() { set_cursor_shape(CURSOR_UNDERLINE_KIND, 12, 13); }
inline void beep() { screen_putc('\a'); }

// Text placed at a 0-based row and column; always printed as data.
inline void print_at(int row, int column, const char* text) {
  set_cursor(row, column);
  screen_printf("%s", text);
}

// Paints whole 0-based rows, first to last.
inline void paint_rows(int attribute, int first, int last) {
  fill_attribute(attribute, first + 1, 1, last + 1, SCREEN_COLUMNS);
}

}  // namespace korvan
