/*
 * Builds an SPSS system file in memory with the ReadStat writer, whose data-writer callback
 * appends every byte to a std::string passed as its context. sav_file_bytes sets the file-level
 * options first. It then registers every label set and every variable; variables point at label
 * sets by their index in survey.label_sets. Only after that does it begin writing, because
 * readstat takes the dictionary before the data. Cells are then fed row by row between begin_row
 * and end_row. Any library status other than OK becomes a PrepError naming the step or cell where
 * it happened.
 */
#include "survey/stat_survey_writing.h"

#include <readstat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "survey/prep_error.h"

namespace korvan {

namespace {

// Data-writer callback. ctx is the `bytes` string handed to readstat_begin_writing_sav, so all
// output piles up there. Returning the full length reports every byte as written, so this sink
// never signals a short write.
ssize_t take_bytes(const void* data, size_t length, void* ctx) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), length);
  return static_cast<ssize_t>(length);
}

// Deleter for the unique_ptr in sav_file_bytes, so the writer is freed on every exit, including
// the PrepErrors thrown by check.
struct WriterFree {
  void operator()(readstat_writer_t* writer) const { readstat_writer_free(writer); }
};

// `what` names the step. For example, "compression" gives "Cannot write the SPSS file
// (compression): " followed by the library's message and a full stop.
void check(readstat_error_t error, const std::string& what) {
  if (error != READSTAT_OK) {
    throw PrepError("Cannot write the SPSS file (" + what + "): " + readstat_error_message(error) + ".");
  }
}

// Registers one value-label set and returns its handle. The set is typed string when its keys are
// text and double otherwise. Each entry is added by its key: text keys as strings, tagged missing
// keys by their tag, and every other key as a number.
readstat_label_set_t* add_label_set(readstat_writer_t* writer, const StatLabelSet& set) {
  readstat_label_set_t* added =
      readstat_add_label_set(writer, set.text_keys ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE, set.name.c_str());
  for (const StatValueLabel& entry : set.labels) {
    if (entry.key.is_text) {
      readstat_label_string_value(added, entry.key.text.c_str(), entry.label.c_str());
    } else if (entry.key.missing == StatMissing::TAGGED) {
      readstat_label_tagged_value(added, entry.key.tag, entry.label.c_str());
    } else {
      readstat_label_double_value(added, entry.key.number, entry.label.c_str());
    }
  }
  return added;
}

// The width of a string variable: as stored, and at least its longest text.
std::size_t string_width(const StatSurvey& survey, std::size_t v) {
  // Never below 1, so a string variable with no stored width and only empty cells still gets width
  // 1. For example, storage_width 8 with a longest cell of 12 characters gives 12.
  std::size_t width = std::max<std::size_t>(survey.variables[v].storage_width, 1);
  // A variable with no column has no cells, so only its stored width counts.
  if (v < survey.columns.size()) {
    for (std::size_t r = 0; r < survey.row_count; ++r) width = std::max(width, survey.columns[v].text(r).size());
  }
  return width;
}

// Adds variable v: strings get the width from string_width, numbers get 0. A label, format or
// display width is set only when present, so the library's defaults stand otherwise.
readstat_variable_t* add_variable(readstat_writer_t* writer, const StatSurvey& survey, std::size_t v,
                                  const std::vector<readstat_label_set_t*>& label_sets) {
  const StatVariable& variable = survey.variables[v];
  const bool text = variable.storage == StatStorage::STRING;
  readstat_variable_t* added = readstat_add_variable(writer, variable.name.c_str(),
                                                     text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                                                     text ? string_width(survey, v) : 0);
  if (!variable.label.empty()) readstat_variable_set_label(added, variable.label.c_str());
  if (!variable.format.empty()) readstat_variable_set_format(added, variable.format.c_str());
  // Both casts map the survey's enum values straight onto readstat's, so the numbering of measure
  // and alignment must agree with the library's.
  readstat_variable_set_measure(added, static_cast<readstat_measure_t>(variable.measure));
  readstat_variable_set_alignment(added, static_cast<readstat_alignment_t>(variable.alignment));
  if (variable.display_width > 0) readstat_variable_set_display_width(added, variable.display_width);
  // A negative or out-of-range label_set index leaves the variable without value labels instead of
  // failing.
  if (variable.label_set >= 0 && static_cast<std::size_t>(variable.label_set) < label_sets.size()) {
    readstat_variable_set_label_set(added, label_sets[static_cast<std::size_t>(variable.label_set)]);
  }
  // Equal ends are written as one missing value, unequal ends as a range. For example, 9 to 9
  // becomes the single value 9, while 97 to 99 becomes a range; string ends are compared the same
  // way.
  for (const StatMissingRange& range : variable.missing_ranges) {
    const std::string what = "the missing values of " + variable.name;
    if (text) {
      check(range.low.text == range.high.text
                ? readstat_variable_add_missing_string_value(added, range.low.text.c_str())
                : readstat_variable_add_missing_string_range(added, range.low.text.c_str(), range.high.text.c_str()),
            what);
    } else {
      check(range.low.number == range.high.number
                ? readstat_variable_add_missing_double_value(added, range.low.number)
                : readstat_variable_add_missing_double_range(added, range.low.number, range.high.number),
            what);
    }
  }
  return added;
}

}  // namespace

