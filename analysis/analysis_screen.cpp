/*
 * Builds the screen pieces that the analysis forms share: fields placed on the form's label and
 * entry columns, the line naming the runs with solutions here, and questions asked in message rows
 * 18 to 21. read_settled_solutions reads a run and passes it to settle_first_clusters, which takes
 * the first solution's number of clusters from control.00 or asks for it, and then has the caller
 * redraw its form. survey_of_run and offer_first_column fill entries with suggestions, and
 * ask_before_writing turns one key into a WriteAnswer.
 */
#include "analysis/analysis_screen.h"

#include <filesystem>
#include <utility>

#include "results/analysis_error.h"
#include "console/field_editors.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "formats/prep_record.h"
#include "formats/run_control.h"
#include "survey/message_text.h"
#include "console/form_screen.h"

namespace korvan {

FormField form_text(const std::string& label, int row, char* text, int width) {
  return text_field(label, {row, FORM_LABEL_COLUMN, FORM_ENTRY_COLUMN}, width, text);
}

FormField form_list(const std::string& label, int row, char* text, int width, std::function<void()> list) {
  return list_field(label, {row, FORM_LABEL_COLUMN, FORM_ENTRY_COLUMN}, width, text, std::move(list));
}

// Two digits wide, and zero_blank lets 0 stand for a number not yet typed, which callers such as
// clusprof's form test for, as it does before reading a run.
FormField form_number(const std::string& label, int row, int& number, int lowest, int highest) {
  FormField field = number_field(label, {row, FORM_LABEL_COLUMN, FORM_ENTRY_COLUMN}, 2, number, lowest, highest);
  field.zero_blank = true;
  return field;
}

FormField run_field(int& run) { return form_number("Run number (1 - 20)", FORM_RUN_ROW, run, 1, MAX_RUNS); }

// Lists the runs in the order given: {3} gives "The solutions of run 3." and {1, 4} gives "Runs
// with solutions in this folder: 1, 4.".
std::string runs_here_line(const std::vector<int>& runs) {
  if (runs.empty()) return "No run's solutions (respid.NN) are in this folder: run the batch first.";
  std::string line = runs.size() == 1 ? "The solutions of run" : "Runs with solutions in this folder:";
  for (std::size_t i = 0; i < runs.size(); ++i) line += (i == 0 ? " " : ", ") + std::to_string(runs[i]);
  return line + ".";
}

void draw_form_top(const std::string& title, const std::vector<int>& runs_here) {
  start_screen(title);
  print_at(FORM_RUNS_ROW, FORM_LABEL_COLUMN, runs_here_line(runs_here));
}

namespace {

void first_clusters_help() {
  show_help_page("THE FIRST SOLUTION'S NUMBER OF CLUSTERS: HELP",
                 {
                     "A respid.NN file gives every respondent's cluster in each solution of the",
                     "run, one column per solution, from the smallest number of clusters to the",
                     "largest, one more cluster each column.  The file does not say where they",
                     "start: that comes from the run in control.00, which no longer matches.",
                     "",
                     "Type the number of clusters of the first solution (its second column) and",
                     "press ENTER.  END goes back to the run number; ESC leaves the program.",
                 });
}

}  // namespace

bool settle_first_clusters(RunSolutions& solutions) {
  if (const auto first = first_clusters_from_control(solutions)) {
    solutions.first_clusters = *first;
    return true;
  }
  // The message names the file and how many solutions it holds, so the user can tell how many
  // columns the number must cover; a refused number replaces it in later rounds of the loop.
  const std::string name = respid_file_name(solutions.run_number);
  std::string message = name + " holds " + count_of(solutions.solution_count(), "solution") +
                        ", and control.00 does not say how many clusters they have.";
  show_instructions("Type how many clusters the first solution (the second column) has, and ENTER.",
                    "Press END to go back to the run number, F1 for help, or ESC to leave.");
  // Clears all four message rows, the prompt row included, so that neither the message nor the
  // question is left behind when the question ends.
  const auto clear_question = [] {
    for (int row = FORM_MESSAGE_FIRST_ROW; row <= FORM_MESSAGE_LAST_ROW; ++row) clear_line_from(row, 0);
  };
  // Each round redraws the message, by then perhaps a refusal, and the prompt on the last message
  // row, then edits a fresh two-digit entry on the row below it.
  for (;;) {
    show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW - 1, message);
    clear_line_from(FORM_MESSAGE_LAST_ROW, 0);
    print_at(FORM_MESSAGE_LAST_ROW, FORM_LABEL_COLUMN, string_printf("%-31s:", "Clusters of its first solution"));
    // Negative results are key codes, not numbers: the tests below pick out the ones that leave,
    // ask for help or go back, and any other negative one asks again.
    const std::int16_t typed = edit_form_number_field(FORM_MESSAGE_LAST_ROW + 1, FORM_ENTRY_COLUMN + 1, 2);
    hide_cursor();
    if (typed == FIELD_LEAVE || typed == NUMBER_FIELD_ABANDON) leave_to_menu();
    if (typed == NUMBER_FIELD_HELP) {
      page_over_screen(first_clusters_help);
      continue;
    }
    if (typed == NUMBER_FIELD_END) {
      clear_question();
      return false;
    }
    if (typed < 0) continue;
    // first_clusters_refusal gives an empty string for an acceptable number; otherwise its reason
    // becomes the message of the next round, after a beep.
    message = first_clusters_refusal(solutions, typed);
    if (message.empty()) {
      clear_question();
      solutions.first_clusters = typed;
      return true;
    }
    screen_putc('\a');
  }
}

