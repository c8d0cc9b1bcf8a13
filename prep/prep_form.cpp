#include "prep/prep_form.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/field_editors.h"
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

namespace korvan {

namespace {

constexpr int LABEL_COLUMN = 3;
constexpr int ENTRY_COLUMN = 34;
constexpr int WIDE_ENTRY = SCREEN_COLUMNS - 1 - ENTRY_COLUMN;  // the file name and the weights
constexpr int NAME_ENTRY = 30;                                 // a column's name
constexpr int SEED_COLUMN = 47;                                // beside the sample's size, on its row
constexpr int VARIABLES_ROW = 17;
constexpr int MESSAGE_FIRST_ROW = 19;
constexpr int MESSAGE_LAST_ROW = 21;

enum Field {
  FILE_NAME, RUN, RESPONDENT, STANDARDIZE, CENTER, WEIGHTS, MISSING, KEEP_FIRST, REPLACE, SAMPLE, SEED, FIELD_COUNT
};

struct FieldLayout {
  const char* label;
  int row;
  int lowest;   // number fields only
  int highest;
  int column;   // of the entry; the label stands before it
};

constexpr std::array<FieldLayout, FIELD_COUNT> LAYOUT = {{
    {"Survey export (CSV file)", 4, 0, 0, ENTRY_COLUMN},
    {"Run number (1 - 20)", 6, 1, MAX_RUNS, ENTRY_COLUMN},
    {"Respondent number column", 7, 0, 0, ENTRY_COLUMN},
    {"Standardize (1=yes, 0=no)", 9, 0, 1, ENTRY_COLUMN},
    {"Center (1=yes, 0=no)", 10, 0, 1, ENTRY_COLUMN},
    {"Weights (blank: none)", 11, 0, 0, ENTRY_COLUMN},
    {"Missing values (0, 1, 2)", 13, 0, 2, ENTRY_COLUMN},
    {"Keep first 32000 (1=yes)", 14, 0, 1, ENTRY_COLUMN},
    {"Replace files (1=yes, 0=no)", 15, 0, 1, ENTRY_COLUMN},
    {"Random sample (0 = all)", 16, 0, MAX_RESPONDENTS, ENTRY_COLUMN},
    {"seed", 16, 0, 32767, SEED_COLUMN},
}};

bool is_text_field(int field) { return field == FILE_NAME || field == RESPONDENT || field == WEIGHTS; }

struct Form {
  std::array<char, WIDE_ENTRY + 2> file_name{};
  std::array<char, NAME_ENTRY + 2> respondent{};
  std::array<char, WIDE_ENTRY + 2> weights{};
  std::array<int, FIELD_COUNT> numbers{};
  // The column picker's choice, kept while the export's header stays the same.
  std::vector<std::string> picked_names;
  std::vector<bool> chosen;

