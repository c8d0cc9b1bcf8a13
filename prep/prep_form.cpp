/*
 * Runs the clusprep form, which turns a survey file into a run's data and labels files.
 * `prepare_data_form` binds twelve fields to an `Entries` record. That record is first filled with
 * the entries remembered from the last use in this folder, when their survey file still exists. On
 * End, `form.finish` calls `request_from`, which checks the entries against the survey file's
 * header, opens the column picker, remembers the form and builds a `PrepRequest`. `prepare_data`
 * and `record_run_in_control` then write the files, and `show_summary` ends at the menu. A check
 * that fails throws a `Refusal` holding the field to return to. A `PrepError` from the preparation
 * returns to the survey file field.
 */
#include "prep/prep_form.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "console/field_editors.h"
#include "console/form.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "formats/run_control.h"
#include "formats/engine_limits.h"
#include "prep/column_picker.h"
#include "survey/column_selection.h"
#include "survey/csv_reader.h"
#include "survey/survey_file.h"
#include "prep/data_preparation.h"
#include "survey/prep_error.h"
#include "console/form_screen.h"
#include "survey/survey_values.h"
#include "formats/control_file.h"
#include "formats/form_state.h"

namespace korvan {

namespace {

constexpr int LABEL_COLUMN = 3;
constexpr int ENTRY_COLUMN = 34;
// The wide entries run from the entry column up to the column before the screen's last one.
constexpr int WIDE_ENTRY = SCREEN_COLUMNS - 1 - ENTRY_COLUMN;  // the file name and the weights
constexpr int NAME_ENTRY = 30;                                 // a column's name
constexpr int SEED_COLUMN = 47;                                // beside the sample's size, on its row
constexpr int VARIABLES_ROW = 17;
constexpr int MESSAGE_FIRST_ROW = 19;
constexpr int MESSAGE_LAST_ROW = 21;

// The order of `Field` is shared by `form_fields`, `NUMBER_ENTRY_NAMES`, the ranges in
// `offer_remembered` and `entries.numbers`, so a field added here needs a place in each of them.
enum Field {
  FILE_NAME, RUN, RESPONDENT, RESPONDENT_WEIGHT, STANDARDIZE, CENTER, WEIGHTS, MISSING, KEEP_FIRST, REPLACE, SAMPLE, SEED, FIELD_COUNT
};

constexpr int SAMPLE_ROW = 16;
constexpr int MISSING_ROW = 13;

// The text buffers are two bytes longer than their fields. `numbers` is indexed by `Field`, and
// only its number fields are used.
struct Entries {
  std::array<char, WIDE_ENTRY + 2> file_name{};
  std::array<char, NAME_ENTRY + 2> respondent{};
  std::array<char, NAME_ENTRY + 2> respondent_weight{};
  std::array<char, WIDE_ENTRY + 2> weights{};
  std::array<int, FIELD_COUNT> numbers{};
  // The column picker's choice, kept while the survey file's header stays the same.
  std::vector<std::string> picked_names;
  // Holds one flag per header column, parallel to `picked_names`; true marks a clustering
  // variable.
  std::vector<bool> chosen;
  // The variables chosen last time from the remembered survey file, offered when the picker
  // first opens on that file.
  std::string remembered_survey;
  std::vector<std::string> remembered_variables;
};

constexpr const char* FORM_NAME = "clusprep";
// The number fields' names in the form state file, in the order of Field; none for the text
// fields, and none for Replace files, which is asked afresh each time rather than replace a run's
// files unasked.
constexpr std::array<const char*, FIELD_COUNT> NUMBER_ENTRY_NAMES = {
    "", "run", "", "", "standardize", "center", "", "missing", "keep_first", "", "sample", "seed"};

// The form's fields, in the order of Field.
std::vector<FormField> form_fields(Entries& entries) {
  // Every field puts its label at column 3 and its entry at column 34, on the given row.
  const auto at = [](int row) { return FieldPlace{row, LABEL_COLUMN, ENTRY_COLUMN}; };
  const auto number = [&](Field field, const char* label, int row, int lowest, int highest) {
    return number_field(label, at(row), 2, entries.numbers[field], lowest, highest);
  };
  // The fields are listed in `Field` order, so a `Refusal`'s field index and `finish`'s returned
  // index point at the right entry.
  return {
      text_field("Survey file", at(4), WIDE_ENTRY, entries.file_name.data()),
      number(RUN, "Run number (1 - 20)", 6, 1, MAX_RUNS),
      text_field("Respondent number column", at(7), NAME_ENTRY, entries.respondent.data()),
      text_field("Respondent weight column", at(8), NAME_ENTRY, entries.respondent_weight.data()),
      number(STANDARDIZE, "Standardize (1=yes, 0=no)", 9, 0, 1),
      number(CENTER, "Center (1=yes, 0=no)", 10, 0, 1),
      text_field("Variable weights", at(11), WIDE_ENTRY, entries.weights.data()),
      number(MISSING, "Missing values (0, 1, 2)", MISSING_ROW, 0, 2),
      number(KEEP_FIRST, "Keep first 32000 (1=yes)", 14, 0, 1),
      number(REPLACE, "Replace files (1=yes, 0=no)", 15, 0, 1),
      number_field("Random sample (0 = all)", at(SAMPLE_ROW), NUMBER_FIELD_CELLS, entries.numbers[SAMPLE], 0,
                   MAX_RESPONDENTS),
      number_field("seed", {SAMPLE_ROW, SEED_COLUMN - 6, SEED_COLUMN}, NUMBER_FIELD_CELLS, entries.numbers[SEED], 0,
                   32767),
  };
}

void show_notes() {
  print_at(SAMPLE_ROW, SEED_COLUMN + 6, "(a few hundred do)");
  print_at(MISSING_ROW, ENTRY_COLUMN + 6, "0 refuse the file, 1 drop respondents,");
  print_at(MISSING_ROW + 1, ENTRY_COLUMN + 6, "2 fill with the variable's mean");
}

void show_variables(const Entries& form) {
  clear_line_from(VARIABLES_ROW, 0);
  // Counts the chosen columns; when none are chosen, the row is left blank.
  const auto count = std::count(form.chosen.begin(), form.chosen.end(), true);
  if (count > 0) print_at(VARIABLES_ROW, LABEL_COLUMN, string_printf("Clustering variables: %ld chosen.", static_cast<long>(count)));
}

void draw_form(const Form& form, const Entries& entries) {
  start_screen("PREPARE A DATA FILE");
  draw_fields(form);
  show_notes();
  show_variables(entries);
  show_instructions("Type each entry.  ENTER or DOWN moves on; UP in a number field moves back.",
                    "Press END to choose the variables, F1 for help, or ESC to leave.");
}

void form_help() {
  clear_screen();
  hide_cursor();
  print_at(1, 25, "PREPARING A DATA FILE: HELP");
  set_cursor(3, 0);
  screen_printf("  The survey file is a CSV export (a header row, then a row per respondent) or\n");
  screen_printf("  an SPSS, Stata or SAS file; variable labels, else names, become the labels.\n\n");
  screen_printf("  Name the respondent number column by its header name or its position (1\n");
  screen_printf("  for the first column); left blank, it is the first column.  The numbers\n");
  screen_printf("  must be whole and different for every respondent.  The respondent weight\n");
  screen_printf("  column (blank: none) weighs the segments' descriptions, not the clustering.\n\n");
  screen_printf("  Standardizing makes z-scores; centering subtracts each variable's mean; one\n");
  screen_printf("  variable weight multiplies all, or one per variable, separated by commas.\n\n");
  screen_printf("  An empty cell, NA or other text where a number belongs is a missing value:\n");
  screen_printf("  0 refuses the file and names the cell, 1 leaves out every respondent with a\n");
  screen_printf("  missing value, 2 fills it with the mean of the variable's other values.\n\n");
  screen_printf("  The engine takes at most 32000 respondents; a larger file is refused unless\n");
  screen_printf("  you keep the first 32000.  A random sample of a few hundred respondents (the\n");
  screen_printf("  same seed draws the same one) is plenty to compare solutions quickly.\n");
  screen_printf("  Files are replaced only if asked; the run's counts are set in control.00.\n");
  screen_printf("  END goes on to the variables; ESC leaves the form for the Main Menu.");
  show_instructions("", "Press any key to return to the form.");
  flush_keys();
  get_key();
}

// A blank or all-space entry gives an empty list, meaning no weights. Otherwise each
// comma-separated piece must parse, and a single bad piece makes the whole entry refused. For
// example, "1,2" yields two weights when both pieces parse.
std::optional<std::vector<double>> weights_of(const std::string& text) {
  std::vector<double> weights;
  if (text.find_first_not_of(' ') == std::string::npos) return weights;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    const auto weight = parse_survey_value(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), ',');
    if (!weight) return std::nullopt;
    weights.push_back(*weight);
    // The last piece has no comma after it, and it ends the list.
    if (comma == std::string::npos) return weights;
    pos = comma + 1;
  }
}