void show_refusal(const std::string& reason) {
  screen_putc('\a');
  show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW, reason);
}

std::optional<RunSolutions> read_settled_solutions(int run_number, const std::function<void()>& draw_form,
                                                   const std::function<void(const RunSolutions&)>& check) {
  // The form is redrawn after the question in either outcome, because the question used the
  // message rows; on a read or check error the reason is shown only after the redraw, so that the
  // redraw does not cover it.
  try {
    RunSolutions solutions = read_run_solutions(run_number);
    if (check) check(solutions);
    const bool settled = settle_first_clusters(solutions);
    draw_form();
    if (!settled) return std::nullopt;
    return solutions;
  } catch (const AnalysisError& error) {
    draw_form();
    show_refusal(error.what());
    return std::nullopt;
  }
}

// A first column named "" or with a name of 31 characters or more offers "1", its position,
// instead of its name.
void offer_first_column(const CsvHeader& header, NameEntry& respondent) {
  if (header.names.empty()) return;
  const std::string& first = header.names.front();
  set_text_field(respondent.data(), FORM_NAME_ENTRY, first.empty() || first.size() > FORM_NAME_ENTRY ? "1" : first);
}

std::string survey_of_run(int run_number) {
  std::optional<PrepRecord> record;
  try {
    record = read_prep_record(run_number);
  } catch (const PrepRecordError&) {
    return {};  // a damaged record offers nothing
  }
  if (!record) return {};
  // The error_code overloads report failures in error instead of throwing; a failed equivalent
  // counts as not here, so the full path is offered then.
  std::error_code error;
  const std::filesystem::path path(record->survey.path);
  if (!std::filesystem::is_regular_file(path, error)) return {};
  const bool here = std::filesystem::equivalent(path.parent_path(), std::filesystem::current_path(), error);
  const std::string offered = here ? path.filename().string() : path.string();
  // FORM_WIDE_ENTRY is 43 characters (79 - 36): a 50-character path is not offered at all rather
  // than cut short.
  return static_cast<int>(offered.size()) <= FORM_WIDE_ENTRY ? offered : std::string();
}

void show_help(const std::string& title, const std::vector<std::string>& lines) {
  show_help_page(title, lines, "Press any key to return to the form.");
}

WriteAnswer ask_before_writing(const std::string& question, const std::string& enter_line,
                               const std::string& escape_line, const std::function<void()>& help) {
  show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW, question);
  show_instructions(enter_line, escape_line);
  // Keys typed before the question appeared are dropped, so that none of them answers it.
  flush_keys();
  const std::uint16_t key = get_key_with_help(help);
  if (key == KEY_ENTER) return WriteAnswer::WRITE;
  if (key == KEY_ESC || key == KEY_END) return WriteAnswer::BACK;
  // Any other key, a letter or an arrow, means the user wants to change the entries.
  return WriteAnswer::CHANGE;
}

}  // namespace korvan