  char* text_of(int field) {
    if (field == FILE_NAME) return file_name.data();
    if (field == RESPONDENT) return respondent.data();
    return weights.data();
  }
  int width_of(int field) const { return field == RESPONDENT ? NAME_ENTRY : WIDE_ENTRY; }
};

void show_number(int field, int value) {
  set_cursor(LAYOUT[static_cast<std::size_t>(field)].row, LAYOUT[static_cast<std::size_t>(field)].column);
  screen_printf("%-5d", value);
}

void show_notes() {
  print_at(LAYOUT[SAMPLE].row, SEED_COLUMN + 6, "(a few hundred do)");
  print_at(LAYOUT[MISSING].row, ENTRY_COLUMN + 6, "0 refuse the file, 1 drop respondents,");
  print_at(LAYOUT[MISSING].row + 1, ENTRY_COLUMN + 6, "2 fill with the variable's mean");
}

void show_variables(const Form& form) {
  clear_line_from(VARIABLES_ROW, 0);
  const auto count = std::count(form.chosen.begin(), form.chosen.end(), true);
  if (count > 0) print_at(VARIABLES_ROW, LABEL_COLUMN, string_printf("Clustering variables: %ld chosen.", static_cast<long>(count)));
}

void draw_form(Form& form) {
  start_screen("PREPARE A DATA FILE");
  for (int field = 0; field < FIELD_COUNT; ++field) {
    const FieldLayout& layout = LAYOUT[static_cast<std::size_t>(field)];
    if (layout.column == ENTRY_COLUMN) {
      print_at(layout.row, LABEL_COLUMN, string_printf("%-29s:", layout.label));
    } else {
      print_at(layout.row, layout.column - 7, string_printf("%5s:", layout.label));
    }
    if (is_text_field(field)) {
      print_at(layout.row, ENTRY_COLUMN, printable(form.text_of(field), form.width_of(field)));
    } else {
      show_number(field, form.numbers[static_cast<std::size_t>(field)]);
    }
  }
  show_notes();
  show_variables(form);
  show_instructions("Type each entry.  ENTER or DOWN moves on; UP in a number field moves back.",
                    "Press END to choose the variables, F1 for help, or ESC to leave.");
}

void form_help() {
  clear_screen();
  hide_cursor();
  print_at(1, 25, "PREPARING A DATA FILE: HELP");
  set_cursor(3, 0);
  screen_printf("  The survey export is a CSV file (a header row, then a row per respondent) or\n");
  screen_printf("  an SPSS, Stata or SAS file; variable labels, else names, become the labels.\n\n");
  screen_printf("  Name the respondent number column by its header name or its position (1\n");
  screen_printf("  for the first column); left blank, it is the first column.  The numbers\n");
  screen_printf("  must be whole and different for every respondent.\n\n");
  screen_printf("  Standardizing makes z-scores; centering subtracts each variable's mean.\n");
  screen_printf("  One weight multiplies every variable; weights separated by commas give one\n");
  screen_printf("  to each variable, in the order of the columns.  Weighting comes last.\n\n");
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

std::optional<std::vector<double>> weights_of(const std::string& text) {
  std::vector<double> weights;
  if (text.find_first_not_of(' ') == std::string::npos) return weights;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    const auto weight = parse_survey_value(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), ',');
    if (!weight) return std::nullopt;
    weights.push_back(*weight);
    if (comma == std::string::npos) return weights;
    pos = comma + 1;
  }
}

enum class Step { NEXT, PREVIOUS, FINISH, HELP, STAY, LEAVE };

Step edit_field(Form& form, int field) {
  const FieldLayout& layout = LAYOUT[static_cast<std::size_t>(field)];
  if (is_text_field(field)) {
    const int width = form.width_of(field);
    const std::int16_t result = edit_form_text_field(layout.row, ENTRY_COLUMN, ENTRY_COLUMN + width - 1, form.text_of(field));
    hide_cursor();
    if (result == FIELD_LEAVE) return Step::LEAVE;
    if (result == TEXT_FIELD_END) return Step::FINISH;
    if (result == TEXT_FIELD_HELP) return Step::HELP;
    return Step::NEXT;
  }
  int& value = form.numbers[static_cast<std::size_t>(field)];
  const int digits = field == SAMPLE || field == SEED ? NUMBER_FIELD_CELLS : 2;
  bool left_up = false;
  const std::int16_t result = edit_form_number_field(layout.row + 1, layout.column + 1, digits, &left_up);
  hide_cursor();
  if (result == FIELD_LEAVE || result == NUMBER_FIELD_ABANDON) return Step::LEAVE;
  if (result == NUMBER_FIELD_HELP) return Step::HELP;
  if (result == NUMBER_FIELD_END) {
    show_number(field, value);
    return Step::FINISH;
  }
  if (result >= 0 && (result < layout.lowest || result > layout.highest)) {
    screen_putc('\a');
    return Step::STAY;
  }
  if (result >= 0) value = result;
  show_number(field, value);
  return left_up ? Step::PREVIOUS : Step::NEXT;
}

struct Refusal {
  int field;
  std::string message;
};

// Checks the form and lets the user pick the columns; the request on success, nothing when the
// user went back from the picker.
std::optional<PrepRequest> request_from(Form& form) {
  const std::string file_name = form.file_name.data();
  if (file_name.find_first_not_of(' ') == std::string::npos) {
    throw Refusal{FILE_NAME, "Type the name of the survey's CSV file."};
  }
  CsvHeader header;
  try {
    header = read_survey_header(file_name);
  } catch (const PrepError& error) {
    throw Refusal{FILE_NAME, error.what()};
  }
  int respondent_column = 0;
  std::string respondent = form.respondent.data();
  if (respondent.empty()) {
    const std::string& first = header.names.front();
    set_text_field(form.respondent.data(), NAME_ENTRY, first.empty() || first.size() > NAME_ENTRY ? "1" : first);
    respondent = form.respondent.data();
  }
  try {
    respondent_column = find_column(header.names, respondent);
  } catch (const PrepError& error) {
    throw Refusal{RESPONDENT, error.what()};
  }
  const auto weights = weights_of(form.weights.data());
  if (!weights) throw Refusal{WEIGHTS, "The weights must be numbers separated by commas."};

  if (form.picked_names != header.names) {
    form.picked_names = header.names;
    form.chosen.assign(header.names.size(), false);
  }
  form.chosen[static_cast<std::size_t>(respondent_column)] = false;
  std::vector<std::string> labels;
  for (const ColumnDetail& detail : header.details) labels.push_back(detail.label);
  if (!pick_columns(file_name, header.names, respondent_column, form.chosen, labels)) return std::nullopt;

  PrepRequest request;
  request.csv_path = file_name;
  request.run_number = form.numbers[RUN];
  request.respondent_column = std::to_string(respondent_column + 1);
  for (std::size_t column = 0; column < form.chosen.size(); ++column) {
    if (form.chosen[column]) request.variables.push_back(std::to_string(column + 1));
  }
  request.preprocessing.standardize = form.numbers[STANDARDIZE] == 1;
  request.preprocessing.center = form.numbers[CENTER] == 1;
  request.preprocessing.weights = *weights;
  constexpr std::array<MissingValues, 3> MISSING_CHOICES = {MissingValues::REFUSE, MissingValues::DROP_RESPONDENT,
                                                            MissingValues::FILL_WITH_MEAN};
  request.missing = MISSING_CHOICES[static_cast<std::size_t>(form.numbers[MISSING])];
  request.keep_first = form.numbers[KEEP_FIRST] == 1;
  request.replace = form.numbers[REPLACE] == 1;
  request.sample = form.numbers[SAMPLE];
  request.seed = static_cast<std::uint64_t>(form.numbers[SEED]);
  return request;
}

[[noreturn]] void show_summary(const PrepSummary& summary, const std::string& control_line) {
  start_screen("PREPARE A DATA FILE");
  int row = 4;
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
  Form form;
  form.numbers[RUN] = 1;
  form.numbers[SEED] = 1;
  set_text_field(form.file_name.data(), WIDE_ENTRY, only_survey_file());
  init_screen(read_screen_color());
  draw_form(form);
  int field = FILE_NAME;
  for (;;) {
    const Step step = edit_field(form, field);
    if (step == Step::LEAVE) leave_to_menu();
    if (step == Step::NEXT) field = (field + 1) % FIELD_COUNT;
    if (step == Step::PREVIOUS) field = (field + FIELD_COUNT - 1) % FIELD_COUNT;
    if (step == Step::HELP) {
      page_over_screen(form_help);
    }
    if (step != Step::FINISH) continue;
    try {
      const std::optional<PrepRequest> request = request_from(form);
      draw_form(form);
      if (!request) continue;
      show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, "Preparing the files...");
      present_screen();
      const PrepSummary summary = prepare_data(*request);
      std::string control_line;
      try {
        control_line = record_run_in_control(*request, summary);
      } catch (const PrepError& error) {
        control_line = error.what();
      }
      show_summary(summary, control_line);
    } catch (const Refusal& refusal) {
      draw_form(form);
      screen_putc('\a');
      show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, refusal.message);
      field = refusal.field;
    } catch (const PrepError& error) {
      screen_putc('\a');
      show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, error.what());
      field = FILE_NAME;
    }
  }
}

}  // namespace korvan