struct Refusal {
  int field;
  std::string message;
};

// The entries and the variables chosen, for the form to offer next time in this folder.
void remember_form(const Entries& entries) {
  // The text entries are always kept. Number fields are kept only when they have a name, so
  // Replace files is never remembered.
  FormEntries kept{{SURVEY_ENTRY, entries.file_name.data()},
                   {RESPONDENT_ENTRY, entries.respondent.data()},
                   {"respondent_weight", entries.respondent_weight.data()},
                   {"weights", entries.weights.data()}};
  for (int field = 0; field < FIELD_COUNT; ++field) {
    const char* name = NUMBER_ENTRY_NAMES[static_cast<std::size_t>(field)];
    if (*name != '\0') kept[name] = std::to_string(entries.numbers[static_cast<std::size_t>(field)]);
  }
  std::vector<std::string> variables;
  // `picked_names` is parallel to `chosen`, so the names of the chosen columns are kept rather
  // than their positions.
  for (std::size_t column = 0; column < entries.chosen.size(); ++column) {
    if (entries.chosen[column]) variables.push_back(entries.picked_names[column]);
  }
  kept["variables"] = joined_names(variables);
  remember_entries(FORM_NAME, kept);  // a folder where it cannot be kept only loses the offer
}

// The last entries of the form in this folder where their survey file is still there; else the
// folder's one survey file.
void offer_remembered(Entries& entries) {
  const FormEntries kept = remembered_entries(FORM_NAME);
  const auto entry = [&](const char* name) {
    const auto found = kept.find(name);
    return found == kept.end() ? std::string() : found->second;
  };
  std::error_code error;
  // An entry that is missing reads as an empty path. When the path is not a regular file, only the
  // folder's one survey file is offered and the defaults stay. The `error_code` form keeps a bad
  // path from throwing.
  if (!std::filesystem::is_regular_file(entry(SURVEY_ENTRY), error)) {
    set_text_field(entries.file_name.data(), WIDE_ENTRY, only_survey_file());
    return;
  }
  set_text_field(entries.file_name.data(), WIDE_ENTRY, entry(SURVEY_ENTRY));
  set_text_field(entries.respondent.data(), NAME_ENTRY, entry(RESPONDENT_ENTRY));
  set_text_field(entries.respondent_weight.data(), NAME_ENTRY, entry("respondent_weight"));
  set_text_field(entries.weights.data(), WIDE_ENTRY, entry("weights"));
  // Holds the allowed range of each field, in `Field` order; the {0, 0} pairs belong to the text
  // fields, which have no number name.
  const std::array<std::pair<int, int>, FIELD_COUNT> ranges = {{{0, 0},
                                                                {1, MAX_RUNS},
                                                                {0, 0},
                                                                {0, 0},
                                                                {0, 1},
                                                                {0, 1},
                                                                {0, 0},
                                                                {0, 2},
                                                                {0, 1},
                                                                {0, 1},
                                                                {0, MAX_RESPONDENTS},
                                                                {0, 32767}}};
  for (int field = 0; field < FIELD_COUNT; ++field) {
    const auto at = static_cast<std::size_t>(field);
    const std::string text = *NUMBER_ENTRY_NAMES[at] == '\0' ? std::string() : entry(NUMBER_ENTRY_NAMES[at]);
    // Only one to five plain digits are read, which keeps `stoi` away from signs and overflow. A
    // value outside its range, such as a remembered run of 0, is ignored, and the field keeps its
    // default.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) continue;
    const int value = std::stoi(text);
    if (value >= ranges[at].first && value <= ranges[at].second) entries.numbers[at] = value;
  }
  // These two values let `request_from` tick the remembered variables the first time the picker
  // opens on this same file.
  entries.remembered_survey = entry(SURVEY_ENTRY);
  entries.remembered_variables = split_names(entry("variables"));
}