// `bytes` is declared before `owner`, so it is still alive for as long as the writer can call
// take_bytes.
std::string sav_file_bytes(const StatSurvey& survey, std::time_t written) {
  std::string bytes;
  const std::unique_ptr<readstat_writer_t, WriterFree> owner(readstat_writer_init());
  readstat_writer_t* writer = owner.get();
  // A failed init is reported as an allocation error; check always throws for it.
  if (!writer) check(READSTAT_ERROR_MALLOC, "starting");
  check(readstat_set_data_writer(writer, take_bytes), "starting");
  // Binary compression for a survey that came from a .zsav file, row compression for every other
  // format.
  check(readstat_writer_set_compression(writer, survey.format == StatFormat::ZSAV ? READSTAT_COMPRESS_BINARY
                                                                                  : READSTAT_COMPRESS_ROWS),
        "compression");
  if (!survey.file_label.empty()) check(readstat_writer_set_file_label(writer, survey.file_label.c_str()), "file label");
  // Stamps the caller's `written` instead of the current time.
  check(readstat_writer_set_file_timestamp(writer, written), "time of writing");
  for (const std::string& note : survey.notes) readstat_add_note(writer, note.c_str());

  // label_sets keeps the handles in the order of survey.label_sets, so a variable's label_set
  // index finds its set. It is filled before the variables that refer to it.
  std::vector<readstat_label_set_t*> label_sets;
  for (const StatLabelSet& set : survey.label_sets) label_sets.push_back(add_label_set(writer, set));
  std::vector<readstat_variable_t*> variables;
  // variables[v] pairs with survey.variables[v]; the validation messages and the cell loop rely on
  // that pairing.
  for (std::size_t v = 0; v < survey.variables.size(); ++v) variables.push_back(add_variable(writer, survey, v, label_sets));

  // The row count declared here must match the number of rows written below.
  check(readstat_begin_writing_sav(writer, &bytes, static_cast<long>(survey.row_count)), "its variables");
  // Validation runs after writing has begun, so a name or label the library refuses throws a
  // PrepError naming that variable.
  for (std::size_t v = 0; v < variables.size(); ++v) {
    check(readstat_validate_variable(writer, variables[v]), "the variable " + survey.variables[v].name);
  }
  // The place of a failure is put into words only when there is one.
  const auto cell_check = [&](readstat_error_t error, std::size_t r, std::size_t v) {
    // Rows are counted from 1 in messages; r = 0 on variable "age" gives "row 1, age".
    if (error != READSTAT_OK) check(error, "row " + std::to_string(r + 1) + ", " + survey.variables[v].name);
  };
  // A std::string copy gives the NUL-terminated text the insert call needs, which the view
  // returned by text(r) need not end with. The buffer is reused for every cell.
  std::string text;
  for (std::size_t r = 0; r < survey.row_count; ++r) {
    if (const readstat_error_t error = readstat_begin_row(writer); error != READSTAT_OK) {
      check(error, "row " + std::to_string(r + 1));
    }
    for (std::size_t v = 0; v < variables.size(); ++v) {
      const StatColumn* column = v < survey.columns.size() ? &survey.columns[v] : nullptr;
      // With no column, or a marks list shorter than the rows, the mark is 0, which counts as
      // unmarked.
      const char mark = column != nullptr && r < column->marks.size() ? column->marks[r] : 0;
      // String variables always get text, an empty one when there is no column.
      if (survey.variables[v].storage == StatStorage::STRING) {
        text = column != nullptr ? column->text(r) : std::string_view();
        cell_check(readstat_insert_string_value(writer, variables[v], text.c_str()), r, v);
      } else if (column == nullptr || r >= column->numbers.size() || std::isnan(column->numbers[r]) ||
                 (mark != 0 && mark != StatColumn::DEFINED_MARK)) {
        // The library's missing value is written when there is no column or number for this row,
        // when the number is NaN, or when the cell carries a mark other than DEFINED_MARK.
        cell_check(readstat_insert_missing_value(writer, variables[v]), r, v);
      } else {
        // Any other number is written unchanged, so a user-missing code keeps its value.
        cell_check(readstat_insert_double_value(writer, variables[v], column->numbers[r]), r, v);
      }
    }
    // End-of-row failures are named by the row alone, with no variable.
    if (const readstat_error_t error = readstat_end_row(writer); error != READSTAT_OK) {
      check(error, "row " + std::to_string(r + 1));
    }
  }
  // The bytes are complete only after this call, so they are returned only when it succeeds.
  check(readstat_end_writing(writer), "its end");
  return bytes;
}

}  // namespace korvan
