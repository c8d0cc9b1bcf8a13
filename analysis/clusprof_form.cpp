#include "analysis/clusprof_form.h"

#include <ctime>
#include <optional>
#include <vector>

#include "analysis/analysis_error.h"
#include "analysis/analysis_report.h"
#include "analysis/analysis_screen.h"
#include "analysis/other_variables.h"
#include "analysis/profile_report.h"
#include "console/field_editors.h"
#include "console/screen.h"
#include "console/screen_pieces.h"
#include "console/text_format.h"
#include "prep/csv_reader.h"
#include "prep/survey_file.h"
#include "prep/message_text.h"
#include "prep/prep_error.h"
#include "prep/prep_screen.h"

namespace korvan {

namespace {

constexpr std::size_t SHOWN_LABEL_LENGTH = 24;
constexpr int HELD_ROW = 6;
constexpr int CLUSTERS_ROW = 7;
constexpr int FILE_ROW = 9;
constexpr int RESPONDENT_ROW = 10;
constexpr int VARIABLES_ROW = 11;
constexpr int NOTE_ROW = 13;

enum Field { RUN, CLUSTERS, FILE_NAME, RESPONDENT, VARIABLES, FIELD_COUNT };

struct Form {
  std::vector<int> runs_here;
  int run = 0;
  int clusters = 0;
  WideEntry file_name{};
  NameEntry respondent{};
  WideEntry variables{};
  std::optional<RunSolutions> solutions;
};

void show_held(const Form& form) {
  clear_line_from(HELD_ROW, 0);
  if (!form.solutions) return;
  print_at(HELD_ROW, FORM_ENTRY_COLUMN, string_printf("(%s)", form.solutions->held().c_str()));
}

void draw_form(const Form& form) {
  draw_form_top("PROFILE CLUSTERS ON OTHER VARIABLES", form.runs_here, form.run);
  show_held(form);
  show_field_label(CLUSTERS_ROW, "Solution: number of clusters");
  show_number_entry(CLUSTERS_ROW, form.clusters);
  show_text_entry(FILE_ROW, "Other variables (CSV file)", form.file_name.data(), FORM_WIDE_ENTRY);
  show_text_entry(RESPONDENT_ROW, "Respondent number column", form.respondent.data(), FORM_NAME_ENTRY);
  show_text_entry(VARIABLES_ROW, "Variables to profile", form.variables.data(), FORM_WIDE_ENTRY);
  print_at(NOTE_ROW, FORM_LABEL_COLUMN, "Columns by header name or position, separated by commas; a range such as");
  print_at(NOTE_ROW + 1, FORM_LABEL_COLUMN, "q1-q12 or 3-14 takes every column from the first to the last.");
  show_instructions("Type each entry and ENTER; UP in a number field goes back to the one before.",
                    "Press END to profile, F1 for help, or X in a number field to leave.");
}

void form_help() {
  show_help("PROFILING CLUSTERS ON OTHER VARIABLES: HELP",
            {
                "A run of the engine leaves respid.NN (NN the run number): every",
                "respondent's cluster in every solution of the run.  This program joins one",
                "solution, by respondent number, with other variables of the survey from a",
                "CSV file (a header row, one row per respondent) and shows, as the engine",
                "does for the clustering variables, each cluster's size and means, the",
                "deviations from the grand means, the F ratio of each variable and, per",
                "cluster, the variables sorted by deviation.",
                "",
                "Respondents without a row in the CSV, and respondents with a missing value",
                "(an empty cell, NA or other text) in any variable named, are left out and",
                "counted; outliers (cluster 0) are not profiled.  A respondent number that",
                "appears twice in the CSV is refused.",
                "",
                "The numbers of clusters come from the run in control.00; when it no longer",
                "matches the file, you are asked how many clusters its first solution has.",
                "The profile is appended to profile.NN for the printer.",
                "",
                "For scripts: clusprof --help.",
            });
}

// The run's solutions; false, with the reason shown, when they cannot be read.
bool load_run(Form& form) {
  form.solutions.reset();
  std::optional<RunSolutions> solutions = read_settled_solutions(form.run, [&] { draw_form(form); });
  if (!solutions) return false;
  if (solutions->solution_with(form.clusters) < 0) form.clusters = solutions->first_clusters;
  form.solutions = std::move(solutions);
  draw_form(form);
  return true;
}

// Names the columns of the CSV in the message rows, and offers its first column for the
// respondent numbers.
void show_columns(Form& form) {
  const std::string file_name = form.file_name.data();
  if (file_name.find_first_not_of(' ') == std::string::npos) return;
  try {
    const CsvHeader header = read_survey_header(file_name);
    std::string names;
    for (std::size_t i = 0; i < header.names.size(); ++i) {
      names += (i == 0 ? "" : ", ") + header.names[i];
      // A statistical file's variable label beside its name, cut short to leave room for others.
      if (i < header.details.size() && !header.details[i].label.empty()) {
        names += " (" + printable(header.details[i].label, SHOWN_LABEL_LENGTH) + ")";
      }
    }
    show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW,
                 count_of(static_cast<long>(header.names.size()), "column") + ": " + names);
    if (form.respondent[0] == '\0' && !header.names.empty()) {
      offer_first_column(header, form.respondent);
      print_at(RESPONDENT_ROW, FORM_ENTRY_COLUMN, printable(form.respondent.data(), FORM_NAME_ENTRY));
    }
  } catch (const PrepError& error) {
    show_refusal(error.what());
  }
}

std::vector<std::string> listed_columns(const std::string& text) {
  std::vector<std::string> columns;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    std::string column = text.substr(pos, comma - pos);
    column.erase(0, column.find_first_not_of(' '));
    column.erase(column.find_last_not_of(' ') + 1);
    if (!column.empty()) columns.push_back(column);
    pos = comma + 1;
  }
  return columns;
}

