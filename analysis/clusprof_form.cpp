/*
 * Runs clusprof's form on the terminal: eight fields for the run, the solution, the survey file
 * and its columns, then a profile of that solution on the survey's other variables. Entries holds
 * the typed buffers, the loaded RunSolutions and the Form whose fields and callbacks point back
 * into it. Typing a run reads its solutions; typing a file names its columns; PGDN in a column
 * entry opens a chooser that writes the entries back. END runs finish: the entries become a
 * ProfileRequest, or a Refusal that puts the cursor on the faulty field, and the profile is shown
 * screen by screen, appended to profile.NN and its entries remembered.
 */
#include "analysis/clusprof_form.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#include "results/analysis_error.h"
#include "results/analysis_report.h"
#include "analysis/analysis_screen.h"
#include "analysis/other_variables.h"
#include "analysis/profile_column_list.h"
#include "analysis/profile_csv_screen.h"
#include "analysis/profile_report.h"
#include "console/field_editors.h"
#include "console/form.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "survey/column_selection.h"
#include "survey/csv_reader.h"
#include "survey/survey_file.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "console/form_screen.h"
#include "formats/control_file.h"
#include "formats/form_state.h"

namespace korvan {

namespace {

// The longest part of a variable label shown beside its column's name in the message rows.
constexpr std::size_t SHOWN_LABEL_LENGTH = 24;
// The held solutions sit on the row under the run number field, which is row 5.
constexpr int HELD_ROW = 6;
constexpr int CLUSTERS_ROW = 7;
constexpr int FILE_ROW = 9;
constexpr int RESPONDENT_ROW = 10;
constexpr int VARIABLES_ROW = 11;
constexpr int CATEGORICAL_ROW = 12;
constexpr int NUMERIC_ROW = 13;
constexpr int WEIGHTED_ROW = 14;
// The note takes rows 15 to 17, just above the message rows that start at 18.
constexpr int NOTE_ROW = 15;

// The indices of the fields in form_fields, in the same order; a Refusal's field and finish's
// result are such indices, so the two must stay in step.
enum Field { RUN, CLUSTERS, FILE_NAME, RESPONDENT, VARIABLES, CATEGORICAL, NUMERIC, WEIGHTED };

// The form's fields keep pointers and references into these buffers and numbers, and its callbacks
// capture the struct by reference, so an Entries must stay in place while its form runs.
struct Entries {
  std::vector<int> runs_here;
  // 0 until a run is chosen or typed; field_edited reads only a nonzero run.
  int run = 0;
  int clusters = 0;
  WideEntry file_name{};
  NameEntry respondent{};
  WideEntry variables{};
  WideEntry categorical{};  // columns of numbers (codes) profiled as categories
  WideEntry numeric{};      // columns that the file makes categories, profiled as numbers
  int weighted = 1;         // 0: the run's respondent weights left aside
  // Empty until load_run succeeds; request_from refuses to profile without it.
  std::optional<RunSolutions> solutions;
  Form form;
};

void show_held(const Entries& entries) {
  // Cleared first, so that a previous run's solutions do not stay on the row when the new run
  // failed to load.
  clear_line_from(HELD_ROW, 0);
  if (!entries.solutions) return;
  print_at(HELD_ROW, FORM_ENTRY_COLUMN, string_printf("(%s)", entries.solutions->held().c_str()));
}

// Draws the whole form afresh, so it is called after every screen or chooser that covers the form.
void draw_form(const Entries& entries) {
  draw_form_top("PROFILE CLUSTERS ON OTHER VARIABLES", entries.runs_here);
  show_held(entries);
  draw_fields(entries.form);
  print_at(NOTE_ROW, FORM_LABEL_COLUMN, "Columns by header name or position, separated by commas; a range such as");
  print_at(NOTE_ROW + 1, FORM_LABEL_COLUMN, "q1-q12 or 3-14 takes every column from the first to the last.  PGDN in");
  print_at(NOTE_ROW + 2, FORM_LABEL_COLUMN, "any of the three column entries lists the columns to choose from.");
  show_instructions("Type each entry and ENTER; UP in a number field goes back to the one before.",
                    "Press END to profile, F1 for help, or ESC to leave.");
}

void form_help() {
  show_help("PROFILING CLUSTERS ON OTHER VARIABLES: HELP",
            {
                "A run of the engine leaves respid.NN (NN the run number): every respondent's",
                "cluster in every solution of the run.  This program joins one solution, by",
                "respondent number, with other variables from the survey file (a CSV export",
                "or an SPSS, Stata or SAS file) and profiles them per cluster: numbers by",
                "their means, deviations and F ratio with its p-value; text, codes that the",
                "file labels on every value, and codes named in the categories entry by their",
                "categories: counts, percentages, chi-square.",
                "",
                "Respondents without a row in the survey file are left out and counted; a",
                "missing value leaves a respondent out of that variable only; outliers",
                "(cluster 0) are not profiled.  A weighted run is profiled weighted unless",
                "Weighted is 0.  The numbers of clusters come from the run in control.00, or",
                "are asked for when it no longer matches the file.",
                "",
                "ENTER or DOWN goes to the next entry, UP in a number field back.  PGDN in a",
                "column entry lists the file's columns: SPACE chooses, C switches numbers",
                "and categories (labelled codes kept as numbers go in their own entry).",
                "END profiles: the profile's screens, then profile.NN for the printer (C on",
                "them writes it as CSV).  ESC leaves for the Main Menu, also while typing.",
                "For scripts: clusprof --help.",
            });
}

void profile_help() {
  show_help_page("THE PROFILE OF A SOLUTION: HELP",
                 {
                     "First, what the join did: how many respondents were profiled and who was",
                     "left out.  Then, for the numeric variables, the engine's screens: each",
                     "cluster's means with the F ratios, the deviations from the grand means and",
                     "per cluster the variables sorted by deviation; then the F ratios with their",
                     "p-values.  Each categorical variable has a table of counts and column",
                     "percentages per cluster, with Pearson's chi-square, its p-value and the",
                     "adjusted residuals of the cells.",
                     "",
                     "Any key goes on to the next screen (ENTER where a screen offers to show",
                     "it again).  C writes the profile as a tidy CSV table, one row per variable",
                     "(or category) and cluster, to a file you name.  ESC leaves the profile and",
                     "goes back to the form; the profile is appended to profile.NN all the same.",
                 },
                 "Press any key to return to the profile.");
}

// True tells the caller that the key was used for the CSV screen; false leaves the key to the
// caller.
bool csv_key(const ClusterProfile& profile, std::uint16_t key) {
  if (key != 'C' && key != 'c') return false;
  page_over_screen([&] { write_profile_csv_screen(profile); });
  return true;
}

// The run's solutions; false, with the reason shown, when they cannot be read.
bool load_run(Entries& entries) {
  // Reset first, so that a failed read leaves no earlier run's solutions for request_from to use.
  entries.solutions.reset();
  std::optional<RunSolutions> solutions = read_settled_solutions(entries.run, [&] { draw_form(entries); });
  if (!solutions) return false;
  // A number of clusters the new run holds is kept; otherwise the first solution's is offered, so
  // 6 typed for a run holding 2 to 5 clusters becomes 2.
  if (solutions->solution_with(entries.clusters) < 0) entries.clusters = solutions->first_clusters;
  entries.solutions = std::move(solutions);
  // read_settled_solutions drew the form before solutions was set, so it is drawn again for
  // show_held to name the held solutions.
  draw_form(entries);
  return true;
}

// Names the columns of the CSV in the message rows, and offers its first column for the
// respondent numbers.
void show_columns(Entries& entries) {
  const std::string file_name = entries.file_name.data();
  // A blank name reads nothing and leaves the message rows as they are.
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
    // The message rows take about three lines; a longer list is for the list of columns.
    const std::string count = count_of(static_cast<long>(header.names.size()), "column");
    show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW,
                 names.size() <= 3 * (MESSAGE_WIDTH - 10) ? count + ": " + names
                                                          : count + ".  PGDN in the variables entry lists them.");
    // The first column goes only into an empty respondent entry, and is printed straight to its
    // row, since the fields are not redrawn here.
    if (entries.respondent[0] == '\0' && !header.names.empty()) {
      offer_first_column(header, entries.respondent);
      print_at(RESPONDENT_ROW, FORM_ENTRY_COLUMN, printable(entries.respondent.data(), FORM_NAME_ENTRY));
    }
  } catch (const PrepError& error) {
    // A header that cannot be read shows its reason and leaves the entries alone.
    show_refusal(error.what());
  }
}

