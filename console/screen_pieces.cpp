#include "console/screen_pieces.h"

#include "console/program_end.h"
#include "console/screen.h"

namespace korvan {

void hide_cursor() { set_cursor_shape(CURSOR_HIDDEN_KIND, 0, 13); }

void print_at(int row, int column, const std::string& text) {
  set_cursor(row, column);
  screen_printf("%s", text.c_str());
}

void paint_rows(int attribute, int first, int last) { fill_attribute(attribute, first + 1, 1, last + 1, SCREEN_COLUMNS); }

void leave_to_menu() {
  restore_video_mode();
  end_program(0);
}

}  // namespace korvan
