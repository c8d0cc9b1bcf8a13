/*
 * A form screen that scores a survey with one solution of a run. The user gives the survey file,
 * the respondent number column and the scored file; END asks before anything is written. On a yes
 * the screen builds the solution's scoring bundle, saves it, scores the survey and shows a wrapped
 * summary until a key is pressed. An AnalysisError comes back as a refusal on the redrawn form,
 * which stays on the same field. The form's fields edit the Entries buffers themselves, so what
 * offer_entries fills in shows in the fields.
 */
#include "analysis/score_screen.h"

#include <string>
#include <vector>

#include "analysis/analysis_screen.h"
#include "analysis/survey_scoring.h"
#include "console/field_editors.h"
#include "console/form.h"
#include "console/form_screen.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "engine/core/thread_pool.h"
#include "formats/file_names.h"
#include "results/analysis_error.h"
#include "survey/csv_reader.h"
#include "survey/prep_error.h"
#include "survey/survey_file.h"

namespace korvan {

namespace {

constexpr int HELD_ROW = 3;
constexpr int SURVEY_ROW = 5;
constexpr int RESPONDENT_ROW = 6;
constexpr int OUTPUT_ROW = 7;
// The summary takes the notes' rows once scoring is done; show_summary clears from row 9 on.
constexpr int NOTE_ROW = 9;
constexpr int SUMMARY_ROW = 9;

// In the order of form.fields, so a field index compares with these.
enum Field { SURVEY, RESPONDENT, OUTPUT };

struct Entries {
  WideEntry survey{};
  NameEntry respondent{};
  WideEntry output{};
};

// True for an empty entry or one of spaces only.
bool is_blank(const char* entry) { return std::string(entry).find_first_not_of(' ') == std::string::npos; }

void draw_screen(const RunSolutions& solutions, int clusters, const Form& form) {
  start_screen("SCORE A SURVEY WITH A SOLUTION");
  print_at(HELD_ROW, FORM_LABEL_COLUMN,
           "Run " + std::to_string(solutions.run_number) + ", the solution of " + std::to_string(clusters) +
               " clusters.");
  draw_fields(form);
  print_at(NOTE_ROW, FORM_LABEL_COLUMN, "Each respondent is prepared as the run was and placed in the segment of");
  print_at(NOTE_ROW + 1, FORM_LABEL_COLUMN, "the nearest centre, 0 for an outlier; segment and squared_distance are");
  print_at(NOTE_ROW + 2, FORM_LABEL_COLUMN,
           "appended. The solution's bundle is written as " + scoring_bundle_file_name(solutions.run_number) + ".");
  show_instructions("Type each entry and ENTER or DOWN.",
                    "Press END when the entries are right, F1 for help, or ESC for the table.");
}

void score_help() {
  show_help("SCORING A SURVEY WITH A SOLUTION: HELP",
            {
                "New respondents (the next wave, a panel, a customer file) are placed in the",
                "segments of the solution the table shows, without clustering again: each",
                "clustering variable is found by its column name, prepared with the run's own",
                "constants (a missing value takes the run's mean where the run was prepared",
                "with means, else the row gets no segment), and the respondent goes to the",
                "nearest final centre of the engine, or to 0 where the outlier rule sets it",
                "aside.  The scored file is the survey with segment and squared_distance",
                "appended: .csv keeps every byte of a CSV survey, .xlsx is a workbook, .sav",
                "is written from an SPSS survey.",
                "",
                "The solution's scoring bundle, all that scoring needs in one file, is written",
                "as bundle.NN.json for other machines and for SQL in a database.",
                "",
                "END asks before scoring; ESC goes back to the table without scoring.",
                "For scripts: clusscore --help.",
            });
}

// Offers the survey's first column for the respondent numbers and the run's scored file.
void offer_entries(const RunSolutions& solutions, Entries& entries) {
  const std::string survey = entries.survey.data();
  // Nothing is offered until the survey has a name.
  if (is_blank(survey.c_str())) return;
  // Only a blank output entry gets the run's scored file name, so a typed name stays.
  if (is_blank(entries.output.data())) {
    set_text_field(entries.output.data(), FORM_WIDE_ENTRY, scored_csv_file_name(solutions.run_number));
  }
  // A respondent column already typed is left as it is.
  if (entries.respondent[0] != '\0') return;
  try {
    offer_first_column(read_survey_header(survey), entries.respondent);
  } catch (const PrepError&) {
    // The scoring says what is wrong with the file.
  }
}

WriteAnswer ask_to_score(const Entries& entries) {
  return ask_before_writing("Score " + printable(entries.survey.data(), FORM_WIDE_ENTRY) + " and write " +
                                printable(entries.output.data(), FORM_WIDE_ENTRY) + "?",
                            "ENTER scores and writes the files; any other key goes back to the entries.",
                            "F1 for help, or ESC to go back to the table without scoring.", score_help);
}

// The summary over the notes, a line wrapped at the screen's edge between words.
void show_summary(const std::vector<std::string>& lines) {
  // Rows 9 to 23 are cleared before the summary is written.
  for (int row = SUMMARY_ROW; row < 24; ++row) clear_line_from(row, 0);
  const std::size_t width = 80 - FORM_LABEL_COLUMN;
  int row = SUMMARY_ROW;
  for (std::string line : lines) {
    // Writing stops before row 23, so lines beyond the space left are dropped.
    while (row < 23) {
      std::size_t cut = line.size();
      if (cut > width) {
        // Cut at the last space within width; with no such space, or one only at 0, the word is
        // cut hard at width.
        cut = line.rfind(' ', width);
        if (cut == std::string::npos || cut == 0) cut = width;
      }
      print_at(row++, FORM_LABEL_COLUMN, line.substr(0, cut));
      if (cut >= line.size()) break;
      // The space at the cut is dropped so the next row does not begin with it.
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
    }
  }
}

}  // namespace

void score_survey_screen(const RunSolutions& solutions, int clusters) {
  Entries entries;
  // Pre-filled with the survey file the folder offers, then the other entries are offered from it.
  set_text_field(entries.survey.data(), FORM_WIDE_ENTRY, only_survey_file());
  offer_entries(solutions, entries);
  Form form;
  form.fields = {form_text("Survey file", SURVEY_ROW, entries.survey.data(), FORM_WIDE_ENTRY),
                 form_text("Respondent number column", RESPONDENT_ROW, entries.respondent.data(), FORM_NAME_ENTRY),
                 form_text("Scored survey (.csv .xlsx .sav)", OUTPUT_ROW, entries.output.data(), FORM_WIDE_ENTRY)};
  form.help = [&] {
    score_help();
    draw_screen(solutions, clusters, form);
  };
  form.edited = [&](int field, FieldExit exit) {
    // A changed survey file offers its first column and the output name again.
    if (field == SURVEY) offer_entries(solutions, entries);
    if (exit == FieldExit::NEXT) draw_screen(solutions, clusters, form);
    return exit;
  };
  form.finish = [&](int field) {
    const WriteAnswer answer = ask_to_score(entries);
    // BACK closes the form without scoring.
    if (answer == WriteAnswer::BACK) return FORM_CLOSES;
    if (answer == WriteAnswer::WRITE) {
      const ScoreRequest request{entries.survey.data(), entries.respondent.data(), entries.output.data(),
                                 processors_available()};
      try {
        // Checked inside the try, so a blank survey name shows as a refusal like any other.
        if (is_blank(entries.survey.data())) throw AnalysisError("Type the name of the survey's file.");
        const ScoringBundle bundle = bundle_of_run(solutions.run_number, clusters);
        // The bundle is saved before scoring, so it is written even when the scoring throws.
        save_bundle(bundle, scoring_bundle_file_name(solutions.run_number));
        const ScoreCounts counts = score_survey(bundle, request);
        draw_screen(solutions, clusters, form);
        std::vector<std::string> lines = score_summary_lines(bundle, request, counts);
        // The bundle line goes second, after the summary's first line.
        lines.insert(lines.begin() + 1, "Wrote the scoring bundle " + scoring_bundle_file_name(solutions.run_number) + ".");
        show_summary(lines);
        show_instructions("", "Press any key to go back to the table, or F1 for help.");
        flush_keys();
        get_key_with_help(score_help);
        return FORM_CLOSES;
      } catch (const AnalysisError& error) {
        draw_screen(solutions, clusters, form);
        show_refusal(error.what());
        // Returning the field keeps the form open there for a correction.
        return field;
      }
    }
    // Any other answer redraws the form and stays on the same field.
    draw_screen(solutions, clusters, form);
    return field;
  };
  draw_screen(solutions, clusters, form);
  run_form(form);
}

}  // namespace korvan