// Splits at commas, trims spaces and drops empty items: "q1, q3 ,, q5" gives q1, q3 and q5. The
// loop runs up to pos == size so that the last item is taken; find's npos is capped at size, which
// makes the final pos size + 1 and ends the loop. An all-space item is emptied by erase(0, npos)
// and dropped.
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

// Thrown inside finish to show message and put the cursor on field, a Field index.
struct Refusal {
  int field;
  std::string message;
};

constexpr const char* FORM_NAME = "clusprof";

// The entries of a profile made, for the form (and the merge after it) to offer next time.
void remember_form(const Entries& entries) {
  // The numbers are kept as text; offer_remembered takes them back only when they match a run here
  // and a number from 2 to MAX_CLUSTERS.
  remember_entries(FORM_NAME, {{"run", std::to_string(entries.run)},
                               {"clusters", std::to_string(entries.clusters)},
                               {SURVEY_ENTRY, entries.file_name.data()},
                               {RESPONDENT_ENTRY, entries.respondent.data()},
                               {"variables", entries.variables.data()},
                               {"categorical", entries.categorical.data()},
                               {"numeric", entries.numeric.data()}});
}

// The last profile's entries in this folder where its survey file is still there; else the survey
// that a run was last prepared from in a form, else the survey the run was prepared from, else the
// folder's one survey file.
void offer_remembered(Entries& entries) {
  // kept is this form's last entries; survey is the survey entry that remembered_survey picks from
  // the clusprof and clusprep forms.
  const FormEntries kept = remembered_entries(FORM_NAME);
  const FormEntries survey = remembered_survey({FORM_NAME, "clusprep"});
  // An entry missing from the remembered set reads as empty text.
  const auto entry = [](const FormEntries& from, const char* name) {
    const auto found = from.find(name);
    return found == from.end() ? std::string() : found->second;
  };
  // With no remembered survey, the run's own prep record suggests the file, and failing that
  // only_survey_file does.
  if (survey.empty()) {
    const std::string prepared = entries.run != 0 ? survey_of_run(entries.run) : std::string();
    set_text_field(entries.file_name.data(), FORM_WIDE_ENTRY, prepared.empty() ? only_survey_file() : prepared);
    return;
  }
  set_text_field(entries.file_name.data(), FORM_WIDE_ENTRY, entry(survey, SURVEY_ENTRY));
  set_text_field(entries.respondent.data(), FORM_NAME_ENTRY, entry(survey, RESPONDENT_ENTRY));
  // The columns, run and clusters belong to the last profile's survey file, so they are offered
  // only when that file is the survey offered now; a different survey leaves them as they were.
  if (entry(kept, SURVEY_ENTRY) != entry(survey, SURVEY_ENTRY)) return;
  set_text_field(entries.variables.data(), FORM_WIDE_ENTRY, entry(kept, "variables"));
  set_text_field(entries.categorical.data(), FORM_WIDE_ENTRY, entry(kept, "categorical"));
  set_text_field(entries.numeric.data(), FORM_WIDE_ENTRY, entry(kept, "numeric"));
  const std::string run = entry(kept, "run");
  const std::string clusters = entry(kept, "clusters");
  // The remembered run replaces the current one only if its solutions are still here, and its
  // clusters only then and only as a number from 2 to MAX_CLUSTERS: run "4" with runs 2 and 4 here
  // sets run 4.
  for (const int here : entries.runs_here) {
    if (run != std::to_string(here)) continue;
    entries.run = here;
    for (int k = 2; k <= MAX_CLUSTERS; ++k) {
      if (clusters == std::to_string(k)) entries.clusters = k;
    }
  }
}

