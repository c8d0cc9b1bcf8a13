/*
 * Shows a one-field form that offers profile_csv_file_name's name, writes the profile's CSV table
 * there when the user finishes, and reports how many rows were written. A refusal from the finish
 * handler keeps the form open on the same field; a written table waits for a key and closes the
 * form.
 */
#include "analysis/profile_csv_screen.h"

#include <algorithm>

#include "results/analysis_error.h"
#include "results/analysis_report.h"
#include "analysis/analysis_screen.h"
#include "analysis/profile_csv.h"
#include "results/text_output.h"
#include "console/field_editors.h"
#include "console/form.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "formats/control_file.h"
#include "survey/message_text.h"
#include "console/form_screen.h"

namespace korvan {

namespace {

constexpr int FILE_ROW = 6;

void draw_screen(const ClusterProfile& profile, const Form& form) {
  start_screen("WRITE THE PROFILE AS CSV");
  print_at(3, FORM_LABEL_COLUMN,
           string_printf("The %d-cluster profile of run %d as a table for a spreadsheet or R:",
                         profile.clusters, profile.run_number));
  print_at(4, FORM_LABEL_COLUMN, "one row per variable (or category) and cluster.");
  draw_fields(form);
  show_instructions("Type the file's name; a file of that name is replaced.",
                    "Press ENTER to write the table, F1 for help, or ESC to go back.");
}

void csv_help() {
  show_help_page("WRITING THE PROFILE AS CSV: HELP",
                 {
                     "The table has a header row and one row per numeric variable and cluster",
                     "(its mean, the F ratio and its p-value), and one row per categorical",
                     "variable, category and cluster (the count, the percent of the cluster, the",
                     "adjusted residual, the chi-square and its p-value).  Spreadsheets and",
                     "statistics programs read it as it is.",
                     "",
                     "The file is written whole, replacing a file of that name; it may not be",
                     "the survey file of other variables, the run's respid file or control.00.",
                     "",
                     "ENTER writes the table; ESC goes back to the profile without writing.",
                     "For scripts: clusprof --csv FILE.",
                 });
}

}  // namespace

std::string profile_csv_file_name(int run_number) { return profile_file_name(run_number) + ".csv"; }

void write_profile_csv_screen(const ClusterProfile& profile) {
  WideEntry file_name{};
  set_text_field(file_name.data(), FORM_WIDE_ENTRY, profile_csv_file_name(profile.run_number));
  Form form;
  form.fields = {form_text("CSV file", FILE_ROW, file_name.data(), FORM_WIDE_ENTRY)};
  form.help = [] { page_over_screen(csv_help); };
  // ENTER writes the table as END does.
  form.edited = [](int, FieldExit exit) { return exit == FieldExit::NEXT ? FieldExit::FINISH : exit; };
  form.finish = [&](int field) {
    std::string path = file_name.data();
    // Trims the padding of the fixed-width field; a field of nothing but spaces is cut down to "".
    path.erase(path.find_last_not_of(' ') + 1);
    try {
      if (path.find_first_not_of(' ') == std::string::npos) throw AnalysisError("Type the name of the CSV file.");
      // Standard output is the terminal here.
      if (path == "-") throw AnalysisError("Type the name of a file; - writes to standard output only from the command line.");
      const std::string text = profile_csv(profile);
      // The survey file, the run's respid file and control.00 are passed as the files that the
      // table may not replace.
      write_text_output(path, text, {profile.csv_path, respid_file_name(profile.run_number), CONTROL_FILE_NAME});
      // Every line ends in CR LF, so the count of line feeds less the header is the number of
      // rows: 3 clusters and 2 numeric variables give 6.
      const auto rows = std::count(text.begin(), text.end(), '\n') - 1;
      show_message(FORM_MESSAGE_FIRST_ROW, FORM_MESSAGE_LAST_ROW,
                   "Wrote " + path + ": " + count_of(static_cast<long>(rows), "row") + " below the header.");
      show_instructions("", "Press any key to go back to the profile, or F1 for help.");
      // Drops keys typed ahead, so that the message stays until a fresh key.
      flush_keys();
      get_key_with_help(csv_help);
      return FORM_CLOSES;
    } catch (const AnalysisError& error) {
      show_refusal(error.what());
      // Returning the field keeps the form open on it after the refusal.
      return field;
    }
  };
  draw_screen(profile, form);
  run_form(form);
}

}  // namespace korvan
