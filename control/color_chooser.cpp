/*
 * Draws each of the 128 attributes as a numbered sample in its own colours, then reads a number
 * below the table until it is at most 127.
 */
#include "control/color_chooser.h"

#include "console/field_editors.h"
#include "console/screen_pieces.h"
#include "control/editor_screen.h"

namespace korvan {

namespace {

constexpr int SAMPLES = 128;
constexpr int SAMPLES_PER_ROW = 8;
constexpr int SAMPLE_WIDTH = 10;
constexpr int FIRST_SAMPLE_ROW = 5;
constexpr int LARGEST_ATTRIBUTE = 127;

void draw_samples() {
  for (int n = 0; n < SAMPLES; ++n) {
    // Eight samples of ten columns make a row, filling rows 5 to 20; sample 9, for instance, lands
    // on row 6 starting at column 10.
    const int row = FIRST_SAMPLE_ROW + n / SAMPLES_PER_ROW;
    const int left = SAMPLE_WIDTH * (n % SAMPLES_PER_ROW);
    if (left == 0) set_cursor(row, 0);
    screen_printf("   %3d    ", n);
    fill_attribute(n, row + 1, left + 1, row + 1, left + SAMPLE_WIDTH);
  }
}

}  // namespace

std::int16_t choose_color() {
  clear_screen();
  hide_cursor();
  print_at(2, 4, "These are the combinations of foreground and background colors available.");
  draw_samples();
  print_at(22, 10, "Type the number of the color you want and press ENTER, or");
  print_at(23, 10, "just press ENTER to return to the CONTROL VALUES screen.");
  show_underline_cursor();
  std::int16_t typed = edit_number_field(24, 70, 3);
  while (typed > LARGEST_ATTRIBUTE) {
    beep();
    typed = edit_number_field(24, 70, 3);
  }
  hide_cursor();
  // Field codes are negative and pass through; a multiple of 17 has the same foreground and
  // background colour, so it becomes 0.
  if (typed >= 0 && typed % 17 == 0) return 0;
  return typed;
}

}  // namespace korvan
