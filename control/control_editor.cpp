/*
 * Runs the control values menu over a RunTable loaded once from the control file. Each option
 * edits or clears slots in that table, then saves the whole table, so memory and disk agree after
 * each change. The slot of run n is index n-1. The program leaves only through
 * control_values_editor, which ends it with a status that tells whether a change is still unsaved.
 */
#include "control/control_editor.h"

#include <cstdio>

#include "console/field_editors.h"
#include "console/program_end.h"
#include "console/screen_pieces.h"
#include "formats/control_file.h"
#include "control/editor_saves.h"
#include "control/editor_screen.h"
#include "control/help_screens.h"
#include "control/run_editor.h"

namespace korvan {

namespace {

// Two-digit run number field, 1-based as edit_number_field counts.
std::int16_t read_run_number(int row, int column) { return edit_number_field(row + 1, column + 1, 2); }

// Run numbers start at 1 and index the table from 0, so run 1 lives in table[0].
bool is_run_number(std::int16_t number) { return number >= 1 && number <= MAX_RUNS; }

// Read back, a title line of blanks alone is skipped as white space and the values line taken
// for the title, which loses the run; such a title is stored as a missing one.
std::string title_to_store(const std::string& title) {
  // An empty title has no non-blank character either, so it is also stored as UNTITLED_RUN.
  return title.find_first_not_of(' ') == std::string::npos ? UNTITLED_RUN : title;
}

void draw_menu() {
  clear_screen();
  hide_cursor();
  print_at(6, 31, "SET CONTROL VALUES");
  print_at(10, 14, "Press ");
  // This text continues after "Press ", so option 1 starts at column 20 (14 + 6), lined up with
  // the others.
  screen_printf(" 1  to REVIEW, SET, or CHANGE values");
  print_at(12, 20, " 2  to DELETE values for one run");
  print_at(14, 20, " 3  to DELETE ALL values");
  print_at(17, 20, " F1 for Help");
  print_at(19, 20, "END to return to the Main Menu");
}

void review_titles(const RunTable& table) {
  print_at(1, 2, "RUNS SPECIFIED:");
  for (const RunControl& run : table) {
    // Empty slots and runs without a title are not listed.
    if (run.run_number == 0 || run.title.empty()) continue;
    screen_printf("\n     %3d %s", run.run_number, run.title.c_str());
  }
  screen_printf("\n\n  Press any key to continue.");
  get_key();
}

// The table keeps the change; the next save once the batch has ended writes it.
void edit_and_store(std::int16_t run_number, RunTable& table, EditorSaves& saves) {
  hide_cursor();
  clear_screen();
  RunControl& slot = table[static_cast<std::size_t>(run_number - 1)];
  // edit_run works on a copy while the run's slot is blank in the table.
  RunControl work = slot;
  slot = RunControl{};
  bool changed = edit_run(run_number, work, table, saves);
  // A run with any title is saved even when edit_run reports no change.
  if (!work.title.empty()) changed = true;
  if (!changed) return;
  save_color_file_or_report(screen_color, saves);
  work.title = title_to_store(work.title);
  // The run is stored under the number held in the copy after editing, which edit_run may have
  // set, not always the number typed.
  table[static_cast<std::size_t>(work.run_number - 1)] = work;
  save_control_file_or_report(table, saves);
}

}  // namespace

std::int16_t control_menu() {
  draw_menu();
  for (;;) {
    const std::uint16_t key = get_key();
    // The digit's value is the option: '2' - '0' gives 2.
    if (key >= '1' && key <= '3') return static_cast<std::int16_t>(key - '0');
    if (key == KEY_END) return MENU_CHOICE_END;
    if (key == KEY_F1) {
      show_help(HELP_MENU);
      // Help covers the menu, so it is drawn again.
      draw_menu();
    }
  }
}

void review_set_or_change(RunTable& table, EditorSaves& saves) {
  for (;;) {
    clear_screen();
    print_at(10, 10, "Review, Set, or Change values for which run?");
    set_cursor(12, 10);
    screen_printf("Type that run number (1-%d) and press ENTER.", MAX_RUNS);
    print_at(14, 10, "Just press ENTER to review all titles.");
    print_at(20, 10, "Press END to return to the previous menu.");
    show_underline_cursor();
    std::int16_t number = read_run_number(12, 59);
    // Here plain ENTER is accepted and means reviewing the titles, while 0 or any number above
    // MAX_RUNS beeps.
    while (number != NUMBER_FIELD_END && number != NUMBER_FIELD_EMPTY && !is_run_number(number)) {
      beep();
      number = read_run_number(12, 59);
    }
    if (number == NUMBER_FIELD_END) return;
    if (is_run_number(number)) {
      edit_and_store(number, table, saves);
      return;
    }
    hide_cursor();
    clear_screen();
    // After the titles, the loop shows the prompt again; an empty table leaves the option instead.
    if (report_if_empty(table)) return;
    review_titles(table);
  }
}

void delete_one_run(RunTable& table, EditorSaves& saves) {
  clear_screen();
  if (report_if_empty(table)) return;
  print_at(10, 10, "Delete values for which run?");
  set_cursor(12, 10);
  screen_printf("Type that run number (1-%d) and press ENTER.", MAX_RUNS);
  print_at(15, 10, "Press END to return to the previous menu.");
  show_underline_cursor();
  std::int16_t number = read_run_number(10, 59);
  // Unlike option 1, an empty field is no valid answer here and beeps.
  while (number != NUMBER_FIELD_END && !is_run_number(number)) {
    beep();
    number = read_run_number(10, 59);
  }
  if (number == NUMBER_FIELD_END) return;
  hide_cursor();
  clear_screen();
  // The slot is found by its stored run number, not by index.
  for (RunControl& run : table) {
    if (run.run_number == number) {
      run = RunControl{};
      save_control_file_or_report(table, saves);
      return;
    }
  }
  report_run_not_found(number);
}

void delete_all_runs(RunTable& table, EditorSaves& saves) {
  if (report_if_empty(table)) return;
  confirm_delete_all(table, saves);
}

bool report_if_empty(const RunTable& table) {
  for (const RunControl& run : table) {
    // A slot is empty when its run number is 0, so the table is empty only when all of them are.
    if (run.run_number != 0) return false;
  }
  clear_screen();
  print_at(10, 25, "The control file is empty.");
  print_at(12, 25, "Press any key to continue.");
  get_key();
  return true;
}

void report_run_not_found(std::int16_t run_number) {
  set_cursor(10, 10);
  screen_printf("Control values for run # %d not found.", run_number);
  print_at(12, 10, "Press any key to continue.");
  beep();
  get_key();
}

void confirm_delete_all(RunTable& table, EditorSaves& saves) {
  clear_screen();
  print_at(10, 10, "You are about to delete control values for all runs.");
  print_at(12, 10, "Press ENTER to continue, or END to cancel.");
  beep();
  for (;;) {
    const std::uint16_t key = get_key();
    if (key == KEY_END) return;
    // Any key other than ENTER and END is ignored.
    if (key == KEY_ENTER) break;
  }
  clear_screen();
  // Runs that stay on disk stay in the table too.
  if (remove_control_file_or_report(saves)) table.fill(RunControl{});
}

void control_values_editor(bool started_with_arguments) {
  EditorSaves saves;
  init_screen(read_screen_color());
  clear_screen();
  hide_cursor();
  RunTable table;
  load_control_file(table);
  // A first run in slot 0 sets the screen colour, and the whole screen is painted in it.
  if (table[0].run_number != 0) {
    screen_color = table[0].color;
    paint_rows(screen_color, 0, SCREEN_ROWS - 1);
  }
  for (;;) {
    switch (control_menu()) {
      case 1:
        review_set_or_change(table, saves);
        break;
      case 2:
        delete_one_run(table, saves);
        break;
      case 3:
        delete_all_runs(table, saves);
        break;
      default:
        // When started with arguments the video mode is kept and only the cursor is hidden.
        if (started_with_arguments) {
          hide_cursor();
        } else {
          restore_video_mode();
        }
        end_program(saves.unsaved() ? CLUSCTL_NOT_SAVED : 0);
    }
  }
}

}  // namespace korvan
