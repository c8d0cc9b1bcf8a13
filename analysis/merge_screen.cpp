/*
 * Draws and runs the form that merges a run's solutions into a copy of the survey file, with
 * entries for the survey, the respondent column, the output name and a weighting choice. The
 * entries start from what earlier forms remember and are refilled whenever the survey entry
 * changes. END asks before writing, and only a merge that succeeds is remembered for next time.
 * The screen is redrawn after every entry and after every answer, so offered values show at once.
 */
#include "analysis/merge_screen.h"

#include <algorithm>
#include <cctype>

#include "results/analysis_error.h"
#include "analysis/analysis_screen.h"
#include "analysis/survey_merge.h"
#include "console/field_editors.h"
#include "console/form.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "survey/csv_reader.h"
#include "survey/survey_file.h"
#include "survey/prep_error.h"
#include "console/form_screen.h"
#include "formats/form_state.h"

namespace korvan {

namespace {

// Screen rows of the form; the note takes three rows from NOTE_ROW down.
constexpr int HELD_ROW = 3;
constexpr int SURVEY_ROW = 5;
constexpr int RESPONDENT_ROW = 6;
constexpr int OUTPUT_ROW = 7;
constexpr int WEIGHTED_ROW = 8;
constexpr int NOTE_ROW = 9;

// Field indexes, in the order the fields are given to the form.
enum Field { SURVEY, RESPONDENT, OUTPUT, WEIGHTED };

struct Entries {
  WideEntry survey{};
  NameEntry respondent{};
  WideEntry output{};
  int weighted = 1;  // 0: a workbook of a run prepared with respondent weights leaves them aside
};

// "survey.csv" is merged into "survey-segments.csv", "survey.sav" (or .zsav) into
// "survey-segments.sav", a Stata or SAS survey into a workbook "survey-segments.xlsx".
std::string merged_file_name_of(const std::string& survey) {
  const std::size_t dot = survey.rfind('.');
  // A dot only starts an extension when it is not the first character and no slash follows it:
  // ".profile" and "my.dir/survey" both count as having none and get "-segments.csv" appended.
  const bool has_extension = dot != std::string::npos && dot > 0 && survey.find('/', dot) == std::string::npos;
  if (!has_extension) return survey + "-segments.csv";
  const std::string stem = survey.substr(0, dot) + "-segments";
  std::string ending = survey.substr(dot);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Compressed SPSS input still gives a plain .sav output.
  if (ending == ".zsav") return stem + ".sav";
  const std::vector<std::string>& stat_endings = stat_survey_extensions();
  // .sav is excluded here even if the list holds it, so an SPSS survey keeps .sav instead of
  // becoming a workbook.
  if (ending != ".sav" && std::find(stat_endings.begin(), stat_endings.end(), ending) != stat_endings.end()) {
    return stem + ".xlsx";
  }
  try {
    // merge_output_of is called only for its refusal. An ending it accepts is kept as typed, so
    // "Survey.CSV" gives "Survey-segments.CSV"; any other ending falls back to .csv.
    merge_output_of(survey);
    return stem + survey.substr(dot);
  } catch (const AnalysisError&) {
    return stem + ".csv";  // a CSV export of another name
  }
}

// As above where that fits the entry; else "segments" with the same ending, rather than a name
// cut short.
std::string merged_file_name(const std::string& survey) {
  const std::string name = merged_file_name_of(survey);
  if (static_cast<int>(name.size()) <= FORM_WIDE_ENTRY) return name;
  // Every name made above ends in an extension, so rfind finds its dot: a name too long for the
  // entry, such as one built from "data/survey.csv", becomes "segments.csv".
  return "segments" + name.substr(name.rfind('.'));
}

// An entry of spaces only, or an empty one, counts as blank.
bool is_blank(const char* entry) { return std::string(entry).find_first_not_of(' ') == std::string::npos; }

void draw_screen(const RunSolutions& solutions, const Form& form) {
  start_screen("MERGE THE SOLUTIONS INTO THE SURVEY");
  // Only the first and last appended column names appear in the note; a single solution gives one
  // name.
  const std::vector<std::string> names = merged_column_names(solutions);
  print_at(HELD_ROW, FORM_LABEL_COLUMN,
           respid_file_name(solutions.run_number) + ": " + std::to_string(solutions.respondent_count()) +
               " respondents, " + solutions.held() + ".");
  draw_fields(form);
  print_at(NOTE_ROW, FORM_LABEL_COLUMN, "The merged survey keeps every row and column of the survey as it is and");
  print_at(NOTE_ROW + 1, FORM_LABEL_COLUMN,
           "appends " + names.front() + (names.size() == 1 ? "" : " to " + names.back()) +
               ": each respondent's cluster, 0 for an outlier, left");
  print_at(NOTE_ROW + 2, FORM_LABEL_COLUMN, "empty for respondents the run did not cluster.");
  show_instructions("Type each entry and ENTER or DOWN.",
                    "Press END when the entries are right, F1 for help, or ESC for the table.");
}

void merge_help() {
  show_help("MERGING THE SOLUTIONS INTO THE SURVEY: HELP",
            {
                "A segmentation study ends with every respondent's segment in the survey.",
                "This screen writes a copy of the survey file (a CSV export, or an SPSS,",
                "Stata or SAS file) with one column per solution of the run appended, named",
                "by its number of clusters: k2 for the solution of 2 clusters, and so on.",
                "The merged file's ending says what it is: .csv keeps every byte of a CSV",
                "survey; .xlsx is an Excel workbook with the respondents, a profile sheet",
                "per solution and the which-k table; .sav, from an SPSS survey, keeps its",
                "labels and missing values and labels the segments.",
                "",
                "The rows are joined by respondent number, named by the column's header",
                "name or its position (1 is the first column).  Outliers get cluster 0;",
                "respondents the run did not cluster get empty cells.",
                "",
                "The merged file is written whole, replacing a file of that name; it may not",
                "be the survey itself or the run's respid file.  A workbook of a run prepared",
                "with respondent weights is weighted unless Weighted is 0.",
                "END asks before merging; ESC goes back to the table without merging, also",
                "while an entry is being typed.",
                "For scripts: clustab --run N --merge SURVEY -i COLUMN --out FILE.",
            });
}

// Offers the survey's first column for the respondent numbers, and a name for the merged file,
// where those entries are empty.
void offer_entries(Entries& entries) {
  const std::string survey = entries.survey.data();
  // Nothing is offered until a survey is named. The output and the respondent column are filled
  // only where still empty, so typed values survive a change of survey.
  if (is_blank(survey.c_str())) return;
  if (is_blank(entries.output.data())) set_text_field(entries.output.data(), FORM_WIDE_ENTRY, merged_file_name(survey));
  if (entries.respondent[0] != '\0') return;
  try {
    // A header that cannot be read leaves the respondent entry empty.
    offer_first_column(read_survey_header(survey), entries.respondent);
  } catch (const PrepError&) {
    // The merge says what is wrong with the file.
  }
}

constexpr const char* FORM_NAME = "merge";

// The last merge's entries in this folder where its survey file is still there; else the survey
// and respondent column of the last profile, or of the last preparation; else the survey the run
// was prepared from, else the folder's one survey file. The rest is offered as offer_entries does.
void offer_remembered(Entries& entries, int run_number) {
  const FormEntries survey = remembered_survey({FORM_NAME, "clusprof", "clusprep"});
  const auto entry = [](const FormEntries& from, const char* name) {
    const auto found = from.find(name);
    return found == from.end() ? std::string() : found->second;
  };
  if (survey.empty()) {
    const std::string prepared = survey_of_run(run_number);
    set_text_field(entries.survey.data(), FORM_WIDE_ENTRY, prepared.empty() ? only_survey_file() : prepared);
  } else {
    set_text_field(entries.survey.data(), FORM_WIDE_ENTRY, entry(survey, SURVEY_ENTRY));
    set_text_field(entries.respondent.data(), FORM_NAME_ENTRY, entry(survey, RESPONDENT_ENTRY));
    // The output name is restored only when this form's last survey equals the survey chosen, so a
    // name made for another survey is not offered.
    const FormEntries last = remembered_entries(FORM_NAME);
    if (entry(last, SURVEY_ENTRY) == entry(survey, SURVEY_ENTRY)) {
      set_text_field(entries.output.data(), FORM_WIDE_ENTRY, entry(last, "output"));
    }
  }
  offer_entries(entries);
}

WriteAnswer ask_to_merge(const Entries& entries) {
  return ask_before_writing("Merge into " + printable(entries.survey.data(), FORM_WIDE_ENTRY) + " and write " +
                                printable(entries.output.data(), FORM_WIDE_ENTRY) + "?",
                            "ENTER merges and writes the file; any other key goes back to the entries.",
                            "F1 for help, or ESC to go back to the table without merging.", merge_help);
}

}  // namespace

void merge_into_survey_screen(const RunSolutions& solutions) {
  Entries entries;
  offer_remembered(entries, solutions.run_number);
  Form form;
  form.fields = {form_text("Survey file", SURVEY_ROW, entries.survey.data(), FORM_WIDE_ENTRY),
                 form_text("Respondent number column", RESPONDENT_ROW, entries.respondent.data(), FORM_NAME_ENTRY),
                 form_text("Merged survey (.csv .xlsx .sav)", OUTPUT_ROW, entries.output.data(), FORM_WIDE_ENTRY),
                 form_number("Weighted (1=yes, 0=no)", WEIGHTED_ROW, entries.weighted, 0, 1)};
  // The screen is drawn again after every entry, with what the survey's name offers.
  form.help = [&] {
    merge_help();
    draw_screen(solutions, form);
  };
  form.edited = [&](int field, FieldExit exit) {
    // Leaving the survey field refills the other entries from the new name. The redraw happens
    // only when moving on; other exits are passed back unchanged without one.
    if (field == SURVEY) offer_entries(entries);
    if (exit == FieldExit::NEXT) draw_screen(solutions, form);
    return exit;
  };
  form.finish = [&](int field) {
    const WriteAnswer answer = ask_to_merge(entries);
    // A BACK answer closes the form without merging; WRITE merges; any other answer redraws the
    // screen and keeps the cursor on the field where END was pressed.
    if (answer == WriteAnswer::BACK) return FORM_CLOSES;
    if (answer == WriteAnswer::WRITE) {
      MergeRequest request{entries.survey.data(), entries.respondent.data(), entries.output.data()};
      // Weighted 0 is the only value that asks for an unweighted workbook; the field's range is 0
      // to 1.
      request.unweighted = entries.weighted == 0;
      try {
        // A blank survey is refused inside the try, so it shows like any other refusal and keeps
        // the form open.
        if (is_blank(entries.survey.data())) throw AnalysisError("Type the name of the survey's file.");
        const MergeCounts counts = merge_into_survey(solutions, request);
        // Entries are remembered only after the merge succeeds, so a refused merge never becomes
        // next time's offer.
        remember_entries(FORM_NAME, {{SURVEY_ENTRY, request.survey_path},
                                     {RESPONDENT_ENTRY, request.respondent_column},
                                     {"output", request.output_path}});
        draw_screen(solutions, form);
        const std::vector<std::string> lines = merge_summary_lines(solutions, request, counts);
        // Each line gets two rows and the last ends on FORM_MESSAGE_LAST_ROW, so three lines start
        // five rows above it.
        int row = FORM_MESSAGE_LAST_ROW + 1 - 2 * static_cast<int>(lines.size());  // two rows for a long file name
        for (const std::string& line : lines) {
          show_message(row, row + 1, line);
          row += 2;
        }
        show_instructions("", "Press any key to go back to the table, or F1 for help.");
        // Keys already waiting are dropped, so the summary stays until a fresh key is pressed.
        flush_keys();
        get_key_with_help(merge_help);
        return FORM_CLOSES;
      } catch (const AnalysisError& error) {
        draw_screen(solutions, form);
        // The refusal returns to the field where END was pressed, with the entries unchanged, so
        // they can be corrected.
        show_refusal(error.what());
        return field;
      }
    }
    draw_screen(solutions, form);
    return field;
  };
  draw_screen(solutions, form);
  run_form(form);
}

}  // namespace korvan
