// A survey export "survey.csv" as clusprep reads it. The CSV reader takes the bytes in memory: the
// header, then every row with a cell per name. Then the preparation, which reads the export by
// name and writes the run's data file and labels file, so that an export of two columns or more
// is written to "survey.csv" for it: the columns chosen by their header names, the respondent
// table, and the files written. A refused export leaves no file behind; an accepted one gives
// files that the engine's readers accept and that hold the table's respondents and values.
#include <bit>
#include <cmath>
#include <cstring>

#include "formats/byte_stream.h"
#include "formats/prep_record.h"
#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "formats/engine_limits.h"
#include "formats/labels_file.h"
#include "fuzz/fuzz_support.h"
#include "survey/column_selection.h"
#include "survey/csv_reader.h"
#include "prep/data_preparation.h"
#include "survey/prep_error.h"
#include "survey/column_labels.h"
#include "survey/respondent_table.h"

using namespace korvan;

namespace {

constexpr const char* SURVEY = "survey.csv";

void check_reading(const std::string& text, const CsvHeader& header) {
  long last_line = 1;
  std::size_t rows = 0;
  ByteStream in(text);
  const CsvHeader whole = read_csv(
      in, SURVEY, [&](const CsvHeader& seen) { FUZZ_CHECK(seen.names == header.names); },
      [&](const CsvRow& row) {
        FUZZ_CHECK(row.cells.size() == header.names.size());
        FUZZ_CHECK(row.line > last_line);
        last_line = row.line;
        ++rows;
      });
  FUZZ_CHECK(whole.names == header.names && whole.delimiter == header.delimiter);
}

void check_preparation(const CsvHeader& header, MissingValues missing) {
  PrepRequest request;
  request.csv_path = SURVEY;
  request.run_number = 1;
  request.respondent_column = "1";
  request.variables.assign(header.names.begin() + 1, header.names.end());
  request.missing = missing;
  request.keep_first = true;
  request.replace = true;
  // What the folder holds before: the survey, and after a preparation that wrote files under the
  // way of treating missing values tried before this one, the folder lock's file, which stays.
  const std::vector<std::string> before = fuzz::folder_names();
  PrepSummary summary;
  try {
    summary = prepare_data(request);
  } catch (const PrepError&) {
    FUZZ_CHECK(fuzz::folder_names() == before);
    return;
  }
  // The table the preparation worked from.
  const std::vector<int> columns = select_columns(header.names, request.variables, 0, MAX_VARIABLES);
  RespondentTable table = read_respondents({SURVEY, 0, columns, missing, MAX_RESPONDENTS, true});
  std::vector<std::string> titles;
  for (int column : columns) titles.push_back(column_title(table.header, column));
  if (missing == MissingValues::FILL_WITH_MEAN) fill_with_means(table.values, titles);
  const int variables = static_cast<int>(columns.size());
  const int count = static_cast<int>(table.respondent_numbers.size());
  FUZZ_CHECK(summary.variables == variables && summary.respondents == count);

  fuzz::fresh_console();
  DataFileHeader data_header;
  std::int16_t present = 0;
  FUZZ_CHECK(!fuzz::refused_on_error_screen([&] { present = check_data_file(1, variables, MAX_RESPONDENTS, 1, data_header); }));
  FUZZ_CHECK(present == count);
  DataFile data;
  FUZZ_CHECK(data.open(1) && data.read_data_header(data_header));
  float values[MAX_VARIABLES];
  for (int r = 0; r < count; ++r) {
    std::int32_t respondent = 0;
    FUZZ_CHECK(data.read_respondent(variables, values, respondent) == 1);
    FUZZ_CHECK(respondent == table.respondent_numbers[static_cast<std::size_t>(r)]);
    for (int v = 0; v < variables; ++v) {
      const auto expected = static_cast<float>(table.values[static_cast<std::size_t>(v)][static_cast<std::size_t>(r)]);
      FUZZ_CHECK(std::bit_cast<std::uint32_t>(values[v]) == std::bit_cast<std::uint32_t>(expected));
    }
  }
  FUZZ_CHECK(data.read_respondent(variables, values, *std::make_unique<std::int32_t>()) == -1);

  fuzz::fresh_console();
  FUZZ_CHECK(!fuzz::refused_on_error_screen([&] { check_labels_file(1, variables); }));
  LabelTable labels;
  FUZZ_CHECK(read_labels(1, labels) == variables);
  for (int v = 0; v < variables; ++v) {
    const std::string name = header.names[static_cast<std::size_t>(columns[static_cast<std::size_t>(v)])];
    FUZZ_CHECK(labels[static_cast<std::size_t>(v)] == label_from_name(name, v + 1, LABEL_WIDTH));
  }
  // The record names the survey read.
  const std::optional<PrepRecord> record = read_prep_record(1);
  FUZZ_CHECK(record && record->survey.path.ends_with("/" + std::string(SURVEY)));
  std::remove("clusdat.01");
  std::remove("labels.01");
  std::remove("prep.01.json");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::as_string(data, size);
  CsvHeader header;
  try {
    ByteStream in(text);
    header = read_csv_header(in, SURVEY);
  } catch (const PrepError&) {
    return 0;
  }
  try {
    check_reading(text, header);
  } catch (const PrepError&) {
  }
  if (header.names.size() < 2) return 0;

  fuzz::clear_folder();
  fuzz::write_bytes(SURVEY, text);
  // Opened by name, the file reads as its bytes did.
  const CsvHeader from_file = read_csv_header(SURVEY);
  FUZZ_CHECK(from_file.names == header.names && from_file.delimiter == header.delimiter);
  for (MissingValues missing : {MissingValues::REFUSE, MissingValues::DROP_RESPONDENT, MissingValues::FILL_WITH_MEAN}) {
    check_preparation(header, missing);
  }
  FUZZ_CHECK(fuzz::read_bytes(SURVEY) == text);
  return 0;
}
