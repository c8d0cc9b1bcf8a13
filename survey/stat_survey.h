// Survey files of the statistical packages, held in memory as they were read: SPSS system
// files (.sav, and .zsav with compressed data), SPSS portable files (.por), Stata (.dta), SAS data
// sets (.sas7bdat) and SAS transport files (.xpt). This is the one home of these formats: reading
// here, and writing from the same records, so that a survey read and written back keeps its
// variables, labels, value labels and missing definitions.
//
// Writing (through the library's writer) from a StatSurvey:
//   - one label set per entry of `label_sets` (readstat_add_label_set with its `text_keys` type,
//     then each label in order: a number, a text or a tag key);
//   - one variable per entry of `variables`, in order, with its storage type and width, label,
//     format, measure, alignment, display width, label set (by index) and missing definitions
//     (a range whose ends are equal is a discrete missing value);
//   - `file_label` through readstat_writer_set_file_label;
//   - each row of `columns`, each cell (`cell`) by its `missing`: NONE and DEFINED write the cell's value (a
//     user-defined missing value keeps its code, its definition makes it missing), SYSTEM writes
//     the system-missing value, TAGGED writes readstat_insert_tagged_missing_value with `tag`
//     (only Stata and SAS files carry tags; an SPSS writer writes them as system-missing).
// A variable of kind DATE keeps the package's own number (days or seconds from its epoch) in
// `number`; its `format` says which.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

enum class StatFormat { SAV, ZSAV, POR, DTA, SAS7BDAT, XPORT };

// How the column model takes a variable: numbers, texts (always categorical), or dates and times
// (numbers under a date or time format), which cannot be clustering variables.
enum class StatKind { NUMBER, TEXT, DATE };

// As the file stores the variable; the numeric widths matter to Stata and SAS writers.
enum class StatStorage { INT8, INT16, INT32, FLOAT, DOUBLE, STRING };

enum class StatMeasure { UNKNOWN, NOMINAL, ORDINAL, SCALE };
enum class StatAlignment { UNKNOWN, LEFT, CENTER, RIGHT };

// Why a cell has no value: none (it has one), the system-missing value, a tagged missing value
// (Stata .a-.z, SAS ._ and .A-.Z), or a value that a missing definition of its variable covers
// (SPSS user-missing codes and ranges).
enum class StatMissing { NONE, SYSTEM, TAGGED, DEFINED };

// A cell of the data, or the key of a value label or a missing definition. A numeric one has
// `number` (NaN when system-missing); a text one has `text`; a tagged missing value has `tag`.
struct StatValue {
  bool is_text = false;
  double number = 0.0;
  std::string text;
  StatMissing missing = StatMissing::NONE;
  char tag = 0;  // 'a'-'z' for Stata, '_' or 'A'-'Z' for SAS; 0 when not tagged
  bool has_value() const { return missing == StatMissing::NONE; }
};

struct StatValueLabel {
  StatValue key;  // a number, a text, or a tag (key.missing TAGGED)
  std::string label;
};

// A named set of value labels, shared by every variable that refers to it; labels in code order
// (numbers rising, texts in byte order, tags after the numbers in tag order).
struct StatLabelSet {
  std::string name;
  bool text_keys = false;
  std::vector<StatValueLabel> labels;
};

// A missing definition: the values from `low` to `high`; equal ends define one discrete value.
// SPSS allows three discrete values, or a range and one discrete value.
struct StatMissingRange {
  StatValue low;
  StatValue high;
};

struct StatVariable {
  std::string name;
  std::string label;   // the question text; empty when the file has none
  std::string format;  // as the package writes it: "F8.2", "A20", "DATE11", "%td", "DATE9."
  StatKind kind = StatKind::NUMBER;
  StatStorage storage = StatStorage::DOUBLE;
  std::size_t storage_width = 0;  // bytes for strings (and SAS transport numbers)
  int display_width = 0;          // 0 when the file gives none
  int decimals = 0;
  StatMeasure measure = StatMeasure::UNKNOWN;
  StatAlignment alignment = StatAlignment::UNKNOWN;
  int label_set = -1;  // index into StatSurvey::label_sets; -1 for none
  std::vector<StatMissingRange> missing_ranges;
};

