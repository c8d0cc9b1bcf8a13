/*
 * Shows the problems check_batch found as a scrolling list and waits for the user's choice. R
 * returns true to run the batch anyway, Esc returns false, and F1 opens a help page that returns
 * to the list. Every other key only moves the list window, whose first index is kept between 0 and
 * the problem count minus the rows shown, so scrolling past either end just pins it there.
 */
#include "study/batch_check_screen.h"

#include <algorithm>
#include <string>

#include "console/screen.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "console/form_screen.h"

namespace korvan {

namespace {

constexpr int LIST_FIRST_ROW = 5;
constexpr int LIST_ROWS = 15;

void check_help() {
  start_screen("BEFORE THE BATCH: HELP");
  int row = 3;
  for (const char* line : {"Before option 4 runs the batch, every run of control.00 is checked as the",
                           "engine will check it: the data file clusdat.NN and the labels file",
                           "labels.NN are there, hold the numbers of variables and labels that",
                           "control.00 gives, and hold values the engine can sum.  The engine stops",
                           "the whole batch at the first run that fails, so each problem is listed.",
                           "",
                           "Option 3 prepares a run's files and fills in its counts in control.00;",
                           "option 1 changes the values of a run; option 2 edits its labels.",
                           "",
                           "Up, Down, PgUp, PgDn   scroll the list",
                           "R                      run the batch anyway",
                           "Esc                    back to the Main Menu"}) {
    print_at(row++, 4, line);
  }
  show_instructions("", "Press any key to go back.");
  flush_keys();
  get_key();
}

}  // namespace

bool confirm_batch(const std::vector<BatchProblem>& problems) {
  const int count = static_cast<int>(problems.size());
  int top = 0;
  for (;;) {
    // Clamping once at the top of each pass, rather than in each key's branch, lets Up, PgDn and
    // the rest move top freely. With 20 problems and 15 rows, top stays within 0..5. With 10
    // problems, max(0, -5) pins it at 0.
    top = std::clamp(top, 0, std::max(0, count - LIST_ROWS));
    start_screen("THE BATCH WOULD STOP");
    print_at(3, 3, count == 1 ? "The cluster analysis would stop on this problem:"
                              : "The cluster analysis would stop on the first of these problems:");
    for (int i = top; i < std::min(count, top + LIST_ROWS); ++i) {
      print_at(LIST_FIRST_ROW + i - top, 3, printable(problems[static_cast<std::size_t>(i)].text, SCREEN_COLUMNS - 4));
    }
    // The position line appears only when the list does not fit on the screen. For example, 20
    // problems scrolled to the end show "6-20 of 20".
    if (count > LIST_ROWS) {
      print_at(LIST_FIRST_ROW + LIST_ROWS + 1, 3,
               string_printf("%d-%d of %d", top + 1, std::min(count, top + LIST_ROWS), count));
    }
    show_instructions("R runs the batch anyway.   Esc goes back to the Main Menu.", "F1 help");
    flush_keys();
    const std::uint16_t key = get_key();
    if (key == KEY_ESC) return false;
    if (key == 'r' || key == 'R') return true;
    if (key == KEY_F1) check_help();
    if (key == KEY_UP) --top;
    if (key == KEY_DOWN) ++top;
    if (key == KEY_PGUP) top -= LIST_ROWS;
    if (key == KEY_PGDN) top += LIST_ROWS;
    if (key == KEY_HOME) top = 0;
  }
}

}  // namespace korvan
