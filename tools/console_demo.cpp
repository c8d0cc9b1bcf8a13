// A hands-on check of the terminal back end: paints a screen in the system's colours, then
// shows the code of every key pressed until End. Also drives the terminal end-to-end test.
//   r  resets the video mode, then paints the screen again
//   k  pauses 1.5 s, then tells whether a key was typed meanwhile (the key is then read)
//   b  rings the bell
#include <cstdio>

#include "console/console_session.h"
#include "console/program_end.h"
#include "console/screen.h"

namespace {

using namespace korvan;

void paint() {
  screen_color = 0x1F;
  clear_screen();
  set_cursor(0, 2);
  screen_printf("KORVAN console demo");
  set_cursor(2, 2);
  screen_printf("Press keys; their codes show below. End finishes.");
  set_cursor(3, 2);
  screen_printf("r = reset video, k = key-waiting check, b = bell");
  set_cursor(5, 2);
  // PC line drawing and accented letters, to see the glyphs.
  screen_printf("Glyphs: \xC9\xCD\xCD\xBB \xDA\xC4\xC4\xBF \xB0\xB1\xB2\xDB \x82\x8A\x85 \xE1\xE3");

  fill_attribute(ATTRIBUTE_ERROR_BOX, 15, 21, 19, 60);
  set_cursor(16, 22);
  screen_printf("\xC9");
  for (int i = 0; i < 36; ++i) screen_putc('\xCD');
  screen_printf("\xBB");
  set_cursor(17, 22);
  screen_printf("\xBA  Error box: bright white on red    \xBA");
  set_cursor(18, 22);
  screen_printf("\xC8");
  for (int i = 0; i < 36; ++i) screen_putc('\xCD');
  screen_printf("\xBC");

  fill_attribute(ATTRIBUTE_REVERSE, 25, 1, 25, 80);
  set_cursor(24, 1);
  screen_printf("Status row: black on light grey");
  set_cursor_shape(CURSOR_UNDERLINE_KIND, 6, 7);
}

void show_key(int count, std::uint16_t key) {
  clear_line_from(10, 0);
  set_cursor(10, 2);
  screen_printf("Key %d: 0x%04X", count, key);
}

}  // namespace

int main() {
  try {
    if (!open_console()) {
      std::fprintf(stderr, "console_demo: standard input is not a terminal\n");
      return 1;
    }
    paint();
    int count = 0;
    for (;;) {
      set_cursor(10, 30);
      const std::uint16_t key = get_key();
      show_key(++count, key);
      if (key == KEY_END) break;
      if (key == 'r') {
        restore_video_mode();
        paint();
        show_key(count, key);
      } else if (key == 'b') {
        screen_putc('\a');
      } else if (key == 'k') {
        wait_milliseconds(1500);
        clear_line_from(12, 0);
        set_cursor(12, 2);
        screen_printf("Waiting: %s", korvan::key_waiting() ? "yes" : "no");
      }
    }
    shut_down_console();
    return 0;
  } catch (const korvan::ProgramEnd& end) {
    korvan::shut_down_console();
    return end.status;
  }
}
