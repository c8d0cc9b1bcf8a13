/*
 * Runs the edit screen for one run's working copy. draw_edit_screen paints the title and every
 * value from the copy. edit_run then moves a single field index k through the title (0) and the
 * values (1 to RUN_VALUE_COUNT). Each typed value passes validate_field before it is stored in the
 * copy and redrawn, and a new run number must also pass confirm_overwrite against the table. F1
 * opens a help screen, or the colour chooser on the colour field, and the whole screen is then
 * drawn again from the copy.
 */
#include "control/run_editor.h"

#include <array>
#include <cstring>

#include "console/field_editors.h"
#include "console/screen_pieces.h"
#include "control/color_chooser.h"
#include "formats/control_file.h"
#include "control/editor_saves.h"
#include "control/editor_screen.h"
#include "control/help_screens.h"

namespace korvan {

namespace {

// A field of the edit screen: its label, the digits of its entry and the values it accepts.
struct FieldRule {
  const char* label;
  int digits;
  std::int16_t lowest;
  std::int16_t highest;
};

// value is the 0-based position in RUN_VALUE_RANGES. The bounds are narrowed to int16_t, the type
// the fields hold.
constexpr FieldRule field(const char* label, int digits, std::size_t value) {
  return {label, digits, static_cast<std::int16_t>(RUN_VALUE_RANGES[value].lowest),
          static_cast<std::int16_t>(RUN_VALUE_RANGES[value].highest)};
}

// In RunControl order, which is also the order on the screen and in the file.
constexpr std::array<FieldRule, RUN_VALUE_COUNT> FIELDS = {{
    field("Run number             (1 - 20):", 2, 0),
    field("Number of respondents(1 - 32000):", 5, 1),
    field("Number of variables   (1 - 300):", 3, 2),
    field("Min number of clusters (2 - 10):", 2, 3),
    field("Max number of clusters (2 - 10):", 2, 4),
    field("Number of replications (1 - 10):", 2, 5),
    field("Starting point strategy (1 - 5):", 1, 6),
    field("Max iterations       (1 - 9999):", 4, 7),
    field("Pause each screen? (1=yes,0=no):", 1, 8),
    field("Minimum desired cluster size   :", 3, 9),
    field("Lines per printer page         :", 3, 10),
    field("Color                 (1 - 127):", 3, 11),
    field("Outlier distance       (0 - 10):", 2, 12),
}};

// Field numbers are 1-based, so field k uses FIELDS[k - 1]; 0 stands for the title.
constexpr std::int16_t RUN_NUMBER_FIELD = 1;
constexpr std::int16_t MAX_CLUSTERS_FIELD = 5;
constexpr std::int16_t REPLICATIONS_FIELD = 6;
constexpr std::int16_t START_STRATEGY_FIELD = 7;
constexpr std::int16_t COLOR_FIELD = 12;
constexpr std::int16_t TITLE_FIELD = 0;

constexpr int TITLE_ROW = 4;
constexpr int TITLE_COLUMN = 12;
constexpr int LABEL_COLUMN = 18;
constexpr int VALUE_COLUMN = 53;
constexpr int ENTRY_COLUMN = 60;
constexpr int PROMPT_ROW = 22;
constexpr int WARNING_ROW = 12;
constexpr int WARNING_COLUMN = 60;

// Fields 1 to 13 land on rows 7 to 19, below the title's dashes on row 5 and above the prompt rows
// from 22.
int field_row(int k) { return 6 + k; }

using TitleBuffer = std::array<char, MAX_TITLE_LENGTH + 1>;

void show_value(int k, std::int16_t value) {
  set_cursor(field_row(k), VALUE_COLUMN);
  screen_printf("%5d", value);
}

void draw_edit_screen(const RunControl& work, const TitleBuffer& title) {
  show_underline_cursor();
  clear_screen();
  // Each redraw takes its colour from the working copy, so a colour stored there survives the help
  // and chooser screens.
  screen_color = work.color;
  paint_rows(screen_color, 0, SCREEN_ROWS - 1);
  print_at(1, 31, "SET CONTROL VALUES");
  set_cursor(TITLE_ROW, 5);
  screen_printf("Title: %s", title.data());
  print_at(TITLE_ROW + 1, TITLE_COLUMN, std::string(MAX_TITLE_LENGTH, '-').c_str());
  const auto values = run_values(work);
  for (int k = 1; k <= RUN_VALUE_COUNT; ++k) {
    print_at(field_row(k), LABEL_COLUMN, FIELDS[k - 1].label);
    show_value(k, values[k - 1]);
  }
  paint_rows(ATTRIBUTE_REVERSE, 23, 24);
  print_at(23, 10, "Type each entry.  Use UP or DOWN arrows or ENTER to advance");
  print_at(24, 10, "the cursor.  Press F1 for help.  Press END when finished.");
}

bool table_holds(const RunTable& table, std::int16_t run_number) {
  for (const RunControl& run : table) {
    if (run.run_number == run_number) return true;
  }
  return false;
}

void blank_prompt_rows() {
  clear_line_from(PROMPT_ROW, 0);
  clear_line_from(PROMPT_ROW + 1, 0);
}

// Asks before the edited run takes the number of another run; ENTER drops that other run.
bool confirm_overwrite(std::int16_t run_number, RunTable& table) {
  blank_prompt_rows();
  set_cursor(PROMPT_ROW, 8);
  screen_printf("Run %d already exists.  ", run_number);
  screen_printf("Press ENTER to overwrite it, or any");
  print_at(PROMPT_ROW + 1, 8, "other key to cancel.");
  beep();
  const std::uint16_t key = get_key();
  blank_prompt_rows();
  print_at(PROMPT_ROW, 0, "        Type each entry.  Use the arrows or ENTER to advance the cursor.");
  print_at(PROMPT_ROW + 1, 0, "        Press END when finished.");
  // Any key other than ENTER cancels and leaves the table untouched.
  if (key != KEY_ENTER) return false;
  for (RunControl& run : table) {
    // Each entry with that number is reset to an empty RunControl in place rather than removed
    // from the table.
    if (run.run_number == run_number) run = RunControl{};
  }
  return true;
}

// F1 on the colour field. Closing the table counts as a change, chosen or not.
void pick_color(RunControl& work, EditorSaves& saves) {
  screen_color = COLOR_TABLE_ATTRIBUTE;
  paint_rows(screen_color, 0, SCREEN_ROWS - 1);
  const std::int16_t chosen = choose_color();
  // A choice that usable_color rejects leaves the copy's colour as it was. Either way, that colour
  // is written to the colour file.
  if (usable_color(chosen)) work.color = chosen;
  screen_color = work.color;
  save_color_file_or_report(screen_color, saves);
  clear_screen();
}

}  // namespace

bool validate_field(std::int16_t k, std::int16_t value, const RunControl& work) {
  // Precondition: k is 1 to 13, since k - 1 indexes FIELDS directly.
  const FieldRule& rule = FIELDS[static_cast<std::size_t>(k - 1)];
  const bool in_range =
      value >= rule.lowest && value <= rule.highest && (k != COLOR_FIELD || usable_color(value));
  if (!in_range) {
    beep();
    return false;
  }
  switch (k) {
    case MAX_CLUSTERS_FIELD:
      // While the minimum is 0, any maximum in range passes. Otherwise a maximum below the minimum
      // is refused with no beep or message.
      return work.min_clusters == 0 || value >= work.min_clusters;
    case REPLICATIONS_FIELD:
      // Example: start strategy already 5 and 3 replications typed, so the warning shows and the
      // field keeps its old value. The next case catches the reverse order.
      if (value > 1 && work.start_strategy == START_FROM_FILE) {
        warn_one_replication();
        return false;
      }
      return true;
    case START_STRATEGY_FIELD:
      if (value == START_FROM_FILE && work.replications > 1) {
        warn_one_replication();
        return false;
      }
      return true;
    default:
      return true;
  }
}

void warn_one_replication() {
  beep();
  print_at(WARNING_ROW, WARNING_COLUMN, "only 1 replication");
  print_at(WARNING_ROW + 1, WARNING_COLUMN, "for start option 5");
  wait_milliseconds(2000);
  const std::string blanks(18, ' ');
  print_at(WARNING_ROW, WARNING_COLUMN, blanks.c_str());
  print_at(WARNING_ROW + 1, WARNING_COLUMN, blanks.c_str());
}

bool edit_run(std::int16_t run_number, RunControl& work, RunTable& table, EditorSaves& saves) {
  // A copy whose run number is 0 is taken as new and filled with defaults, including the current
  // screen colour.
  if (work.run_number == 0) work = new_run_defaults(run_number, screen_color);
  bool changed = false;
  TitleBuffer title{};
  // Copies at most MAX_TITLE_LENGTH characters. The buffer's last byte, zeroed by {}, is never
  // written, so the title stays terminated.
  std::strncpy(title.data(), work.title.c_str(), MAX_TITLE_LENGTH);
  // The title is edited in place; whatever stands in it when the edit ends is the run's.
  const auto leave = [&] {
    work.title = title.data();
    return changed;
  };
  draw_edit_screen(work, title);
  std::int16_t k = TITLE_FIELD;
  for (;;) {
    if (k == TITLE_FIELD) {
      const std::int16_t result =
          edit_text_field(TITLE_ROW, TITLE_COLUMN, TITLE_COLUMN + MAX_TITLE_LENGTH - 1, title.data());
      if (result == TEXT_FIELD_END) return leave();
      if (result == TEXT_FIELD_HELP) {
        show_help(HELP_RUN_NAME);
        draw_edit_screen(work, title);
        continue;
      }
      // Any other result counts as a change, even with the title untouched, and moves to field 1.
      changed = true;
      k = RUN_NUMBER_FIELD;
      continue;
    }

    bool went_up = false;
    std::int16_t value = edit_number_field(field_row(k) + 1, ENTRY_COLUMN + 1,
                                           FIELDS[static_cast<std::size_t>(k - 1)].digits, &went_up);
    if (value == NUMBER_FIELD_END) return leave();
    if (value == NUMBER_FIELD_HELP) {
      if (k == COLOR_FIELD) {
        pick_color(work, saves);
        changed = true;
      } else {
        show_help(k);
      }
      draw_edit_screen(work, title);
      continue;
    }
    // The non-const run_values gives pointers into work, so current is the stored field itself.
    std::int16_t& current = *run_values(work)[static_cast<std::size_t>(k - 1)];
    // An empty entry, or a 0 that comes with an up move, keeps the current value. That value is
    // still validated and stored as if retyped.
    if (value == NUMBER_FIELD_EMPTY || (value == 0 && went_up)) value = current;
    // A refused value keeps k, so the same field is edited again; a cancelled overwrite below does
    // the same.
    if (!validate_field(k, value, work)) continue;
    // Only another run can match here, since the copy being edited is kept outside the table.
    if (k == RUN_NUMBER_FIELD && table_holds(table, value) && !confirm_overwrite(value, table)) continue;

    current = value;
    changed = true;
    show_value(k, value);
    screen_printf("%7s", "");  // wipes the digits typed in the entry area
    if (k == COLOR_FIELD) {
      screen_color = value;
      // Only rows 0 to PROMPT_ROW are repainted, leaving the reverse rows 23 and 24 as drawn.
      paint_rows(screen_color, 0, PROMPT_ROW);
    }
    // Example: ENTER on field 13 gives 14, which wraps to the title. Up on field 1 gives 0, the
    // title itself.
    k = static_cast<std::int16_t>(went_up ? k - 1 : k + 1);
    if (k > RUN_VALUE_COUNT) k = TITLE_FIELD;
  }
}

}  // namespace korvan