ProfileRequest request_from(const Entries& entries) {
  // Checks go in field order, so a Refusal puts the cursor on the first field that cannot go on:
  // no loaded run, a number of clusters the run does not hold, a blank file name, no columns
  // named.
  if (!entries.solutions) throw Refusal{RUN, "Type the number of a run whose solutions are here."};
  ProfileRequest request;
  request.clusters = entries.clusters;
  if (entries.solutions->solution_with(entries.clusters) < 0) {
    throw Refusal{CLUSTERS, "Run " + std::to_string(entries.run) + " holds " + entries.solutions->held() + "."};
  }
  request.csv_path = entries.file_name.data();
  if (request.csv_path.find_first_not_of(' ') == std::string::npos) {
    throw Refusal{FILE_NAME, "Type the name of the survey file that holds the other variables."};
  }
  request.respondent_column = entries.respondent.data();
  // An empty respondent entry means the first column, by position.
  if (request.respondent_column.empty()) request.respondent_column = "1";
  request.variables = listed_columns(entries.variables.data());
  request.categorical = listed_columns(entries.categorical.data());
  request.numeric = listed_columns(entries.numeric.data());
  // Columns named only as categorical or numeric are enough, as the chooser also counts them
  // profiled.
  if (request.variables.empty() && request.categorical.empty() && request.numeric.empty()) {
    throw Refusal{VARIABLES, "Name the variables to profile."};
  }
  // weighted 0 leaves the weights aside; 1 profiles a weighted run weighted.
  request.unweighted = entries.weighted == 0;
  return request;
}

