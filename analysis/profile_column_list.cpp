/*
 * Lets the user choose, on a scrolling list of every survey column, which columns to profile and
 * whether each is taken as numbers or as categories, then turns that choice back into the text of
 * a column entry. choose_profile_columns edits a copy of the ProfileColumnChoice, padded to one
 * entry per column, and hands it back only on END. column_line draws each row from that copy, and
 * its mark comes from as_categories. column_entry_text writes a set of columns through entry_text,
 * first by names and then by positions. names_unmistakably decides which names may stand for their
 * columns.
 */
#include "analysis/profile_column_list.h"

#include <algorithm>

#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "console/scrolling_list.h"
#include "output/text_format.h"
#include "survey/ascii_transliteration.h"
#include "survey/column_selection.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "console/form_screen.h"

namespace korvan {

namespace {

// Screen layout: the list's first row and its 17-line window, the screen columns it is drawn
// between, and the row that holds the count and the list's position.
constexpr int FIRST_LIST_ROW = 4;
constexpr int WINDOW_ROWS = 17;
constexpr int LIST_COLUMN = 5;
constexpr int LIST_LAST_COLUMN = 75;
constexpr int COUNT_ROW = 22;

// A name that the column entry reads back as this column and nothing else.
bool names_unmistakably(const std::vector<std::string>& names, int column) {
  const std::string& name = names[static_cast<std::size_t>(column)];
  // A comma or a hyphen would split the name into items or a range when the entry is read back, so
  // such names fall back to positions, as do empty names and names with a space at either end.
  if (name.empty() || name.find_first_of(",-") != std::string::npos || name.front() == ' ' || name.back() == ' ') {
    return false;
  }
  try {
    // The name must lead find_column back to this very column; a name that find_column resolves to
    // another column, or that makes it throw PrepError, is written as a position instead.
    return find_column(names, name) == column;
  } catch (const PrepError&) {
    return false;
  }
}

std::string entry_text(const std::vector<std::string>& names, const std::vector<bool>& columns, bool by_name) {
  const auto item = [&](int column) {
    return by_name && names_unmistakably(names, column) ? names[static_cast<std::size_t>(column)]
                                                         : std::to_string(column + 1);
  };
  std::string text;
  const int count = static_cast<int>(columns.size());
  for (int first = 0; first < count;) {
    if (!columns[static_cast<std::size_t>(first)]) {
      ++first;
      continue;
    }
    int last = first;
    while (last + 1 < count && columns[static_cast<std::size_t>(last + 1)]) ++last;
    if (!text.empty()) text += ", ";
    // Three or more neighbours become a range, fewer are listed one by one: chosen columns 3, 4, 5
    // and 9 give "3-5, 9", while 3 and 4 alone give "3, 4".
    if (last - first >= 2) {
      // A range by names takes both ends by name, or both by position.
      const bool named = by_name && names_unmistakably(names, first) && names_unmistakably(names, last);
      text += named ? names[static_cast<std::size_t>(first)] + "-" + names[static_cast<std::size_t>(last)]
                    : std::to_string(first + 1) + "-" + std::to_string(last + 1);
    } else {
      for (int column = first; column <= last; ++column) text += (column == first ? "" : ", ") + item(column);
    }
    // Skips past the run just written; the next column is known to be unchosen or past the end.
    first = last + 1;
  }
  return text;
}

int count_set(const std::vector<bool>& flags) { return static_cast<int>(std::count(flags.begin(), flags.end(), true)); }

std::string column_line(const std::vector<std::string>& names, const std::vector<std::string>& labels, int column,
                        int respondent_column, const ProfileColumnChoice& choice) {
  const auto at = static_cast<std::size_t>(column);
  const bool labelled = at < labels.size() && !labels[at].empty();
  // A labelled row keeps the name to 16 characters so that the label fits beside it; an unlabelled
  // one allows 40.
  std::string name = names[at].empty() ? "(no name)" : printable(names[at], labelled ? 16 : 40);
  const bool respondents = column == respondent_column;
  const bool date = at < choice.kinds.size() && choice.kinds[at] == ColumnKind::DATE;
  // One mark per row, checked in this order; the respondent column and dates come first because
  // they can never be chosen.
  const std::string mark = respondents                ? "  (respondent numbers)"
                           : date                     ? "  (dates: not profiled)"
                           : choice.as_categories(at) ? "  (as categories)"
                           : choice.numeric[at]       ? "  (as numbers)"
                                                      : "";
  if (labelled) {
    // Question texts are often in the survey's language: shown in ASCII as the labels file has them.
    const int room = LIST_LAST_COLUMN - LIST_COLUMN + 1 - 10 - static_cast<int>(name.size()) - 2 -
                     static_cast<int>(mark.size());
    if (room > 3) name += "  " + printable(transliterate_to_ascii(labels[at]), static_cast<std::size_t>(room));
  }
  // The respondent column gets four spaces where the box goes, which keeps it aligned with the
  // others and shows that it cannot be chosen.
  if (respondents) return string_printf("    %4d  %s%s", column + 1, name.c_str(), mark.c_str());
  return string_printf("[%c] %4d  %s%s", choice.profiled[at] ? 'x' : ' ', column + 1, name.c_str(), mark.c_str());
}

void list_help() {
  show_help_page("CHOOSING THE COLUMNS TO PROFILE: HELP",
                 {
                     "The list holds every column of the survey file, numbered from 1.  SPACE",
                     "chooses the column under the bar to be profiled, or drops it; A chooses",
                     "every column (A again, with all chosen, drops them); R on a column, then R",
                     "on another, chooses both and every column between them.",
                     "",
                     "(as categories) marks a column profiled by counts and percentages per",
                     "cluster with a chi-square, instead of means and an F ratio: text, codes",
                     "measured as nominal, and codes with value labels on every value they hold.",
                     "C switches a column of numbers between the two (codes such as 1 = north,",
                     "2 = south as categories; labelled codes as numbers, marked (as numbers)).",
                     "The respondent number column and dates cannot be chosen.",
                     "",
                     "UP and DOWN move the bar a line, PGUP and PGDN a window, HOME to the first",
                     "column; the bottom right says which columns are in view (\"1-17 of 40\").",
                     "",
                     "END puts the choice into the form's column entries, as names or positions",
                     "and ranges; ESC goes back to the form and leaves the entries as they were.",
                 },
                 "Press any key to return to the list.");
}

}  // namespace

bool ProfileColumnChoice::as_categories(std::size_t column) const {
  // A column past the end of a vector counts as unflagged and, for kinds, as numbers, so a short
  // or empty choice is read without indexing out of range.
  const bool by_file = column < kinds.size() && categorical_kind(kinds[column]);
  // The user's categorical flag wins; otherwise the file's kind makes a column categories unless
  // its numeric flag overrides it.
  return (column < categorical.size() && categorical[column]) ||
         (by_file && !(column < numeric.size() && numeric[column]));
}

std::string column_entry_text(const std::vector<std::string>& names, const std::vector<bool>& columns, int width) {
  std::string text = entry_text(names, columns, true);
  // Names read better but may run long, so positions are tried only when the names do not fit; ""
  // tells the caller that even positions overflow `width`.
  if (static_cast<int>(text.size()) > width) text = entry_text(names, columns, false);
  return static_cast<int>(text.size()) > width ? std::string() : text;
}

bool choose_profile_columns(const std::string& file_name, const std::vector<std::string>& names,
                            const std::vector<std::string>& labels, int respondent_column, ProfileColumnChoice& choice) {
  const int count = static_cast<int>(names.size());
  ProfileColumnChoice edited = choice;
  // Every flag vector is padded to one entry per column, so the lambdas and column_line can index
  // by column; unknown kinds default to numbers.
  edited.profiled.resize(names.size(), false);
  edited.categorical.resize(names.size(), false);
  edited.numeric.resize(names.size(), false);
  edited.kinds.resize(names.size(), ColumnKind::NUMBERS);
  start_screen("CHOOSE THE COLUMNS TO PROFILE");
  print_at(2, 3, printable(file_name, 50) + ": " + count_of(count, "column") + ".");
  show_instructions("SPACE chooses or drops; C categories or numbers; A all; R...R a range.",
                    "UP, DOWN, PGUP, PGDN, HOME move.  END takes the choice, F1 help, ESC back.");
  ScrollingList list(FIRST_LIST_ROW, WINDOW_ROWS);
  list.set_count(count);
  const auto choosable = [&](int column) {
    // A respondent_column of -1 matches no column, so then only dates are excluded.
    return column != respondent_column && edited.kinds[static_cast<std::size_t>(column)] != ColumnKind::DATE;
  };
  const auto set_profiled = [&](std::size_t at, bool profiled) {
    edited.profiled[at] = profiled;
    // Dropping a column also clears its C override, which keeps the rule that categorical and
    // numeric imply profiled; choosing it again starts with no override.
    edited.categorical[at] = edited.categorical[at] && profiled;
    edited.numeric[at] = edited.numeric[at] && profiled;
  };
  int range_from = -1;  // the first column of a range that R has begun
  for (;;) {
    list.draw([&](int column) { return column_line(names, labels, column, respondent_column, edited); }, LIST_COLUMN,
              LIST_LAST_COLUMN);
    clear_line_from(COUNT_ROW, 0);
    int as_categories = 0;
    // Counts only profiled columns, so a column that would be categories but is not chosen is not
    // included.
    for (std::size_t c = 0; c < names.size(); ++c) as_categories += edited.profiled[c] && edited.as_categories(c) ? 1 : 0;
    // While R waits for the range's last column, the count line prompts for it instead.
    print_at(COUNT_ROW, 3,
             range_from >= 0 ? string_printf("A range from column %d: R on its last column.", range_from + 1)
                             : string_printf("%d chosen, %d of them as categories.", count_set(edited.profiled),
                                             as_categories));
    const std::string position = "Columns " + list.position();
    print_at(COUNT_ROW, SCREEN_COLUMNS - 2 - static_cast<int>(position.size()), position);
    const std::uint16_t key = get_key();
    // Movement keys are taken first; everything below sees only the other keys.
    if (list.move(key)) continue;
    if (key == KEY_ESC) return false;
    // After the help page the key is also checked below, where nothing matches it, and the loop
    // redraws.
    if (key == KEY_F1) page_over_screen(list_help);
    if (key == KEY_END) {
      choice = edited;
      return true;
    }
    // With no columns only movement, ESC, F1 and END act.
    if (count == 0) continue;
    if (key == 'A' || key == 'a') {
      // `all` stays true only if every choosable column is chosen; unchoosable columns neither
      // count against it nor change.
      bool all = true;
      for (int column = 0; column < count; ++column) {
        all = all && (!choosable(column) || edited.profiled[static_cast<std::size_t>(column)]);
      }
      for (int column = 0; column < count; ++column) {
        // Sets every choosable column to the opposite of `all`: A chooses all unless all were
        // chosen, in which case it drops them all.
        if (choosable(column)) set_profiled(static_cast<std::size_t>(column), !all);
      }
      continue;
    }
    if (key == 'R' || key == 'r') {
      // The first R only remembers the column under the bar; the second chooses the span between
      // it and the bar.
      if (range_from < 0) {
        range_from = list.current();
        continue;
      }
      // Either order works: R on column 7, then on column 3, chooses 3 to 7. A range only adds
      // columns, it never drops them.
      for (int column = std::min(range_from, list.current()); column <= std::max(range_from, list.current()); ++column) {
        if (choosable(column)) set_profiled(static_cast<std::size_t>(column), true);
      }
      range_from = -1;
      continue;
    }
    const bool space = key == ' ';
    const bool mark = key == 'C' || key == 'c';
    if (!space && !mark) continue;
    const auto at = static_cast<std::size_t>(list.current());
    // Text is categories whatever C says.
    if (!choosable(list.current()) || (mark && edited.kinds[at] == ColumnKind::TEXT)) {
      screen_putc('\a');
      continue;
    }
    // The bar stays where it is, as on every list of the system: SPACE again undoes a slip.
    if (space) {
      set_profiled(at, !edited.profiled[at]);
    } else if (categorical_kind(edited.kinds[at])) {
      edited.numeric[at] = !edited.numeric[at];
      edited.categorical[at] = false;
      edited.profiled[at] = true;
    } else {
      edited.categorical[at] = !edited.categorical[at];
      edited.profiled[at] = true;
    }
  }
}

}  // namespace korvan