// Checks the form and lets the user pick the columns; the request on success, nothing when the
// user went back from the picker.
std::optional<PrepRequest> request_from(Entries& entries) {
  const std::string file_name = entries.file_name.data();
  // A name made only of spaces counts as no name.
  if (file_name.find_first_not_of(' ') == std::string::npos) {
    throw Refusal{FILE_NAME, "Type the name of the survey file."};
  }
  CsvHeader header;
  try {
    // A header that cannot be read is refused on the survey file field, with the reader's message.
    header = read_survey_header(file_name);
  } catch (const PrepError& error) {
    throw Refusal{FILE_NAME, error.what()};
  }
  int respondent_column = 0;
  std::string respondent = entries.respondent.data();
  // A blank respondent entry takes the first header name. It takes "1" instead when that name is
  // empty or too long for the field, and the field shows what was chosen.
  if (respondent.empty()) {
    const std::string& first = header.names.front();
    set_text_field(entries.respondent.data(), NAME_ENTRY, first.empty() || first.size() > NAME_ENTRY ? "1" : first);
    respondent = entries.respondent.data();
  }
  try {
    // The column found is a 0-based index, used below to clear its flag and, plus one, as its
    // position in the request.
    respondent_column = find_column(header.names, respondent);
  } catch (const PrepError& error) {
    throw Refusal{RESPONDENT, error.what()};
  }
  const auto weights = weights_of(entries.weights.data());
  if (!weights) throw Refusal{WEIGHTS, "The variable weights must be numbers separated by commas."};
  int weight_column = -1;
  // A blank weight entry leaves `weight_column` at -1, meaning no respondent weights.
  if (const std::string weight = entries.respondent_weight.data(); weight.find_first_not_of(' ') != std::string::npos) {
    try {
      weight_column = find_column(header.names, weight);
    } catch (const PrepError& error) {
      throw Refusal{RESPONDENT_WEIGHT, error.what()};
    }
  }

  // A header that differs from the last one picked resets every choice. When the file is the
  // remembered one, each remembered name found in the header is ticked again. An unchanged header
  // keeps the picks from the last attempt.
  if (entries.picked_names != header.names) {
    entries.picked_names = header.names;
    entries.chosen.assign(header.names.size(), false);
    if (file_name == entries.remembered_survey) {
      for (std::size_t column = 0; column < header.names.size(); ++column) {
        const auto& offered = entries.remembered_variables;
        entries.chosen[column] = std::find(offered.begin(), offered.end(), header.names[column]) != offered.end();
      }
    }
  }
  // The respondent and weight columns are always unticked, so neither can become a clustering
  // variable.
  entries.chosen[static_cast<std::size_t>(respondent_column)] = false;
  if (weight_column >= 0) entries.chosen[static_cast<std::size_t>(weight_column)] = false;
  std::vector<std::string> labels;
  for (const ColumnDetail& detail : header.details) labels.push_back(detail.label);
  // Leaving the picker returns nothing, and the form goes back to the field it was on.
  if (!pick_columns(file_name, header.names, respondent_column, entries.chosen, labels)) return std::nullopt;
  // The form is remembered only after the picker accepted a choice.
  remember_form(entries);

  PrepRequest request;
  request.csv_path = file_name;
  request.run_number = entries.numbers[RUN];
  // Columns go into the request as 1-based positions, a form the request accepts beside names;
  // column index 0 becomes "1".
  request.respondent_column = std::to_string(respondent_column + 1);
  if (weight_column >= 0) request.weight_column = std::to_string(weight_column + 1);
  for (std::size_t column = 0; column < entries.chosen.size(); ++column) {
    if (entries.chosen[column]) request.variables.push_back(std::to_string(column + 1));
  }
  request.preprocessing.standardize = entries.numbers[STANDARDIZE] == 1;
  request.preprocessing.center = entries.numbers[CENTER] == 1;
  request.preprocessing.weights = *weights;
  constexpr std::array<MissingValues, 3> MISSING_CHOICES = {MissingValues::REFUSE, MissingValues::DROP_RESPONDENT,
                                                            MissingValues::FILL_WITH_MEAN};
  // The missing-values number, 0 to 2 by both the field's range and the remembered range, picks
  // the matching choice in order.
  request.missing = MISSING_CHOICES[static_cast<std::size_t>(entries.numbers[MISSING])];
  request.keep_first = entries.numbers[KEEP_FIRST] == 1;
  request.replace = entries.numbers[REPLACE] == 1;
  request.sample = entries.numbers[SAMPLE];
  request.seed = static_cast<std::uint64_t>(entries.numbers[SEED]);
  return request;
}