// What the join did; true to go on to the profile, false for ESC back to the form.
bool show_join(const ClusterProfile& profile) {
  start_screen("PROFILE CLUSTERS ON OTHER VARIABLES");
  int row = 4;
  // Each line whole, broken between words where a long column name makes it wider than the screen.
  for (const std::string& line : join_summary_lines(profile)) {
    // From row 4 down, each join line is cut into pieces of at most 72 characters from column 5.
    for (const std::string& part : wrapped_lines(line, 72)) print_at(row++, 5, printable(part, 72));
  }
  show_instructions("", "Press any key to see the profile, F1 for help, or ESC to go back to the form.");
  flush_keys();
  // ESC here gives false, and finish then neither shows nor appends the profile.
  return get_key_with_help(profile_help) != KEY_ESC;
}

// The profile's screens; false when the user left them with ESC.
bool view_profile(const ClusterProfile& profile) {
  try {
    // keys routes F1 to profile_help and C or c to the CSV screen while the profile's screens
    // show; ESC among them ends show_profile with EscapePressed.
    const EscapeLeaves keys(profile_help, [&](std::uint16_t key) { return csv_key(profile, key); });
    show_profile(profile);
    return true;
  } catch (const EscapePressed&) {
    return false;
  }
}

// After the profile: C writes it as CSV; any other key goes back to the form.
void profile_done(const ClusterProfile& profile) {
  start_screen("PROFILE CLUSTERS ON OTHER VARIABLES");
  print_at(4, 5, "The profile is appended to " + profile_file_name(profile.run_number) + " for the printer.");
  show_instructions("Press C to write the profile as a CSV table, or F1 for help.",
                    "Press ESC or any other key to go back to the form for another solution.");
  flush_keys();
  // Each C writes a CSV and waits for another key; the first other key ends the loop.
  while (csv_key(profile, get_key_with_help(profile_help))) {
  }
}

