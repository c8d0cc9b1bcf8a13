#include "prep/column_picker.h"

#include <algorithm>

#include "console/screen.h"
#include "console/screen_pieces.h"
#include "console/text_format.h"
#include "engine/engine_limits.h"
#include "prep/ascii_transliteration.h"
#include "prep/message_text.h"
#include "prep/prep_screen.h"

namespace korvan {

namespace {

constexpr int FIRST_LIST_ROW = 4;
constexpr int WINDOW_ROWS = 17;
constexpr int LIST_COLUMN = 5;
constexpr int LIST_WIDTH = 70;
constexpr int COUNT_ROW = 22;
constexpr std::size_t LABELLED_NAME_WIDTH = 16;

int chosen_count(const std::vector<bool>& chosen) { return static_cast<int>(std::count(chosen.begin(), chosen.end(), true)); }

// The width of the names where labels stand beside them: the longest name, within limits.
int name_width(const std::vector<std::string>& names) {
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
    name += "  " + printable(label, static_cast<std::size_t>(LIST_WIDTH - 12 - width));
    name.erase(name.find_last_not_of(' ') + 1);
  }
  if (column == respondent_column) {
    return string_printf(labelled ? "    %4d  %s" : "    %4d  %s  (respondent numbers)", column + 1, name.c_str());
  }
  return string_printf("[%c] %4d  %s", chosen[at] ? 'x' : ' ', column + 1, name.c_str());
}

void draw_list(const std::vector<std::string>& names, const std::vector<std::string>& labels, int respondent_column,
               const std::vector<bool>& chosen, const ListCursor& cursor) {
  paint_rows(screen_color, FIRST_LIST_ROW, FIRST_LIST_ROW + WINDOW_ROWS - 1);
  for (int line = 0; line < WINDOW_ROWS; ++line) {
    const int row = FIRST_LIST_ROW + line;
    const int column = cursor.top + line;
    clear_line_from(row, 0);
    if (column >= static_cast<int>(names.size())) continue;
    print_at(row, LIST_COLUMN, column_line(names, labels, column, respondent_column, chosen));
    if (column == cursor.current) {
      fill_attribute(ATTRIBUTE_REVERSE, row + 1, LIST_COLUMN, row + 1, LIST_COLUMN + LIST_WIDTH);
    }
  }
  clear_line_from(COUNT_ROW, 0);
  print_at(COUNT_ROW, 3,
           string_printf("%d of at most %d variables chosen.", chosen_count(chosen), MAX_VARIABLES));
}

}  // namespace

bool pick_columns(const std::string& file_name, const std::vector<std::string>& names, int respondent_column,
                  std::vector<bool>& chosen, const std::vector<std::string>& labels) {
  const int count = static_cast<int>(names.size());
  chosen.resize(names.size(), false);
  start_screen("CHOOSE THE CLUSTERING VARIABLES");
  print_at(2, 3, printable(file_name, 50) + ": " + count_of(count, "column") + ".");
  show_instructions("UP, DOWN, PGUP, PGDN and HOME move; SPACE chooses a column or drops it.",
                    "Press END when the variables are chosen, or ESC to go back to the form.");
  ListCursor cursor;
  for (;;) {
    draw_list(names, labels, respondent_column, chosen, cursor);
    const std::uint16_t key = get_key();
    if (cursor.move(key, count, WINDOW_ROWS)) continue;
    if (key == KEY_ESC) return false;
    if (key == KEY_END) {
      if (chosen_count(chosen) > 0) return true;
      screen_putc('\a');
      continue;
    }
    if (key != ' ') continue;
    const auto at = static_cast<std::size_t>(cursor.current);
    const bool refused = cursor.current == respondent_column || (!chosen[at] && chosen_count(chosen) == MAX_VARIABLES);
    if (refused) {
      screen_putc('\a');
      continue;
    }
    chosen[at] = !chosen[at];
    cursor.move(KEY_DOWN, count, WINDOW_ROWS);
  }
}

}  // namespace korvan