// One variable's cells at the width they are stored, not as StatValues: a numeric variable's in
// `numbers` (NaN when system-missing), a text variable's one after another in `text_bytes`, the
// end of row r's text at text_ends[r]. `marks` stays empty until a cell is tagged or covered by a
// missing definition; then it holds a byte per row: 0, DEFINED_MARK, or the tag.
struct StatColumn {
  static constexpr char DEFINED_MARK = 1;
  std::vector<double> numbers;
  std::string text_bytes;
  std::vector<std::size_t> text_ends;
  std::vector<char> marks;

  std::string_view text(std::size_t row) const;
  // Adds a cell as the next row; a text cell to a text column, a number to a numeric one.
  void append(const StatValue& cell);
};

// The most memory the cells kept from one statistical file may take; a file whose rows and
// chosen variables need more is refused before its cells are read.
constexpr std::size_t STAT_SURVEY_MAX_BYTES = 4000000000;  // 4 GB

// Which cells a reading keeps: every variable's (the default), only those of the variables
// marked in `variables` (by position; positions past its end are not kept), or none at all
// (`cells` false: the variables, labels and notes only, for a header).
struct StatReadChoice {
  bool cells = true;
  std::vector<bool> variables;  // empty: every variable
};

struct StatSurvey {
  StatFormat format = StatFormat::SAV;
  std::string file_label;
  std::string encoding;    // of the file as stored; names, labels and texts here are UTF-8
  std::string table_name;  // SAS and Stata data set name; empty when none
  long format_version = 0;
  std::vector<std::string> notes;  // documents (SPSS) and notes (Stata), in file order
  std::vector<StatVariable> variables;
  std::vector<StatLabelSet> label_sets;
  // One per variable; a variable whose cells were not asked for has an empty one (cell() gives
  // its cells as system-missing, or as empty texts).
  std::vector<StatColumn> columns;
  std::size_t row_count = 0;

  // A cell as a StatValue, made on asking: row and variable counted from 0.
  StatValue cell(std::size_t row, std::size_t variable) const;

  // The value labels of a variable; nullptr when it has none.
  const StatLabelSet* label_set_of(const StatVariable& variable) const;
  // The label of a cell's value under its variable's set, or nullptr.
  const std::string* value_label(const StatVariable& variable, const StatValue& cell) const;
};

// The format of a file by its first bytes, else by its extension (case ignored); nothing for a
// file of neither (a CSV export, say). `start` holds at least its first 512 bytes when it has them.
std::optional<StatFormat> stat_format_of(const std::string& path, std::string_view start);

// Whether the file at `path` is read here rather than as CSV: by content, then by extension.
bool is_stat_survey_file(const std::string& path);

// Reads the file, keeping the cells `choice` asks for. Throws PrepError naming the file, with the
// library's own reason, when it cannot be opened or parsed, and naming the size and the limit
// when the cells asked for would take more than STAT_SURVEY_MAX_BYTES.
StatSurvey read_stat_survey(const std::string& path, const StatReadChoice& choice = {});

// The same from bytes in memory; `shown_name` names them in messages.
StatSurvey parse_stat_survey(std::string_view bytes, StatFormat format, const std::string& shown_name,
                             const StatReadChoice& choice = {});

// A cell as the column model reads it: empty when missing (any kind), a number as briefly as it
// reads back the same, a text as it is, a date as "YYYY-MM-DD" (with " hh:mm:ss" when it has a
// time of day).
std::string stat_cell_text(StatFormat file_format, const StatVariable& variable, const StatValue& cell);

// The name of a format for messages: "SPSS", "Stata", "SAS".
std::string stat_format_name(StatFormat format);

}  // namespace korvan