struct Refusal {
  int field;
  std::string message;
};

ProfileRequest request_from(const Form& form) {
  if (!form.solutions) throw Refusal{RUN, "Type the number of a run whose solutions are here."};
  ProfileRequest request;
  request.clusters = form.clusters;
  if (form.solutions->solution_with(form.clusters) < 0) {
    throw Refusal{CLUSTERS, "Run " + std::to_string(form.run) + " holds " + form.solutions->held() + "."};
  }
  request.csv_path = form.file_name.data();
  if (request.csv_path.find_first_not_of(' ') == std::string::npos) {
    throw Refusal{FILE_NAME, "Type the name of the CSV file that holds the other variables."};
  }
  request.respondent_column = form.respondent.data();
  if (request.respondent_column.empty()) request.respondent_column = "1";
  request.variables = listed_columns(form.variables.data());
  if (request.variables.empty()) throw Refusal{VARIABLES, "Name the variables to profile."};
  return request;
}

// What the join did; true to go on to the profile, false for ESC back to the form.
bool show_join(const ClusterProfile& profile) {
  start_screen("PROFILE CLUSTERS ON OTHER VARIABLES");
  int row = 4;
  for (const std::string& line : join_summary_lines(profile)) print_at(row++, 5, printable(line, 72));
  show_instructions("", "Press any key to see the profile, or ESC to go back to the form.");
  flush_keys();
  return get_key() != KEY_ESC;
}

// After the profile: true for ENTER, another solution; false to leave.
bool profile_done(const ClusterProfile& profile) {
  start_screen("PROFILE CLUSTERS ON OTHER VARIABLES");
  print_at(4, 5, "The profile is appended to " + profile_file_name(profile.run_number) + " for the printer.");
  show_instructions("", "Press ENTER to profile another solution, any other key for the Main Menu.");
  flush_keys();
  return get_key() == KEY_ENTER;
}

FormStep edit(Form& form, int field) {
  switch (field) {
    case RUN:
      return edit_run_entry(form.run);
    case CLUSTERS:
      return edit_number_entry(CLUSTERS_ROW, form.clusters, 2, MAX_CLUSTERS);
    case FILE_NAME:
      return edit_text_entry(FILE_ROW, FORM_WIDE_ENTRY, form.file_name.data());
    case RESPONDENT:
      return edit_text_entry(RESPONDENT_ROW, FORM_NAME_ENTRY, form.respondent.data());
    default:
      return edit_text_entry(VARIABLES_ROW, FORM_WIDE_ENTRY, form.variables.data());
  }
}

}  // namespace

void profile_clusters_form() {
  Form form;
  form.runs_here = runs_with_solutions();
  if (form.runs_here.size() == 1) form.run = form.runs_here.front();
  set_text_field(form.file_name.data(), FORM_WIDE_ENTRY, only_survey_file());
  init_screen();
  draw_form(form);
  if (form.run != 0) load_run(form);
  show_columns(form);
  int field = RUN;
  for (;;) {
    const int run_before = form.run;
    const FormStep step = edit(form, field);
    if (step == FormStep::STAY) continue;
    if (step == FormStep::HELP) {
      form_help();
      draw_form(form);
      continue;
    }
    if (field == RUN && form.run != 0 && (form.run != run_before || !form.solutions) && !load_run(form)) continue;
    if (field == FILE_NAME) show_columns(form);
    if (step == FormStep::NEXT) field = (field + 1) % FIELD_COUNT;
    if (step == FormStep::PREVIOUS) field = (field + FIELD_COUNT - 1) % FIELD_COUNT;
    if (step != FormStep::FINISH) continue;
    try {
      const ProfileRequest request = request_from(form);
      show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW, "Joining and profiling...");
      present_screen();
      const ClusterProfile profile = profile_on_other_variables(*form.solutions, request);
      if (show_join(profile)) {
        show_profile(profile);
        append_profile(profile, std::time(nullptr));
        if (!profile_done(profile)) leave_to_menu();
      }
      draw_form(form);
    } catch (const Refusal& refusal) {
      show_refusal(refusal.message);
      field = refusal.field;
    } catch (const AnalysisError& error) {
      show_refusal(error.what());
    }
  }
}

}  // namespace korvan
