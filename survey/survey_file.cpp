/*
 * Offers CSV exports and statistical survey files through one reading interface. A path that
 * is_stat_survey_file rejects goes straight to the CSV reader. Any other path is read into a
 * StatSurvey and replayed as a header followed by one text row per case. header_of turns each
 * variable into a name plus a ColumnDetail holding its label, text or date kind, nominal measure
 * and value labels. read_survey turns its list of needed columns into a variable mask for the
 * reader and calls on_header before any on_row.
 */
#include "survey/survey_file.h"

#include <filesystem>

#include "survey/stat_survey.h"

namespace korvan {

namespace {

// Value-label keys are written out by stat_cell_text exactly as a cell would be, so each label
// matches the cell text it names. Keys of the other type (text on a numeric variable, or the
// reverse) are left out.
ColumnDetail detail_of(const StatSurvey& survey, const StatVariable& variable) {
  ColumnDetail detail;
  detail.label = variable.label;
  detail.text = variable.kind == StatKind::TEXT;
  detail.date = variable.kind == StatKind::DATE;
  detail.nominal = variable.measure == StatMeasure::NOMINAL;
  if (const StatLabelSet* set = survey.label_set_of(variable)) {
    for (const StatValueLabel& entry : set->labels) {
      // A tagged missing value is no category.
      if (!entry.key.has_value() || entry.key.is_text != detail.text) continue;
      detail.value_labels.emplace_back(stat_cell_text(survey.format, variable, entry.key), entry.label);
    }
  }
  return detail;
}

CsvHeader header_of(const StatSurvey& survey) {
  CsvHeader header;
  for (const StatVariable& variable : survey.variables) {
    header.names.push_back(variable.name);
    header.details.push_back(detail_of(survey, variable));
  }
  return header;
}

// The comparison folds the name to lower case only, so `ending` must be given in lower case. A
// name no longer than the ending, such as ".csv" itself, never matches.
bool has_ending(const std::string& name, const std::string& ending) {
  if (name.size() <= ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = name[name.size() - ending.size() + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != ending[i]) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& stat_survey_extensions() {
  static const std::vector<std::string> EXTENSIONS = {".sav", ".zsav", ".por", ".dta", ".sas7bdat", ".xpt"};
  return EXTENSIONS;
}

std::string only_survey_file() {
  std::string found;
  std::error_code error;
  // A folder that cannot be opened sets `error` instead of throwing and yields no entries, so the
  // result is empty.
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    bool survey = has_ending(name, ".csv");
    for (const std::string& extension : stat_survey_extensions()) survey = survey || has_ending(name, extension);
    // Only names with a survey ending are tested as regular files, so a folder named like a survey
    // is skipped.
    if (!survey || !entry.is_regular_file(error)) continue;
    // A second match ends the search with an empty name, the same result as finding none.
    if (!found.empty()) return {};
    found = name;
  }
  return found;
}

CsvHeader read_survey_header(const std::string& path) {
  if (!is_stat_survey_file(path)) return read_csv_header(path);
  // With cells off, only the variable definitions are read, which is all the header needs.
  return header_of(read_stat_survey(path, StatReadChoice{.cells = false, .variables = {}}));
}

CsvHeader read_survey(const std::string& path, const std::function<void(const CsvHeader&)>& on_header,
                      const std::function<void(const CsvRow&)>& on_row, CellBlanks blanks,
                      const std::vector<int>& needed) {
  if (!is_stat_survey_file(path)) return read_csv(path, on_header, on_row, blanks);
  StatReadChoice choice;
  // Turns `needed` into a bool mask by variable index. For example, {2, 0} gives {true, false,
  // true}; negative indices are ignored.
  for (const int column : needed) {
    if (column < 0) continue;
    if (static_cast<std::size_t>(column) >= choice.variables.size()) choice.variables.resize(static_cast<std::size_t>(column) + 1);
    choice.variables[static_cast<std::size_t>(column)] = true;
  }
  // A reading that needs no column at all still counts the rows: it keeps the first.
  if (!needed.empty() && choice.variables.empty()) choice.variables = {true};
  const StatSurvey survey = read_stat_survey(path, choice);
  const CsvHeader header = header_of(survey);
  on_header(header);
  std::vector<std::size_t> kept;
  for (std::size_t v = 0; v < survey.variables.size(); ++v) {
    // An empty mask keeps every variable, and an index beyond the mask's end is not kept.
    if (choice.variables.empty() || (v < choice.variables.size() && choice.variables[v])) kept.push_back(v);
  }
  // One slot per variable, so positions match the header; slots that are not kept stay empty in
  // every row.
  std::vector<std::string> cells(survey.variables.size());
  for (std::size_t r = 0; r < survey.row_count; ++r) {
    for (const std::size_t v : kept) cells[v] = stat_cell_text(survey.format, survey.variables[v], survey.cell(r, v));
    // The same vector is reused for each row, with only the kept cells overwritten. The line
    // number is the case number r + 1.
    on_row(CsvRow{cells, static_cast<long>(r) + 1});
  }
  return header;
}

std::string row_place(const CsvHeader& header, long line) {
  // header_of gives every variable a detail, so an empty details list means a CSV header and
  // "line"; anything else gives "row".
  return (header.details.empty() ? "line " : "row ") + std::to_string(line);
}

}  // namespace korvan