// The form's entries from the list of the CSV's columns; the reason shown when there is no list.
void list_columns(Entries& entries) {
  const std::string file_name = entries.file_name.data();
  CsvHeader header;
  try {
    if (file_name.find_first_not_of(' ') == std::string::npos) {
      throw PrepError("Type the name of the survey file that holds the other variables.");
    }
    header = read_survey_header(file_name);
  } catch (const PrepError& error) {
    show_refusal(error.what());
    return;
  }
  // -1 marks no respondent column when the entry names none of this file, so the chooser shows
  // every column as ordinary.
  int respondent = -1;
  try {
    respondent = find_column(header.names, entries.respondent[0] == '\0' ? "1" : entries.respondent.data());
  } catch (const PrepError&) {
    // Shown as an ordinary column; the profile says what is wrong with the entry.
  }
  // The entries' choice so far, where they name columns of this file.
  ProfileColumnChoice choice;
  // Marks the columns an entry names, by the positions select_columns gives; a blank entry or one
  // that names no column of this file leaves every flag false.
  const auto mark = [&](const char* entry, std::vector<bool>& flags) {
    flags.assign(header.names.size(), false);
    try {
      const std::vector<std::string> items = listed_columns(entry);
      if (items.empty()) return;
      for (const int column : select_columns(header.names, items, -1, static_cast<int>(header.names.size()))) {
        flags[static_cast<std::size_t>(column)] = true;
      }
    } catch (const PrepError&) {
      // An entry that names no columns of this file starts the list empty.
    }
  };
  mark(entries.variables.data(), choice.profiled);
  mark(entries.categorical.data(), choice.categorical);
  mark(entries.numeric.data(), choice.numeric);
  // A column chosen as categorical or numeric is profiled, so its profiled flag is set too.
  for (std::size_t c = 0; c < header.names.size(); ++c) {
    choice.profiled[c] = choice.profiled[c] || choice.categorical[c] || choice.numeric[c];
  }
  try {
    // What the file itself makes of each column, for the list to show it.
    choice.kinds = column_kinds(file_name);
  } catch (const AnalysisError&) {
    // The header was read; the profile names what is wrong with the rows.
  }
  std::vector<std::string> labels;
  // Labels in the order of header.details, for the chooser to show beside the names.
  for (const ColumnDetail& detail : header.details) labels.push_back(detail.label);
  const bool taken = choose_profile_columns(file_name, header.names, labels, respondent, choice);
  // The chooser covered the form, so it is drawn again whether or not a choice was taken.
  draw_form(entries);
  if (!taken) return;
  const std::string variables = column_entry_text(header.names, choice.profiled, FORM_WIDE_ENTRY);
  const std::string categorical = column_entry_text(header.names, choice.categorical, FORM_WIDE_ENTRY);
  const std::string numeric = column_entry_text(header.names, choice.numeric, FORM_WIDE_ENTRY);
  const auto any = [](const std::vector<bool>& flags) { return std::find(flags.begin(), flags.end(), true) != flags.end(); };
  // An empty text for a choice that holds columns means it could not be written in FORM_WIDE_ENTRY
  // characters; then none of the three entries changes.
  if ((any(choice.profiled) && variables.empty()) || (any(choice.categorical) && categorical.empty()) ||
      (any(choice.numeric) && numeric.empty())) {
    show_refusal("The choice is too long for the entries: choose columns that lie together, or type ranges.");
    return;
  }
  set_text_field(entries.variables.data(), FORM_WIDE_ENTRY, variables);
  set_text_field(entries.categorical.data(), FORM_WIDE_ENTRY, categorical);
  set_text_field(entries.numeric.data(), FORM_WIDE_ENTRY, numeric);
  draw_form(entries);
}

