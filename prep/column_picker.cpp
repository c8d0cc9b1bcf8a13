/*
 * Runs clusprep's column picker as a loop that redraws the whole list, reads one key and applies
 * it to the caller's chosen flags, until End with a choice or Esc. ScrollingList holds the bar and
 * the window over the columns; column_line formats each row and draw_list adds the count line
 * under the list. A change that would take the count past MAX_VARIABLES is refused with a beep
 * before anything changes, and no key sets the respondent column's flag.
 */
#include "prep/column_picker.h"

#include <algorithm>

#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "console/scrolling_list.h"
#include "output/text_format.h"
#include "formats/engine_limits.h"
#include "survey/ascii_transliteration.h"
#include "survey/message_text.h"
#include "console/form_screen.h"

namespace korvan {

namespace {

// The list fills rows 4 to 20, seventeen lines, and the count line sits at row 22.
constexpr int FIRST_LIST_ROW = 4;
constexpr int WINDOW_ROWS = 17;
constexpr int LIST_COLUMN = 5;
constexpr int LIST_WIDTH = 70;
constexpr int COUNT_ROW = 22;
constexpr std::size_t LABELLED_NAME_WIDTH = 16;

int chosen_count(const std::vector<bool>& chosen) { return static_cast<int>(std::count(chosen.begin(), chosen.end(), true)); }

// The width of the names where labels stand beside them: the longest name, within limits.
int name_width(const std::vector<std::string>& names) {
  // Starting at 9 keeps "(no name)" whole: names "q1" and "age" give 9, a 20-character name is
  // capped at 16.
  std::size_t longest = 9;  // "(no name)"
  for (const std::string& name : names) longest = std::max(longest, name.size());
  return static_cast<int>(std::min<std::size_t>(longest, LABELLED_NAME_WIDTH));
}

std::string column_line(const std::vector<std::string>& names, const std::vector<std::string>& labels, int column,
                        int respondent_column, const std::vector<bool>& chosen) {
  const auto at = static_cast<std::size_t>(column);
  const bool labelled = at < labels.size();
  const int width = labelled ? name_width(names) : 50;
  std::string name = names[at].empty() ? "(no name)" : printable(names[at], static_cast<std::size_t>(width));
  if (labelled) {
    name.resize(static_cast<std::size_t>(width), ' ');
    // Question texts are often in the survey's language: shown in ASCII as the labels file has them.
    const std::string label = column == respondent_column ? "(respondent numbers)" : transliterate_to_ascii(labels[at]);
    // 12 is the "[x] " box, a four-wide number and two spaces before the name, plus the two spaces
    // before the label: with names 16 wide a label keeps 70 - 12 - 16 = 42 characters.
    name += "  " + printable(label, static_cast<std::size_t>(LIST_WIDTH - 12 - width));
    // Drops the padding and spaces left over when the label is short or empty.
    name.erase(name.find_last_not_of(' ') + 1);
  }
  if (column == respondent_column) {
    // Four spaces in place of the box keep the numbers in line with the other rows; with labels
    // the marker already stands where the label would.
    return string_printf(labelled ? "    %4d  %s" : "    %4d  %s  (respondent numbers)", column + 1, name.c_str());
  }
  return string_printf("[%c] %4d  %s", chosen[at] ? 'x' : ' ', column + 1, name.c_str());
}

// `range_from`: the first column of a range that R has begun, -1 for none.
void draw_list(const std::vector<std::string>& names, const std::vector<std::string>& labels, int respondent_column,
               const std::vector<bool>& chosen, const ScrollingList& list, int range_from) {
  list.draw([&](int column) { return column_line(names, labels, column, respondent_column, chosen); }, LIST_COLUMN,
            LIST_COLUMN + LIST_WIDTH - 1);
  clear_line_from(COUNT_ROW, 0);
  print_at(COUNT_ROW, 3,
           range_from < 0 ? string_printf("%d of at most %d variables chosen.", chosen_count(chosen), MAX_VARIABLES)
                          : string_printf("A range from column %d: R on its last column.", range_from + 1));
  const std::string position = "Columns " + list.position();
  print_at(COUNT_ROW, SCREEN_COLUMNS - 2 - static_cast<int>(position.size()), position);
}

void picker_help() {
  show_help_page("CHOOSING THE CLUSTERING VARIABLES: HELP",
                 {
                     "The list holds every column of the survey file, numbered from 1.  SPACE",
                     "chooses the column under the bar as a clustering variable, or drops it; the",
                     "respondent number column cannot be chosen.  At most 300 variables.",
                     "A chooses every column (A again, with all chosen, drops them all).  R on a",
                     "column, then R on another, chooses both and every column between them.",
                     "",
                     "UP and DOWN move the bar a line, PGUP and PGDN a window, HOME to the first",
                     "column; the bottom right says which columns are in view (\"1-17 of 30\").",
                     "",
                     "END prepares the files from the chosen columns, in the order of the file.",
                     "ESC goes back to the form, keeping the choice; F1 shows this page.",
                 },
                 "Press any key to return to the list.");
}

}  // namespace

bool pick_columns(const std::string& file_name, const std::vector<std::string>& names, int respondent_column,
                  std::vector<bool>& chosen, const std::vector<std::string>& labels) {
  const int count = static_cast<int>(names.size());
  // Flags the caller already set are kept; any further columns come in unchosen.
  chosen.resize(names.size(), false);
  start_screen("CHOOSE THE CLUSTERING VARIABLES");
  print_at(2, 3, printable(file_name, 50) + ": " + count_of(count, "column") + ".");
  show_instructions("UP, DOWN, PGUP, PGDN, HOME move; SPACE chooses or drops; A all; R...R a range.",
                    "Press END to prepare the files, F1 for help, or ESC to go back to the form.");
  ScrollingList list(FIRST_LIST_ROW, WINDOW_ROWS);
  list.set_count(count);
  int range_from = -1;
  // Chooses the columns first to last but the respondent column; refused (a beep) past the limit.
  const auto choose_span = [&](int first, int last, bool choose) {
    // Works on a copy so that a refused span changes nothing: with 295 chosen and the limit at
    // 300, a range adding 10 more would make 305, so it only beeps.
    std::vector<bool> next = chosen;
    for (int column = first; column <= last; ++column) {
      if (column != respondent_column) next[static_cast<std::size_t>(column)] = choose;
    }
    if (chosen_count(next) > MAX_VARIABLES) {
      screen_putc('\a');
      return;
    }
    chosen = std::move(next);
  };
  for (;;) {
    draw_list(names, labels, respondent_column, chosen, list, range_from);
    const std::uint16_t key = get_key();
    // Movement keys go to the list first and need nothing more than a redraw.
    if (list.move(key)) continue;
    if (key == KEY_ESC) return false;
    if (key == KEY_F1) {
      page_over_screen(picker_help);
      continue;
    }
    if (key == KEY_END) {
      if (chosen_count(chosen) > 0) return true;
      screen_putc('\a');
      continue;
    }
    // With no columns there is no current row for A, R or SPACE to act on.
    if (count == 0) continue;
    if (key == 'A' || key == 'a') {
      // With 30 columns and a respondent column among them, 29 are choosable: with all 29 chosen A
      // drops them all, with fewer it chooses them all, or beeps when that passes the limit.
      const int choosable = count - (respondent_column >= 0 && respondent_column < count ? 1 : 0);
      choose_span(0, count - 1, chosen_count(chosen) < choosable);
      continue;
    }
    if (key == 'R' || key == 'r') {
      if (range_from < 0) {
        range_from = list.current();
      } else {
        // min and max let the two ends be marked in either order; the pending range ends even when
        // the span is refused.
        choose_span(std::min(range_from, list.current()), std::max(range_from, list.current()), true);
        range_from = -1;
      }
      continue;
    }
    if (key != ' ') continue;
    const auto at = static_cast<std::size_t>(list.current());
    // Dropping a column is always allowed; choosing a new one is refused once the count stands at
    // the limit.
    const bool refused = list.current() == respondent_column || (!chosen[at] && chosen_count(chosen) == MAX_VARIABLES);
    if (refused) {
      screen_putc('\a');
      continue;
    }
    // The bar stays: SPACE again undoes a slip.
    chosen[at] = !chosen[at];
  }
}

}  // namespace korvan
