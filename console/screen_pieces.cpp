/*
 * Small screen helpers built on the console calls: placed text, a hidden cursor, rows painted in
 * one attribute, a bottom-row failure notice that waits for a key, and the exit to the menu.
 */
#include "console/screen_pieces.h"

#include "console/program_end.h"
#include "console/screen.h"

namespace korvan {

void hide_cursor() { set_cursor_shape(CURSOR_HIDDEN_KIND, 0, 13); }

void print_at(int row, int column, const std::string& text) {
  set_cursor(row, column);
  screen_printf("%s", text.c_str());
}

// fill_attribute takes 1-based rows and columns, hence the +1 on each row.
void paint_rows(int attribute, int first, int last) { fill_attribute(attribute, first + 1, 1, last + 1, SCREEN_COLUMNS); }

void report_on_bottom_row(const std::string& message) {
  constexpr int BOTTOM_ROW = SCREEN_ROWS - 1;
  const std::string prompt = "  Press any key.";
  // The bottom row's last cell stays empty: printing there would scroll the screen.
  const std::size_t room = SCREEN_COLUMNS - 1 - prompt.size();
  paint_rows(ATTRIBUTE_REVERSE, BOTTOM_ROW, BOTTOM_ROW);
  clear_line_from(BOTTOM_ROW, 0);
  print_at(BOTTOM_ROW, 0, message.substr(0, room) + prompt);
  screen_putc('\a');
  flush_keys();
  get_key();
}

void leave_to_menu() {
  restore_video_mode();
  end_program(0);
}

}  // namespace korvan
