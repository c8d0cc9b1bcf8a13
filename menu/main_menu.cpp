/*
 * Shows the main menu and turns the key pressed into the program's exit status, which the launcher
 * reads to start an option. main_menu sets up the screen once, then draws the menu and waits for
 * keys. Only F1 comes back to the drawing, after menu_help, so the menu is drawn again over the
 * help screen. Every other accepted key ends the program through end_program, and keys it does not
 * know are read and dropped.
 */
#include "menu/main_menu.h"

#include "console/program_end.h"
#include "console/screen.h"
#include "console/screen_pieces.h"
#include "formats/control_file.h"

namespace korvan {

namespace {

// The last screen row, where the menu's footer and the help screen's prompt are written.
constexpr int BOTTOM_ROW = SCREEN_ROWS - 1;

void paint_bottom_row() { fill_attribute(ATTRIBUTE_REVERSE, SCREEN_ROWS, 1, SCREEN_ROWS, SCREEN_COLUMNS); }

void draw_menu() {
  clear_screen();
  hide_cursor();
  set_cursor(3, 19);
  screen_printf("KORVAN SYSTEM FOR DORSIL CLUSTER ANALYSIS");
  set_cursor(4, 34);
  screen_printf("Version 2.0");
  set_cursor(6, 35);
  screen_printf("MAIN MENU");
  paint_bottom_row();
  set_cursor(BOTTOM_ROW, 0);
  screen_printf("%s", MENU_FOOTER);
  set_cursor(9, 0);
  screen_printf("                Press  1  to set control values\n\n");
  screen_printf("                       2  to prepare variable labels\n\n");
  screen_printf("                       3  to prepare data files\n\n");
  screen_printf("                       4  to run cluster analysis\n\n");
  screen_printf("                       5  to analyze clusters on other variables\n\n");
  screen_printf("                       6  to tabulate solutions vs. each other\n\n");
  screen_printf("                      F1 for Help, or END to quit.\n\n");
}

}  // namespace

void main_menu() {
  init_screen(read_screen_color());
  for (;;) {
    draw_menu();
    for (;;) {
      // Keys typed while the menu was being drawn, or left over from the help screen, are dropped,
      // so that only a key pressed now picks an option.
      flush_keys();
      const std::uint16_t key = get_key();
      if (key == KEY_END) {
        // Only End restores the video mode before leaving; the other choices end the program with
        // the menu as drawn.
        restore_video_mode();
        end_program(MENU_QUIT);
      }
      if (key == KEY_F1) {
        menu_help();
        // Leaving the inner loop redraws the whole menu over the help text.
        break;
      }
      if (key == 'v' || key == 'V') {
        flush_keys();
        end_program(MENU_VIEW_REPORTS);
      }
      // A digit key gives its value, e.g. '4' (52) minus '0' (48) is 4. Letters, special key
      // codes, '0' and '7' to '9' give numbers outside 1 to 6 and are ignored.
      const int option = key - '0';
      if (option >= MENU_OPTION_FIRST && option <= MENU_OPTION_LAST) {
        // The menu stays up while the launcher starts the option's program.
        flush_keys();
        end_program(option);
      }
    }
  }
}

// Writes the help text, paints the bottom row and waits for one key; main_menu then redraws the
// menu.
void menu_help() {
  clear_screen();
  hide_cursor();
  set_cursor(1, 20);
  screen_printf("KORVAN'S MAIN MENU PRESENTS THESE OPTIONS:\n\n");
  screen_printf("      1 to set control values. This lets you specify how many variables\n");
  screen_printf("        to cluster on, how many clusters to find, etc.  You can also set\n");
  screen_printf("        up several analyses to be executed when you are not present.\n\n");
  screen_printf("      2 to prepare variable labels.  You must make a label for each\n");
  screen_printf("        variable used in the cluster analysis.\n\n");
  screen_printf("      3 to prepare data files.  This option lets you select a subset of \n");
  screen_printf("        variables from a larger file and specify pre-processing options,\n");
  screen_printf("        such as standardizing, weighting, and centering.\n\n");
  screen_printf("      4 to run cluster analysis.  Once you have accomplished the first\n");
  screen_printf("        three steps, this option will execute the cluster analysis.\n\n");
  screen_printf("      5 to analyze clusters on other variables.  This option lets you\n");
  screen_printf("        specify a second set of variables on which clusters should be\n");
  screen_printf("        profiled as an aid in identifying the clusters.\n\n");
  screen_printf("      6 to tabulate solutions vs. each other.  This option lets you see\n");
  screen_printf("        how two solutions in the same series of clusterings are related to\n");
  screen_printf("        each another, for example the two-group vs. the five-group solution.");
  set_cursor(BOTTOM_ROW, 20);
  screen_printf("Press any key to return to the Main Menu.");
  paint_bottom_row();
  flush_keys();
  get_key();
}

}  // namespace korvan
