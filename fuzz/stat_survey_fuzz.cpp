// A survey file of SPSS, Stata or SAS as clusprep reads it: the first byte of the input picks the
// file's extension, the rest are its bytes. They are parsed in memory (read or refused with a
// PrepError, nothing worse), and an accepted survey is whole: every row has a cell per variable,
// a string variable's cells are strings, every label set referred to is there, and a missing cell
// reads as an empty one. Then a survey of two variables or more is written to a file, as
// prepare_data reads it by name, and goes through the column model and prepare_data, which either
// refuses it leaving no file behind or writes the run's two files.
#include <cmath>

#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "formats/engine_limits.h"
#include "formats/labels_file.h"
#include "fuzz/fuzz_support.h"
#include "prep/data_preparation.h"
#include "survey/prep_error.h"
#include "survey/stat_survey.h"
#include "survey/survey_file.h"

using namespace korvan;

namespace {

void check_survey(const StatSurvey& survey) {
  for (const StatVariable& variable : survey.variables) {
    FUZZ_CHECK(variable.label_set < static_cast<int>(survey.label_sets.size()));
  }
  FUZZ_CHECK(survey.columns.size() == survey.variables.size());
  for (std::size_t v = 0; v < survey.columns.size(); ++v) {
    const StatColumn& column = survey.columns[v];
    const bool text = survey.variables[v].kind == StatKind::TEXT;
    FUZZ_CHECK((text ? column.text_ends.size() : column.numbers.size()) == survey.row_count);
    FUZZ_CHECK(column.marks.empty() || column.marks.size() == survey.row_count);
  }
  for (std::size_t r = 0; r < survey.row_count; ++r) {
    for (std::size_t v = 0; v < survey.variables.size(); ++v) {
      const StatVariable& variable = survey.variables[v];
      const StatValue cell = survey.cell(r, v);
      if (variable.kind == StatKind::TEXT) FUZZ_CHECK(cell.is_text);
      if (!cell.is_text && cell.has_value()) FUZZ_CHECK(!std::isnan(cell.number));
      const std::string text = stat_cell_text(survey.format, variable, cell);
      if (!cell.has_value()) FUZZ_CHECK(text.empty());
      survey.value_label(variable, cell);
    }
  }
}

void check_preparation(const std::string& name) {
  CsvHeader header;
  try {
    header = read_survey_header(name);
  } catch (const PrepError&) {
    return;
  }
  FUZZ_CHECK(header.details.size() == header.names.size());
  if (header.names.size() < 2) return;
  PrepRequest request;
  request.csv_path = name;
  request.run_number = 1;
  request.respondent_column = "1";
  request.variables = {"2-" + std::to_string(std::min<std::size_t>(header.names.size(), 11))};
  request.missing = MissingValues::DROP_RESPONDENT;
  request.keep_first = true;
  request.replace = true;
  try {
    const PrepSummary summary = prepare_data(request);
    FUZZ_CHECK(summary.respondents > 0);
    LabelTable labels;
    FUZZ_CHECK(read_labels(1, labels) == summary.variables);
    fuzz::fresh_console();
    DataFileHeader data_header;
    std::int16_t present = 0;
    FUZZ_CHECK(!fuzz::refused_on_error_screen(
        [&] { present = check_data_file(1, summary.variables, MAX_RESPONDENTS, 1, data_header); }));
    FUZZ_CHECK(present == summary.respondents);
  } catch (const PrepError&) {
    FUZZ_CHECK(fuzz::folder_names() == std::vector<std::string>{name});
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::string>& extensions = stat_survey_extensions();
  const std::string name = "survey" + extensions[data[0] % extensions.size()];
  const std::string bytes = fuzz::as_string(data + 1, size - 1);
  const auto format = stat_format_of(name, bytes);
  FUZZ_CHECK(format.has_value());
  try {
    const StatSurvey survey = parse_stat_survey(bytes, *format, name);
    check_survey(survey);
    // The preparation refuses a survey without a variable beside the respondent's.
    if (survey.variables.size() < 2) return 0;
  } catch (const PrepError&) {
    return 0;
  }
  fuzz::clear_folder();
  fuzz::write_bytes(name, bytes);
  check_preparation(name);
  FUZZ_CHECK(fuzz::read_bytes(name) == bytes);
  return 0;
}