// The fields, in the order of Field.
std::vector<FormField> form_fields(Entries& entries) {
  // One list callback serves all three column entries, since the chooser sets all three at once.
  const auto list = [&] { list_columns(entries); };
  return {
      run_field(entries.run),
      form_number("Solution: number of clusters", CLUSTERS_ROW, entries.clusters, 2, MAX_CLUSTERS),
      form_text("Other variables (survey file)", FILE_ROW, entries.file_name.data(), FORM_WIDE_ENTRY),
      form_text("Respondent number column", RESPONDENT_ROW, entries.respondent.data(), FORM_NAME_ENTRY),
      form_list("Variables to profile", VARIABLES_ROW, entries.variables.data(), FORM_WIDE_ENTRY, list),
      form_list("Codes profiled as categories", CATEGORICAL_ROW, entries.categorical.data(), FORM_WIDE_ENTRY, list),
      form_list("Labelled codes kept as numbers", NUMERIC_ROW, entries.numeric.data(), FORM_WIDE_ENTRY, list),
      form_number("Weighted (1=yes, 0=no)", WEIGHTED_ROW, entries.weighted, 0, 1),
  };
}

// The run's solutions are read when its number is typed; the CSV's columns are named when its
// name is.
FieldExit field_edited(Entries& entries, int field, FieldExit exit) {
  // Exits that keep the cursor in the field, open the list or show help pass through without
  // reading anything.
  if (exit == FieldExit::STAY || exit == FieldExit::LIST || exit == FieldExit::HELP) return exit;
  // Reads a run only when its number is nonzero and differs from the loaded one, so ENTER again on
  // run 3 does not ask the first-clusters question anew.
  const bool load = entries.run != 0 && (!entries.solutions || entries.solutions->run_number != entries.run);
  // A run that cannot be read keeps the cursor on the run field.
  if (field == RUN && load && !load_run(entries)) return FieldExit::STAY;
  // The columns are named on every exit from the file field, whatever was typed.
  if (field == FILE_NAME) show_columns(entries);
  return exit;
}

}  // namespace

void profile_clusters_form() {
  Entries entries;
  entries.runs_here = runs_with_solutions();
  // A folder with one run's solutions starts with that run chosen, so offer_remembered can look
  // for its prep record.
  if (entries.runs_here.size() == 1) entries.run = entries.runs_here.front();
  offer_remembered(entries);
  entries.form.fields = form_fields(entries);
  entries.form.help = [] { page_over_screen(form_help); };
  entries.form.edited = [&](int field, FieldExit exit) { return field_edited(entries, field, exit); };
  // finish returns the field the cursor goes to: the refused field for a Refusal, otherwise the
  // one END was pressed in.
  entries.form.finish = [&](int field) {
    try {
      const ProfileRequest request = request_from(entries);
      // Remembered before the profile is made, so entries whose profile then fails are offered
      // again as well.
      remember_form(entries);
      show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW, "Joining and profiling...");
      // present_screen puts the message on the terminal before the join begins.
      present_screen();
      const ClusterProfile profile = profile_on_other_variables(*entries.solutions, request);
      if (show_join(profile)) {
        const bool seen = view_profile(profile);
        // Appended whether the screens were seen to the end or left with ESC; only ESC at the join
        // summary skips it.
        append_profile(profile, std::time(nullptr));
        if (seen) profile_done(profile);
        draw_form(entries);
        // Left with ESC, the user saw no profile_done screen, so the message rows say where the
        // profile went.
        if (!seen) {
          show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW,
                       "The profile is appended to " + profile_file_name(profile.run_number) + " for the printer.");
        }
        return field;
      }
      draw_form(entries);
    } catch (const Refusal& refusal) {
      show_refusal(refusal.message);
      return refusal.field;
    } catch (const AnalysisError& error) {
      // An AnalysisError from the join or the profile shows its reason and leaves the cursor where
      // it was.
      show_refusal(error.what());
    }
    return field;
  };
  // The screen is set up before the first draw; a preset run is read at once, which may ask its
  // first-clusters question, and a remembered file has its columns named.
  init_screen(read_screen_color());
  draw_form(entries);
  if (entries.run != 0) load_run(entries);
  show_columns(entries);
  run_form(entries.form);
  leave_to_menu();
}

}  // namespace korvan
