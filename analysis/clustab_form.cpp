/*
 * Runs clustab's full-screen form: the user picks a run whose solutions are here and two of its
 * solutions, whose clusters become the rows and the columns, and END shows their cross-tabulation.
 * Entries holds the form and the run's solutions, read when the run number is edited; the solution
 * fields wait until those are loaded and take their ranges from them. The last run and solutions
 * are remembered under the form's name and offered again when the run still has them. From the
 * table, keys open the overview, merge, scoring, typing and report screens, each returning to the
 * table.
 */
#include "analysis/clustab_form.h"

#include <ctime>
#include <optional>
#include <vector>

#include "results/analysis_report.h"
#include "analysis/analysis_screen.h"
#include "analysis/cross_tabulation.h"
#include "analysis/solution_overview_screen.h"
#include "analysis/merge_screen.h"
#include "analysis/typing_screen.h"
#include "analysis/score_screen.h"
#include "analysis/tabulation_report.h"
#include "console/form.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "survey/message_text.h"
#include "console/form_screen.h"
#include "report/report_page.h"
#include "report/run_report_file.h"
#include "formats/control_file.h"
#include "formats/form_state.h"

namespace korvan {

namespace {

// Screen rows: the line about the loaded file, the two solution fields, and the table screen's
// message line.
constexpr int HELD_ROW = 7;
constexpr int ROWS_ROW = 9;
constexpr int COLUMNS_ROW = 10;
constexpr int TABLE_MESSAGE_ROW = 21;

// Indexes into entries.form.fields, in the order tabulate_solutions_form builds the fields.
enum Field { RUN, ROWS, COLUMNS };

// State shared by the form's callbacks, which capture it by reference; solutions stays empty until
// a run loads, and the other fields wait on it.
struct Entries {
  // The runs whose solutions are in the folder, shown at the top of the form and used to check the
  // remembered run.
  std::vector<int> runs_here;
  int run = 0;
  // Cluster counts, not solution indexes: solution_with turns them into indexes when the table is
  // made.
  int rows = 0;     // clusters of the row solution
  int columns = 0;  // clusters of the column solution
  std::optional<RunSolutions> solutions;
  Form form;
};

void show_held(const Entries& entries) {
  // Cleared first, so a run that failed to load leaves no stale line.
  clear_line_from(HELD_ROW, 0);
  if (!entries.solutions) return;
  const RunSolutions& solutions = *entries.solutions;
  print_at(HELD_ROW, FORM_LABEL_COLUMN,
           respid_file_name(solutions.run_number) + ": " + count_of(solutions.respondent_count(), "respondent") + ", " +
               solutions.held() + ".");
}

void draw_form(const Entries& entries) {
  draw_form_top("TABULATE SOLUTIONS AGAINST EACH OTHER", entries.runs_here);
  draw_fields(entries.form);
  show_held(entries);
  show_instructions("Type each entry; ENTER or DOWN goes to the next one, UP to the one before.",
                    "Press END to show the table, F1 for help, or ESC to leave.");
}

void form_help() {
  show_help("TABULATING SOLUTIONS: HELP",
            {
                "A run of the engine leaves respid.NN (NN the run number): every",
                "respondent's cluster in every solution of the run, from its smallest number",
                "of clusters to its largest.  This program counts the respondents of any two",
                "of them against each other: the clusters of one solution are the rows, of the",
                "other the columns, and cluster 0 holds the outliers.",
                "",
                "The numbers of clusters come from the run in control.00; when it no longer",
                "matches the file, you are asked how many clusters its first solution has.",
                "",
                "Type each entry and ENTER; UP goes back a field.  END shows the table; ESC",
                "leaves for the Main Menu, also while an entry is being typed.",
                "",
                "On a table, keys 1, 2 and 3 show counts, row percentages (where the",
                "respondents of a row cluster went) or column percentages; all three are",
                "appended to tabs.NN.  W puts every solution side by side to choose the",
                "number of clusters (also kept in whichk.NN); M merges the solutions into the",
                "survey file, one column per solution (k2, k3, ...); T makes the typing tool",
                "of a solution (clustype).",
                "",
                "For scripts: clustab --help.",
            });
}

void table_help() {
  show_help_page("A TABLE OF TWO SOLUTIONS: HELP",
                 {
                     "The rows are the clusters of one solution, the columns those of the other;",
                     "cluster 0 holds the outliers.  The counts and both percentages are appended",
                     "to tabs.NN for the printer each time a table is shown.",
                     "",
                     "1  counts",
                     "2  row percentages: where the respondents of a row cluster went",
                     "3  column percentages: where those of a column cluster came from",
                     "W  every solution of the run side by side, to choose the number of clusters",
                     "M  merge the solutions into the survey file",
                     "T  the typing tool: a few questions that type new respondents (typing.NN)",
                     "S  score a survey file with the columns' solution, and write its bundle",
                     "H  write the run's report as an HTML page with charts (report.NN.html)",
                     "ESC or END  back to the form, to choose other solutions",
                 },
                 "Press any key to return to the table.");
}


void overview_failure_help() {
  show_help_page("WHICH NUMBER OF CLUSTERS: HELP",
                 {
                     "The comparison of the solutions reads the run's record, solutions.NN.json,",
                     "which the engine writes at the end of each run.  Run the batch again to",
                     "write it.  Any key returns to the table.",
                 });
}

// Loads the run's solutions; false, with the reason shown, when they cannot be tabulated.
bool load_run(Entries& entries) {
  // The old solutions are dropped before reading, so a run that fails to load leaves none and the
  // fields wait again.
  entries.solutions.reset();
  // Gets a redraw callback and require_two_solutions as its check; an empty result means the run
  // cannot be tabulated.
  std::optional<RunSolutions> solutions = read_settled_solutions(entries.run, [&] { draw_form(entries); }, require_two_solutions);
  if (!solutions) return false;
  // The first two solutions become the defaults, and both fields range from the first to the last:
  // a run of 2 to 6 clusters offers rows 2 and columns 3, each allowed 2 to 6.
  entries.rows = solutions->clusters_of(0);
  entries.columns = solutions->clusters_of(1);
  for (const int field : {ROWS, COLUMNS}) {
    entries.form.fields[field].lowest = solutions->first_clusters;
    entries.form.fields[field].highest = solutions->clusters_of(solutions->solution_count() - 1);
  }
  entries.solutions = std::move(solutions);
  draw_form(entries);
  return true;
}

// The run's solutions are read when its number is typed, and the other fields wait for them.
FieldExit run_edited(Entries& entries, FieldExit exit) {
  // HELP and STAY pass through without loading anything.
  if (exit == FieldExit::HELP || exit == FieldExit::STAY) return exit;
  // A run is read only when it is nonzero and not the one already loaded, so leaving the field
  // unchanged does not read it again.
  const bool load = entries.run != 0 && (!entries.solutions || entries.solutions->run_number != entries.run);
  if (load && !load_run(entries)) return FieldExit::STAY;
  // Without loaded solutions the cursor stays on the run, except for FINISH, which goes on to
  // finish and its refusal there.
  return entries.solutions || exit == FieldExit::FINISH ? exit : FieldExit::STAY;
}

// Which number of clusters: every solution of the run side by side, from its record, shown and
// appended to its printer file.
void show_solution_overview(int run_number) {
  try {
    // The form always passes false for unweighted, so a run prepared with weights gets its
    // weighted overview.
    const SolutionOverview overview =
        weighted_solution_overview(read_run_record(run_number), false, validity_record_if_any(run_number));
    // Appended before it is shown, so whichk.NN has it even when the screen is left at once.
    append_overview(overview, std::time(nullptr));
    show_overview(overview);
  } catch (const std::runtime_error& error) {  // a damaged record, or the run's weights
    clear_screen();
    show_refusal(error.what());
    print_at(24, 27, "Press any key to continue.");
    // Keys typed before the refusal are flushed so that none of them is taken as the key that
    // leaves it.
    flush_keys();
    get_key_with_help(overview_failure_help);
  }
}

// The run's report page, written whole beside its records: what was done, or why not.
std::string write_report_page(int run_number) {
  const std::string name = report_file_name(run_number);
  try {
    // A nonempty result names a part set aside, and the page is written without it; a failure
    // beeps and returns the reason, which the table shows on its message line.
    const std::string set_aside = write_run_report(run_number, std::nullopt, name);
    if (!set_aside.empty()) return set_aside + " Wrote " + name + " without it.";
    return "Wrote " + name + " here; open it in a browser: xdg-open " + name;
  } catch (const std::runtime_error& error) {
    screen_putc('\a');
    return error.what();
  }
}

}  // namespace

void show_tabulation(const RunSolutions& solutions, const Tabulation& tabulation) {
  // All three views are appended once, on entering, before any key is read.
  append_tabulations(solutions, {tabulation}, {ALL_VIEWS.begin(), ALL_VIEWS.end()}, std::time(nullptr));
  TableView view = TableView::COUNTS;
  std::string said;  // what the last key did, shown over the line about tabs.NN
  for (;;) {
    clear_screen();
    hide_cursor();
    set_cursor(0, 0);
    screen_printf("%s", tabulation_text(tabulation, view, false).c_str());
    print_at(TABLE_MESSAGE_ROW, FORM_LABEL_COLUMN,
             "The counts and both percentages are appended to " + tabs_file_name(solutions.run_number) + ".");
    show_instructions("Press 1 for counts, 2 for row percentages, 3 for column percentages.",
                      "W which k, M merge, S score, T typing, H HTML report, F1 help, ESC others.");
    // The message of the last key is shown on one redraw only, then cleared.
    if (!said.empty()) show_message(TABLE_MESSAGE_ROW, TABLE_MESSAGE_ROW, said);
    said.clear();
    const std::uint16_t key = get_key();
    // After any screen a key opens, the loop clears and redraws the table from the start.
    if (key == 'H' || key == 'h') said = write_report_page(solutions.run_number);
    if (key == KEY_F1) page_over_screen(table_help);
    if (key == KEY_END || key == KEY_ESC) return;
    if (key == 'M' || key == 'm') merge_into_survey_screen(solutions);
    if (key == 'W' || key == 'w') show_solution_overview(solutions.run_number);
    // Typing and scoring both work with the columns' solution.
    if (key == 'T' || key == 't') typing_tool_screen(solutions, tabulation.column_clusters);
    if (key == 'S' || key == 's') score_survey_screen(solutions, tabulation.column_clusters);
    // Keys 1 to 3 pick ALL_VIEWS[0] to ALL_VIEWS[2]; other keys leave the view as it was.
    if (key >= '1' && key <= '3') view = ALL_VIEWS[static_cast<std::size_t>(key - '1')];
  }
}

namespace {

constexpr const char* FORM_NAME = "clustab";

// The last table's run and solutions in this folder, where the run's solutions are still here.
void offer_remembered(Entries& entries) {
  // The remembered run is taken only when it equals the text of one of runs_here, so a run whose
  // solutions are gone is not offered.
  const FormEntries kept = remembered_entries(FORM_NAME);
  const auto found = kept.find("run");
  if (found == kept.end()) return;
  for (const int here : entries.runs_here) {
    if (found->second == std::to_string(here)) entries.run = here;
  }
}

// After the run's solutions are read: the last table's solutions, where this run has them.
void offer_remembered_solutions(Entries& entries) {
  const FormEntries kept = remembered_entries(FORM_NAME);
  // Applies only when the loaded run is the remembered one; each remembered value is taken only
  // when it is the text of some k from 2 to MAX_CLUSTERS that the run has a solution of.
  if (!entries.solutions || kept.count("run") == 0 || kept.at("run") != std::to_string(entries.run)) return;
  for (const auto& [name, field] : {std::pair<const char*, int*>{"rows", &entries.rows}, {"columns", &entries.columns}}) {
    const auto found = kept.find(name);
    if (found == kept.end()) continue;
    for (int k = 2; k <= MAX_CLUSTERS; ++k) {
      if (found->second == std::to_string(k) && entries.solutions->solution_with(k) >= 0) *field = k;
    }
  }
}

}  // namespace

void tabulate_solutions_form() {
  Entries entries;
  entries.runs_here = runs_with_solutions();
  // A folder with a single run preselects it; a remembered run found here then replaces the
  // choice.
  if (entries.runs_here.size() == 1) entries.run = entries.runs_here.front();
  offer_remembered(entries);
  // The solutions' fields take their range from the run's solutions.
  entries.form.fields = {run_field(entries.run),
                         form_number("Rows: solution of (clusters)", ROWS_ROW, entries.rows, 0, 0),
                         form_number("Columns: solution of (clusters)", COLUMNS_ROW, entries.columns, 0, 0)};
  entries.form.help = [] { page_over_screen(form_help); };
  // A STAY on a solution field shows which solutions the run holds; any other exit passes through.
  entries.form.edited = [&](int field, FieldExit exit) {
    if (field == RUN) return run_edited(entries, exit);
    if (exit == FieldExit::STAY) {
      show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW,
                   "Run " + std::to_string(entries.run) + " holds " + entries.solutions->held() + ".");
    }
    return exit;
  };
  // Refuses without loaded solutions and sends the cursor to the run field; otherwise it remembers
  // the entries before the table is shown, then redraws the form and keeps the cursor where END
  // was pressed.
  entries.form.finish = [&](int field) {
    if (!entries.solutions) {
      show_refusal("Type the number of a run whose solutions are here.");
      return static_cast<int>(RUN);
    }
    remember_entries(FORM_NAME, {{"run", std::to_string(entries.run)},
                                 {"rows", std::to_string(entries.rows)},
                                 {"columns", std::to_string(entries.columns)}});
    show_tabulation(*entries.solutions, cross_tabulate(*entries.solutions, entries.solutions->solution_with(entries.rows),
                                                    entries.solutions->solution_with(entries.columns)));
    draw_form(entries);
    return field;
  };
  init_screen(read_screen_color());
  draw_form(entries);
  // A preselected run is loaded at once, since remembered solutions can only be checked against
  // its loaded solutions; the form is drawn again with them.
  if (entries.run != 0 && load_run(entries)) {
    offer_remembered_solutions(entries);
    draw_form(entries);
  }
  run_form(entries.form);
  leave_to_menu();
}

}  // namespace korvan
