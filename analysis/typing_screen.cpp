/*
 * Drives the typing tool from the console. typing_tool_form asks for a run and reads its settled
 * solutions; typing_tool_screen then shows a five-entry form. On END that form builds a
 * TypingRequest, has make_typing_tool choose the questions and write_typing_files write the files,
 * and shows typing_result_lines as a chart until ESC or END. The form's callbacks capture the form
 * and the Entries by reference, so both must outlive run_form. A refusal redraws the form and
 * keeps the cursor on the field where END was pressed.
 */
#include "analysis/typing_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/analysis_screen.h"
#include "analysis/typing_tool.h"
#include "console/field_editors.h"
#include "console/form.h"
#include "console/form_screen.h"
#include "formats/control_file.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "results/analysis_error.h"
#include "statistics/typing_rule.h"
#include "survey/prep_error.h"
#include "survey/survey_file.h"

namespace korvan {

namespace {

// Screen rows of the held-solutions line, the five fields and the three note lines.
constexpr int HELD_ROW = 3;
constexpr int CLUSTERS_ROW = 5;
constexpr int QUESTIONS_ROW = 6;
constexpr int CANDIDATES_ROW = 8;
constexpr int SURVEY_ROW = 9;
constexpr int RESPONDENT_ROW = 10;
constexpr int NOTE_ROW = 12;
constexpr int RESULT_FIRST_ROW = 2;
constexpr int RESULT_LAST_ROW = 22;
// Each character of a bar stands for 5 points of accuracy.
constexpr int BAR_WIDTH = 20;     // 100 %
constexpr int QUESTIONS_COLUMN = 40;

// Indices of the entries in form.fields, in the same order; form.edited compares its field number
// with SURVEY, so reordering the fields means reordering these.
enum Field { CLUSTERS, QUESTIONS, CANDIDATES, SURVEY, RESPONDENT };

// Buffers that the form edits in place; questions left at 0 is not passed on, so the tool chooses
// the number itself.
struct Entries {
  int clusters = 0;
  int questions = 0;  // 0: the fewest within a point of the best
  WideEntry candidates{};
  WideEntry survey{};
  NameEntry respondent{};
};

// Also true for an empty entry, since find_first_not_of then finds nothing.
bool is_blank(const char* entry) { return std::string(entry).find_first_not_of(' ') == std::string::npos; }

// Drops leading and trailing spaces only, so tabs stay; an empty or all-space entry gives an empty
// string.
std::string trimmed(const char* entry) {
  std::string text(entry);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits on commas, trims each item and drops empty ones: "q1, q5 ,,q7" gives q1, q5, q7. The loop
// runs while start <= size so that the item after the last comma is read; find's npos is clamped
// to the size, and start then passes the end.
std::vector<std::string> list_items(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = trimmed(text.substr(start, comma - start).c_str());
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// Draws the whole screen: title, the run's held solutions, the fields with their current entries
// and the notes. The callbacks call it again after a help page or a refusal has covered the
// screen.
void draw_screen(const RunSolutions& solutions, const Form& form) {
  start_screen("TYPING TOOL: A FEW QUESTIONS THAT TYPE NEW RESPONDENTS");
  print_at(HELD_ROW, FORM_LABEL_COLUMN,
           respid_file_name(solutions.run_number) + ": " + std::to_string(solutions.respondent_count()) +
               " respondents, " + solutions.held() + ".");
  draw_fields(form);
  print_at(NOTE_ROW, FORM_LABEL_COLUMN, "Questions: empty for the fewest within one point of the best of 1 to 10.");
  print_at(NOTE_ROW + 1, FORM_LABEL_COLUMN, "Candidates: empty for the run's clustering variables, or survey columns");
  print_at(NOTE_ROW + 2, FORM_LABEL_COLUMN, "(names, positions, ranges) joined with the survey by respondent number.");
  show_instructions("Type each entry and ENTER or DOWN.",
                    "Press END to make the tool, F1 for help, or ESC for the table.");
}

void typing_help() {
  show_help("THE TYPING TOOL: HELP",
            {
                "A typing tool gives a new respondent a segment from a few answers alone.",
                "Questions are added one at a time, each time the one with which Fisher's",
                "linear discriminant types the most respondents right in a 10-fold",
                "cross-validation: the rule is fitted on nine tenths and tried on the rest.",
                "",
                "The number of questions is the fewest whose accuracy is within one point",
                "of the best, unless you type it.  The candidates are the run's clustering",
                "variables, or numeric columns of the survey file, joined by respondent",
                "number.  Outliers are left out; so is a respondent without an answer from",
                "the steps that need it.",
                "",
                "END makes the tool and writes typing.NN.json and the workbook",
                "typing.NN.xlsx: type one respondent's answers on its first sheet, or paste",
                "many on the second.  ESC goes back to the table.",
                "For scripts: clustype --help.",
            });
}

void result_help() {
  show_help_page("THE TYPING TOOL'S ACCURACY: HELP",
                 {
                     "Each row of the chart is a number of questions: the question added at that",
                     "step and the percentage of respondents the rule typed right in the",
                     "cross-validation, as a bar (the whole width is 100 %).  The row marked with",
                     "> is the chosen number; the '|' in every bar is the accuracy of the nearest",
                     "centre on all the clustering variables, for comparison.",
                     "",
                     "On the right: the chosen questions with their labels, in the order they",
                     "were added.  The rule, the accuracy and the confusion matrix are in",
                     "typing.NN.json and the workbook typing.NN.xlsx.",
                 },
                 "Press any key to return to the chart.");
}

// Builds a BAR_WIDTH bar. For example, 62.5 % fills lround(12.5) = 13 characters with '#', and a
// reference of 80 % puts '|' at index lround(16) - 1 = 15, over any '#' there. A NaN accuracy
// leaves the bar empty and a NaN reference leaves out the mark; both positions are clamped inside
// the bar.
std::string bar_of(double percent, double reference) {
  std::string bar(BAR_WIDTH, ' ');
  const int filled = std::isnan(percent) ? 0 : static_cast<int>(std::lround(percent / 100.0 * BAR_WIDTH));
  for (int i = 0; i < std::clamp(filled, 0, BAR_WIDTH); ++i) bar[static_cast<std::size_t>(i)] = '#';
  if (!std::isnan(reference)) {
    const int at = std::clamp(static_cast<int>(std::lround(reference / 100.0 * BAR_WIDTH)) - 1, 0, BAR_WIDTH - 1);
    bar[static_cast<std::size_t>(at)] = '|';
  }
  return bar;
}

}  // namespace

std::vector<std::string> typing_result_lines(const TypingRecord& record) {
  const int rows = RESULT_LAST_ROW - RESULT_FIRST_ROW + 1;
  std::vector<std::string> lines(static_cast<std::size_t>(rows));
  // Writes text into a line at a column, first padding with spaces up to that column. It
  // overwrites what is there and extends the line past its end, so the chart and the question list
  // can share lines in either order.
  const auto put = [&](int row, int column, const std::string& text) {
    std::string& line = lines[static_cast<std::size_t>(row)];
    if (static_cast<int>(line.size()) < column) line.resize(static_cast<std::size_t>(column), ' ');
    line.replace(static_cast<std::size_t>(column), std::min(text.size(), line.size() - static_cast<std::size_t>(column)),
                 text);
  };
  // q is the chosen number of questions; the chosen step is steps[q - 1], since step s is printed
  // as s + 1 questions.
  const int q = static_cast<int>(record.questions.size());
  put(0, 1, string_printf("Run %d, %d segments, %d respondents typed.", record.run_number, record.clusters,
                          record.respondents));
  put(2, 1, "Questions  accuracy %");
  put(2, QUESTIONS_COLUMN, "Chosen questions");
  const int shown_steps = std::min(static_cast<int>(record.steps.size()), rows - 7);
  for (int s = 0; s < shown_steps; ++s) {
    const TypingRecordStep& step = record.steps[static_cast<std::size_t>(s)];
    // The step with q questions is marked '>'; the accuracy prints with one decimal in six columns
    // before its bar.
    put(3 + s, 0, string_printf("%c%2d %6.1f %s", s + 1 == q ? '>' : ' ', s + 1, step.accuracy.accuracy,
                                bar_of(step.accuracy.accuracy, record.reference_accuracy.accuracy).c_str()));
  }
  for (int j = 0; j < std::min(q, rows - 7); ++j) {
    const TypingQuestion& question = record.questions[static_cast<std::size_t>(j)];
    // A label follows the name only when it adds something; an empty label, or one equal to the
    // name, shows the name alone.
    const std::string label = question.label.empty() || question.label == question.name ? std::string() : " " + question.label;
    put(3 + j, QUESTIONS_COLUMN, printable(string_printf("%2d %s", j + 1, question.name.c_str()) + label, 79 - QUESTIONS_COLUMN));
  }
  const TypingRecordStep& chosen = record.steps[static_cast<std::size_t>(q - 1)];
  put(rows - 3, 1, string_printf("> Chosen: %d question%s, %.1f %% right (%s).", q, q == 1 ? "" : "s",
                                 chosen.accuracy.accuracy,
                                 record.chosen_by_user ? "your number" : "the fewest within 1 point of the best"));
  put(rows - 2, 1, string_printf("| All clustering variables, nearest centre: %.1f %%.", record.reference_accuracy.accuracy));
  put(rows - 1, 1, "Wrote " + typing_record_file_name(record.run_number) + " and " +
                       typing_workbook_file_name(record.run_number) + ".");
  return lines;
}

// The survey entry starts with only_survey_file(), and the clusters entry accepts the run's first
// to last solution.
void typing_tool_screen(const RunSolutions& solutions, int clusters) {
  Entries entries;
  entries.clusters = clusters;
  set_text_field(entries.survey.data(), FORM_WIDE_ENTRY, only_survey_file());
  const int last = solutions.clusters_of(solutions.solution_count() - 1);
  Form form;
  form.fields = {form_number("Solution of (clusters)", CLUSTERS_ROW, entries.clusters, solutions.first_clusters, last),
                 form_number("Questions (empty: chosen)", QUESTIONS_ROW, entries.questions, 0, DEFAULT_TYPING_QUESTIONS * 3),
                 form_text("Candidates (empty: clustering)", CANDIDATES_ROW, entries.candidates.data(), FORM_WIDE_ENTRY),
                 form_text("Survey file", SURVEY_ROW, entries.survey.data(), FORM_WIDE_ENTRY),
                 form_text("Respondent number column", RESPONDENT_ROW, entries.respondent.data(), FORM_NAME_ENTRY)};
  // Help covers the screen, so the form is drawn again after it.
  form.help = [&] {
    typing_help();
    draw_screen(solutions, form);
  };
  // When the survey field is left with a file named and no respondent column yet, the file's
  // header is passed to offer_first_column with the respondent entry, and the screen is redrawn to
  // show the entries. Returning exit unchanged lets the cursor move as the key asked.
  form.edited = [&](int field, FieldExit exit) {
    if (field == SURVEY && entries.respondent[0] == '\0' && !is_blank(entries.survey.data())) {
      try {
        offer_first_column(read_survey_header(trimmed(entries.survey.data())), entries.respondent);
      } catch (const PrepError&) {
        // The tool says what is wrong with the file.
      }
      draw_screen(solutions, form);
    }
    return exit;
  };
  // END builds the request from the entries and, on success, replaces the form with the result
  // chart.
  form.finish = [&](int field) {
    TypingRequest request;
    request.clusters = entries.clusters;
    // Questions left at 0 keeps the request's own default, so the tool chooses the number.
    if (entries.questions > 0) request.questions = entries.questions;
    // The survey file and the respondent column are only passed with candidates; with none typed
    // they stay empty, and the tool uses the run's clustering variables whatever the survey entry
    // holds.
    if (!is_blank(entries.candidates.data())) {
      request.candidates = list_items(entries.candidates.data());
      request.survey_path = trimmed(entries.survey.data());
      request.respondent_column = trimmed(entries.respondent.data());
    }
    TypingRecord record;
    try {
      // These checks throw AnalysisError so that they are reported like the tool's own refusals.
      if (!request.candidates.empty() && request.survey_path.empty()) throw AnalysisError("Type the name of the survey's file.");
      if (!request.candidates.empty() && request.respondent_column.empty()) {
        throw AnalysisError("Type the survey's column of respondent numbers.");
      }
      show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW, "Choosing the questions ...");
      const TypingTool tool = make_typing_tool(solutions, request);
      write_typing_files(tool);
      record = tool.record;
    } catch (const AnalysisError& error) {
      // A refusal from the checks, the tool or the writing of the files redraws the form, shows
      // the message and keeps the cursor on the field where END was pressed.
      draw_screen(solutions, form);
      show_refusal(error.what());
      return field;
    }
    const std::vector<std::string> lines = typing_result_lines(record);
    // The chart stays until ESC or END; F1 shows the help page over it, and every other key simply
    // redraws the chart.
    for (;;) {
      start_screen(string_printf("TYPING TOOL: RUN %d, %d SEGMENTS", record.run_number, record.clusters));
      for (std::size_t i = 0; i < lines.size(); ++i) print_at(RESULT_FIRST_ROW + static_cast<int>(i), 0, lines[i]);
      show_instructions("The workbook types one respondent or many by its formulas.",
                        "Press ESC or END for the table, F1 for help.");
      flush_keys();
      const std::uint16_t key = get_key();
      if (key == KEY_F1) {
        page_over_screen(result_help);
        continue;
      }
      // FORM_CLOSES ends run_form and returns to the caller.
      if (key == KEY_ESC || key == KEY_END) return FORM_CLOSES;
    }
  };
  draw_screen(solutions, form);
  run_form(form);
}

// clustype without arguments: a one-field form for the run's number, then the tool's form; leaving
// ends the program through leave_to_menu.
[[noreturn]] void typing_tool_form() {
  const std::vector<int> runs_here = runs_with_solutions();
  // With exactly one run that has solutions here, that run is filled in; otherwise the entry is 0,
  // which END refuses.
  int run = runs_here.size() == 1 ? runs_here.front() : 0;
  Form form;
  form.fields = {run_field(run)};
  const auto draw = [&] {
    draw_form_top("TYPING TOOL: A FEW QUESTIONS THAT TYPE NEW RESPONDENTS", runs_here);
    draw_fields(form);
    show_instructions("Type the run's number and ENTER.", "Press END to go on, F1 for help, or ESC to leave.");
  };
  form.help = [&] {
    typing_help();
    draw();
  };
  form.finish = [&](int field) {
    if (run == 0) {
      show_refusal("Type the number of a run whose solutions are here.");
      return field;
    }
    // read_settled_solutions is given draw to restore the screen; an empty result keeps the user
    // on the run field.
    std::optional<RunSolutions> solutions = read_settled_solutions(run, draw);
    if (!solutions) return field;
    typing_tool_screen(*solutions, solutions->clusters_of(0));
    // After the tool's form closes, the run form is drawn again so another run can be typed.
    draw();
    return field;
  };
  init_screen(read_screen_color());
  draw();
  run_form(form);
  leave_to_menu();
}

}  // namespace korvan
