// Screen pieces shared by the forms of clustab and clusprof: their fields, the runs whose
// solutions are in the folder, and the question for a run's first number of clusters.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/form.h"
#include "results/run_solutions.h"
#include "survey/csv_reader.h"

namespace korvan {

constexpr int FORM_RUNS_ROW = 3;  // the runs whose solutions are in this folder
constexpr int FORM_RUN_ROW = 5;   // the run number field
constexpr int FORM_LABEL_COLUMN = 3;
constexpr int FORM_ENTRY_COLUMN = 36;
constexpr int FORM_WIDE_ENTRY = 79 - FORM_ENTRY_COLUMN;  // file names and lists of columns
constexpr int FORM_NAME_ENTRY = 30;                      // a column's name
constexpr int FORM_MESSAGE_FIRST_ROW = 18;
constexpr int FORM_MESSAGE_LAST_ROW = 21;

using WideEntry = std::array<char, FORM_WIDE_ENTRY + 2>;
using NameEntry = std::array<char, FORM_NAME_ENTRY + 2>;

// The forms' fields: a label from FORM_LABEL_COLUMN on and an entry from FORM_ENTRY_COLUMN on; a
// number of at most two digits, and 0 shows as an empty entry.
FormField form_text(const std::string& label, int row, char* text, int width);
FormField form_list(const std::string& label, int row, char* text, int width, std::function<void()> list);
FormField form_number(const std::string& label, int row, int& number, int lowest, int highest);
// The run number field, from 1 to MAX_RUNS.
FormField run_field(int& run);

// The runs whose solutions are in this folder, for the form's third row.
std::string runs_here_line(const std::vector<int>& runs);

// The top of both forms: a new screen with the title and the runs whose solutions are here.
void draw_form_top(const std::string& title, const std::vector<int>& runs_here);

// Settles the number of clusters of the run's first solution: the run's own from control.00
// when it matches the file, otherwise asked for in the message rows. False when the user leaves
// the question with END; Esc there leaves the program.
bool settle_first_clusters(RunSolutions& solutions);

// A beep, and why the form cannot go on in its message rows.
void show_refusal(const std::string& reason);

// Reads the run's solutions, refused by `check` (AnalysisError) when given, and settles the
// number of clusters of the first; `draw_form` draws the form again after the question. Nothing,
// the reason shown, when they cannot be read or the user leaves the question.
std::optional<RunSolutions> read_settled_solutions(int run_number, const std::function<void()>& draw_form,
                                                   const std::function<void(const RunSolutions&)>& check = {});

// Offers the survey's first column for the respondent numbers: its name, or its position where
// the name is empty or does not fit the entry.
void offer_first_column(const CsvHeader& header, NameEntry& respondent);

// The survey file a run was prepared from, as its prep record names it, for a form to offer where
// the folder holds several: its name when it lies in this folder, its path when that fits the
// entry; empty without a record, or when the file is gone or the path too long.
std::string survey_of_run(int run_number);

// What the user says to the question a form asks before it writes its files.
enum class WriteAnswer { WRITE, CHANGE, BACK };

// Asks `question` in the message rows, with `enter_line` and `escape_line` as the instructions:
// ENTER writes, ESC or END goes back without writing, any other key back to the entries; F1
// shows `help` first.
WriteAnswer ask_before_writing(const std::string& question, const std::string& enter_line,
                               const std::string& escape_line, const std::function<void()>& help);

// A short help screen of lines, then back to the form at a key.
void show_help(const std::string& title, const std::vector<std::string>& lines);

}  // namespace korvan