[[noreturn]] void show_summary(const PrepSummary& summary, const std::string& control_line) {
  start_screen("PREPARE A DATA FILE");
  int row = 4;
  // The summary lines start at row 4, column 5, and the control line follows one row below them.
  for (const std::string& line : summary_lines(summary)) print_at(row++, 5, line);
  if (!control_line.empty()) show_message(row + 1, row + 3, control_line);
  show_instructions("", "Press any key to return to the Main Menu, or F1 for help.");
  flush_keys();
  get_key_with_help([] {
    show_help_page("THE PREPARED FILES: HELP",
                   {
                       "The run's data file (clusdat.NN) and labels file (labels.NN) are written; the",
                       "lines above say how many respondents and variables they hold and what was",
                       "done to the values.  The engine reads them for run NN of control.00.",
                       "",
                       "Any key, ESC among them, returns to the Main Menu.",
                   });
  });
  leave_to_menu();
}

}  // namespace

void prepare_data_form() {
  Entries entries;
  // These defaults apply only where `offer_remembered` finds no usable value.
  entries.numbers[RUN] = 1;
  entries.numbers[SEED] = 1;
  offer_remembered(entries);
  Form form;
  form.fields = form_fields(entries);
  form.help = [] { page_over_screen(form_help); };
  // Returns a `Field` index: the current field when the picker was left, the refused field, or
  // `FILE_NAME` after a preparation error. On success, `show_summary` never returns.
  form.finish = [&](int field) {
    try {
      const std::optional<PrepRequest> request = request_from(entries);
      // The form is redrawn over the picker's screen before any message is shown on it.
      draw_form(form, entries);
      if (!request) return field;
      show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, "Preparing the files...");
      // The message is put on screen before `prepare_data`, which may take a while.
      present_screen();
      const PrepSummary summary = prepare_data(*request);
      std::string control_line;
      try {
        // A failure to change "control.00" does not undo the written files; its message takes the
        // control line's place in the summary.
        control_line = record_run_in_control(*request, summary);
      } catch (const PrepError& error) {
        control_line = error.what();
      }
      show_summary(summary, control_line);
    } catch (const Refusal& refusal) {
      draw_form(form, entries);
      screen_putc('\a');
      show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, refusal.message);
      return refusal.field;
    } catch (const PrepError& error) {
      screen_putc('\a');
      show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, error.what());
      return static_cast<int>(FILE_NAME);
    }
  };
  init_screen(read_screen_color());
  draw_form(form, entries);
  // Whenever `run_form` returns, the program goes back to the menu.
  run_form(form);
  leave_to_menu();
}

}  // namespace korvan
