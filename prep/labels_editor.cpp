/*
 * Runs the labels editor for one run. `edit_labels` asks for the run number when none is given,
 * then calls `load_labels`. That call first completes any pending replacement of the run's data
 * and labels files, then takes the labels from the labels file, from the data file's variable
 * count, or from a typed count. The main loop draws a `ScrollingList` window over the labels,
 * edits one label in place on Enter, and saves the whole list through `save_labels` on End. A save
 * that failed is remembered, so that leaving afterwards ends the program with `LABELS_NOT_SAVED`
 * instead of returning to the menu.
 */
#include "prep/labels_editor.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/field_editors.h"
#include "console/program_end.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "console/scrolling_list.h"
#include "output/text_format.h"
#include "output/file_replacement.h"
#include "output/folder_lock.h"
#include "formats/pair_journal.h"
#include "formats/run_control.h"
#include "formats/data_file.h"
#include "formats/engine_limits.h"
#include "formats/file_names.h"
#include "formats/labels_file.h"
#include "survey/message_text.h"
#include "console/form_screen.h"
#include "prep/prepared_files.h"
#include "formats/control_file.h"

namespace korvan {

namespace {

constexpr int QUESTION_COLUMN = 3;
constexpr int ENTRY_COLUMN = 34;
constexpr int FIRST_LIST_ROW = 4;
constexpr int WINDOW_ROWS = 18;
constexpr int NUMBER_COLUMN = 8;
constexpr int LABEL_COLUMN = 14;
constexpr int STATUS_ROW = 22;

struct LabelList {
  int run_number = 0;
  std::vector<std::string> labels;
  std::string origin;  // where the labels came from, shown above the list
};

void draw_title() {
  start_screen("PREPARE VARIABLE LABELS");
}

void show_status(const std::string& text) {
  clear_line_from(STATUS_ROW, 0);
  print_at(STATUS_ROW, QUESTION_COLUMN, text);
}

void question_help() {
  show_help_page("PREPARING VARIABLE LABELS: HELP",
                 {
                     "The engine names each clustering variable of run NN by its line in the",
                     "labels file labels.NN, at most 30 characters.  This editor shows the run's",
                     "labels as a list; without a labels file it starts from the data file's",
                     "number of variables, or asks how many there are.",
                     "",
                     "Type the number and press ENTER; a number out of range beeps.  ESC leaves",
                     "for the Main Menu without changing anything.",
                 });
}

// A number typed into the question's field; Esc, End or X leaves the program.
int ask_number(int row, const std::string& question, int lowest, int highest) {
  show_instructions("Type the number and press ENTER.", "Press F1 for help, or ESC to leave.");
  print_at(row, QUESTION_COLUMN, string_printf("%-29s:", question.c_str()));
  for (;;) {
    // The field is three digits wide when the highest allowed number reaches 100 (the variable
    // count) and two otherwise (the run number).
    const std::int16_t value = edit_form_number_field(row + 1, ENTRY_COLUMN + 1, highest >= 100 ? 3 : 2);
    // Leaving, abandoning and End all go back to the menu; this question has no way to skip to the
    // next one.
    if (value == FIELD_LEAVE || value == NUMBER_FIELD_ABANDON || value == NUMBER_FIELD_END) leave_to_menu();
    if (value == NUMBER_FIELD_HELP) {
      page_over_screen(question_help);
      continue;
    }
    // A number outside `lowest`..`highest` only beeps, and the field is edited again.
    if (value >= lowest && value <= highest) return value;
    screen_putc('\a');
  }
}

// The variables that the run's data file holds, or 0 when there is no usable data file.
int data_file_variables(int run_number) {
  DataFile file;
  DataFileHeader header;
  if (!file.open(run_number) || !file.read_data_header(header)) return 0;
  // A header count outside 1 to `MAX_VARIABLES` counts as no usable data file, so the caller falls
  // back to the labels alone or asks for a count.
  return header.file_variables >= 1 && header.file_variables <= MAX_VARIABLES ? header.file_variables : 0;
}

std::string numbered_label(int variable) { return "Variable " + std::to_string(variable); }

// A replacement of the run's data and labels files stopped half way is completed before they are
// read. While a batch holds the folder it has done so already, and nothing replaces them.
void settle_run_files() {
  // The folder lock is held until the function returns. When a batch holds the folder, settling is
  // skipped and the files are read as they stand.
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) return;
  const PairOutcome settled = settle_file_pairs();
  if (settled == PairOutcome::DONE) return;
  screen_putc('\a');
  // Files that cannot be settled are not read: the message waits for a key, and the editor goes
  // back to the menu.
  show_status(unsettled_pair_message(settled) + "  Press any key.");
  get_key();
  leave_to_menu();
}

LabelList load_labels(int run_number) {
  // Settling comes before any read, so the labels and the data file's variable count come from the
  // same completed pair.
  settle_run_files();
  LabelList list;
  list.run_number = run_number;
  LabelTable table;
  const int count = read_labels(run_number, table);
  const int variables = data_file_variables(run_number);
  const std::string labels_name = labels_file_name(run_number);
  const std::string data_name = data_file_name(run_number);
  if (count > 0) {
    // Only the first `count` entries of the table are filled from the file.
    list.labels.assign(table.begin(), table.begin() + count);
    // A hand-made file may hold tabs or stray carriage returns, which would break the lines.
    for (std::string& label : list.labels) {
      // Every byte below 0x20 becomes a space, which keeps each label on one line of the list and
      // of the file.
      for (char& c : label) c = static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    list.origin = "From " + labels_name + ".";
    // The labels are fitted to the data file. With 10 labels and 12 variables, labels 11 and 12
    // become "Variable 11" and "Variable 12". With 12 labels and 10 variables, the last two are
    // dropped. Either way the origin line names both counts.
    if (variables > 0 && variables != count) {
      // The engine runs only with one label per variable of the data file.
      list.origin = labels_name + " held " + count_of(count, "label") + "; " + data_name + " has " +
                    count_of(variables, "variable") + ".";
      list.labels.resize(static_cast<std::size_t>(variables));
      for (int v = count; v < variables; ++v) list.labels[static_cast<std::size_t>(v)] = numbered_label(v + 1);
    }
    return list;
  }
  // Without labels, the data file's variable count decides how many numbered labels to make; only
  // when it is 0 is the user asked.
  int size = variables;
  if (size > 0) {
    list.origin = "New labels for the " + count_of(size, "variable") + " of " + data_name + ".";
  } else {
    size = ask_number(6, "Number of variables (1 - 300)", 1, MAX_VARIABLES);
    list.origin = "New labels for " + count_of(size, "variable") + ".";
  }
  for (int v = 0; v < size; ++v) list.labels.push_back(numbered_label(v + 1));
  return list;
}

void draw_list_screen(const LabelList& list) {
  draw_title();
  print_at(2, QUESTION_COLUMN, string_printf("Run %d.  %s", list.run_number, list.origin.c_str()));
  show_instructions("UP, DOWN, PGUP, PGDN and HOME move; ENTER changes the chosen label.",
                    "Press END to save the labels and leave, F1 for help, or ESC to leave unsaved.");
}

void list_help() {
  show_help_page("CHANGING VARIABLE LABELS: HELP",
                 {
                     "Each line is one clustering variable of the run, in the order of the data",
                     "file, with its label: the name the engine's reports give it (at most 30",
                     "characters).",
                     "",
                     "UP and DOWN move the bar a line, PGUP and PGDN a window, HOME to the first",
                     "label; the bottom right says which labels are in view (\"1-18 of 40\").",
                     "ENTER changes the label under the bar: the first character typed replaces",
                     "the label from the cursor on (RIGHT first keeps its start), CTRL+K clears",
                     "from the cursor to the end, ENTER keeps the change.",
                     "",
                     "END saves every label to labels.NN and leaves, also while a label is being",
                     "changed.  ESC leaves without saving anything, also while changing a label.",
                 },
                 "Press any key to return to the labels.");
}

void draw_window(const LabelList& list, const ScrollingList& window) {
  // Each list line shows the 1-based variable number, then its label, clipped at the right edge of
  // the label field.
  window.draw(
      [&](int v) { return string_printf("%3d   %s", v + 1, list.labels[static_cast<std::size_t>(v)].c_str()); },
      NUMBER_COLUMN, LABEL_COLUMN + LABEL_WIDTH - 1);
  show_status(string_printf("Label %d of %d.", window.current() + 1, window.count()));
  const std::string position = "Labels " + window.position();
  // The position text is placed so that it ends two columns before the screen's right edge.
  print_at(STATUS_ROW, SCREEN_COLUMNS - 2 - static_cast<int>(position.size()), position);
}

// `DONE` returns to the list, `SAVE` means End was pressed inside the field, and `LEAVE` means Esc
// was pressed.
enum class LabelEdit { DONE, SAVE, LEAVE };

// Edits the chosen label in place.
LabelEdit edit_label(LabelList& list, const ScrollingList& window) {
  // The buffer is zeroed and `strncpy` copies at most `LABEL_WIDTH` characters, so the buffer
  // stays terminated. A longer label is cut to `LABEL_WIDTH`.
  std::array<char, LABEL_WIDTH + 2> buffer{};
  std::string& label = list.labels[static_cast<std::size_t>(window.current())];
  std::strncpy(buffer.data(), label.c_str(), LABEL_WIDTH);
  for (;;) {
    const std::int16_t result =
        edit_form_text_field(window.current_row(), LABEL_COLUMN, LABEL_COLUMN + LABEL_WIDTH - 1, buffer.data(), false,
                             FirstCharacter::CLEARS_TAIL);
    hide_cursor();
    // Leaving returns before the buffer is copied back, so the label keeps its old text.
    if (result == FIELD_LEAVE) return LabelEdit::LEAVE;
    if (result == TEXT_FIELD_HELP) {
      page_over_screen(list_help);
      continue;
    }
    // Every other result keeps the edit. End both keeps it and asks for the save.
    label = buffer.data();
    return result == TEXT_FIELD_END ? LabelEdit::SAVE : LabelEdit::DONE;
  }
}

// Whether the labels were saved; when not, the user has been told why.
bool save_labels(const LabelList& list) {
  const std::string name = labels_file_name(list.run_number);
  std::string refusal;
  // The lock is taken before settling and kept through the write, so no batch can start replacing
  // the pair in between.
  const FolderLock folder_lock = FolderLock::try_lock();
  // The labels file alone is never written while a replacement of its pair is pending.
  const PairOutcome settled = folder_lock.busy() ? PairOutcome::DONE : settle_file_pairs();
  if (folder_lock.busy()) {
    refusal = "Cannot save \"" + name + "\": a batch is running in this folder.";
  } else if (settled != PairOutcome::DONE) {
    refusal = unsettled_pair_message(settled);
  } else if (replace_file_contents(name, labels_file_text(list.labels))) {
    return true;
  } else {
    refusal = "Cannot save \"" + name + "\": " + std::strerror(errno) + ".";
  }
  report_on_bottom_row(refusal);
  return false;
}

}  // namespace

void edit_labels(int run_number) {
  init_screen(read_screen_color());
  draw_title();
  // Any run number outside 1 to `MAX_RUNS`, such as 0, is asked for on the screen.
  if (run_number < 1 || run_number > MAX_RUNS) {
    run_number = ask_number(4, string_printf("Run number (1 - %d)", MAX_RUNS), 1, MAX_RUNS);
  }
  LabelList list = load_labels(run_number);
  draw_list_screen(list);
  ScrollingList window(FIRST_LIST_ROW, WINDOW_ROWS);
  window.set_count(static_cast<int>(list.labels.size()));
  bool save_failed = false;  // and not made good since: leaving ends with a failure status
  for (;;) {
    draw_window(list, window);
    const std::uint16_t key = get_key();
    // Movement keys are handled by the window and redraw the list at once.
    if (window.move(key)) continue;
    // After F1 the key falls through with `DONE`, reaches the check below and goes back to the
    // list.
    if (key == KEY_F1) page_over_screen(list_help);
    const LabelEdit edit = key == KEY_ENTER ? edit_label(list, window) : LabelEdit::DONE;
    if (key == KEY_ESC || edit == LabelEdit::LEAVE) {
      // Without an earlier failed save, leaving returns to the menu. After one, the video mode is
      // restored and the program ends with the failure status.
      if (!save_failed) leave_to_menu();
      restore_video_mode();
      end_program(LABELS_NOT_SAVED);
    }
    if (key != KEY_END && edit != LabelEdit::SAVE) continue;
    // A successful save leaves for the menu. A failure keeps the editing going, with the list
    // screen drawn again.
    if (save_labels(list)) leave_to_menu();
    save_failed = true;
    draw_list_screen(list);
  }
}

}  // namespace korvan
