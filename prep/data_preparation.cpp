/*
 * Turns a PrepRequest into a run's data and labels files, plus a weights file when a weight column
 * is named, and puts the outcome into words. prepare_data checks the request and the survey's
 * header before reading any respondents, reads them (twice when a sample is drawn), builds the
 * labels, fills and preprocesses the values, and converts them to the engine's floats with range
 * checks. It writes every file in one call at its end, so each refusal it raises itself comes
 * before anything is written. record_run_in_control and summary_lines then work from the
 * PrepSummary it returns.
 */
#include "prep/data_preparation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "formats/control_file.h"
#include "formats/run_control.h"
#include "formats/data_file.h"
#include "formats/engine_limits.h"
#include "formats/file_names.h"
#include "formats/labels_file.h"
#include "formats/weights_file.h"
#include "output/text_format.h"
#include "survey/column_selection.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "prep/prepared_files.h"
#include "survey/column_labels.h"
#include "prep/respondent_sample.h"
#include "survey/survey_file.h"

namespace korvan {

namespace {

// A number as briefly as it can be written and read back the same.
template <typename Number>
std::string shortest(Number value) {
  // to_chars with no format writes the shortest text that reads back as the same value; 32
  // characters hold the longest such double.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The records as the engine reads them. A value is refused when the engine's sums could not
// hold it (beyond DATA_VALUE_LIMIT either way), and when it is not 0 but too close to 0 for a
// 32-bit float, which would keep it as 0 or with digits lost.
std::vector<RespondentRecord> records_of(const RespondentTable& table, const std::vector<std::string>& titles,
                                         const std::string& path, bool preprocessed) {
  // table.values holds one vector per variable (values[v][r]); the records turn it into one row
  // per respondent.
  std::vector<RespondentRecord> records(table.respondent_numbers.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    records[r].respondent_number = table.respondent_numbers[r];
    records[r].values.reserve(table.values.size());
    for (std::size_t v = 0; v < table.values.size(); ++v) {
      const double exact = table.values[v][r];
      // The checks below test the float the engine will hold, not the double that was read.
      const auto value = static_cast<float>(exact);
      // The place is put into words only for a value that is refused.
      const auto where = [&] {
        return in_quotes(path) + ", " + row_place(table.header, table.lines[r]) + ", " + titles[v] + ": the value " +
               shortest(exact) + (preprocessed ? " after preprocessing" : "");
      };
      // Written as a negated <= so that NaN, for which every comparison is false, is refused too,
      // as is an infinity from a double beyond the float range.
      if (!(std::fabs(value) <= DATA_VALUE_LIMIT)) {
        throw PrepError(where() + " is too large for the engine's sums (at most " + shortest(DATA_VALUE_LIMIT) +
                        " either way).");
      }
      // float's min() is the smallest normal float, about 1.18e-38: an exact 1e-40 would be kept
      // as a subnormal with digits lost and is refused, while an exact 0 passes.
      if (exact != 0.0 && std::fabs(value) < std::numeric_limits<float>::min()) {
        throw PrepError(where() + " is too close to 0 for a 32-bit float (0, or at least " +
                        shortest(std::numeric_limits<float>::min()) + " either way).");
      }
      records[r].values.push_back(value);
    }
  }
  return records;
}

// A date or time is no quantity to cluster on.
void refuse_dates(const CsvHeader& header, const std::vector<int>& columns) {
  for (const int column : columns) {
    const auto at = static_cast<std::size_t>(column);
    // details may hold fewer entries than the header has columns; a column beyond them counts as
    // no date.
    if (at < header.details.size() && header.details[at].date) {
      throw PrepError(column_title(header, column) + " holds dates or times, which cannot be a clustering variable.");
    }
  }
}

}  // namespace

PrepSummary prepare_data(const PrepRequest& request) {
  if (request.run_number < 1 || request.run_number > MAX_RUNS) {
    throw PrepError("The run number must be from 1 to " + std::to_string(MAX_RUNS) + ".");
  }
  // Called before the survey is opened, so the run's existing files are dealt with first.
  check_files_free(request.run_number, request.replace);
  const CsvHeader header = read_survey_header(request.csv_path);
  const int respondent_column = find_column(header.names, request.respondent_column);
  const std::vector<int> columns = select_columns(header.names, request.variables, respondent_column, MAX_VARIABLES);
  refuse_dates(header, columns);
  int weight_column = -1;
  if (!request.weight_column.empty()) {
    weight_column = find_column(header.names, request.weight_column);
    if (weight_column == respondent_column) {
      throw PrepError(column_title(header, weight_column) + " holds the respondent numbers; it cannot be the weights.");
    }
    if (std::find(columns.begin(), columns.end(), weight_column) != columns.end()) {
      throw PrepError(column_title(header, weight_column) +
                      " is the respondent weight column; it cannot be a clustering variable too.");
    }
  }
  // Checked against the number of chosen columns, which is known only now.
  check_weights(request.preprocessing.weights, static_cast<int>(columns.size()));

  // Zero stands for no sample, as the tests below show; negative or too large sizes are refused
  // here whatever built the request.
  if (request.sample < 0 || request.sample > MAX_RESPONDENTS) {
    throw PrepError("The sample must be from 1 to " + std::to_string(MAX_RESPONDENTS) + " respondents.");
  }
  // A sample is drawn from every respondent of the file, however many: only the sample must fit.
  const int most = request.sample > 0 ? std::numeric_limits<int>::max() : MAX_RESPONDENTS;
  TableRequest table_request{request.csv_path, respondent_column, columns, request.missing, most, request.keep_first};
  table_request.weight_column = weight_column;
  PrepSummary summary;
  std::vector<std::size_t> sampled;
  if (request.sample > 0) {
    // Counted first, then read again keeping only the sample: memory for the sample alone.
    const std::vector<std::size_t> none;
    table_request.only_positions = &none;
    const RespondentTable counted = read_respondents(table_request);
    const auto population = static_cast<std::size_t>(counted.respondents_read);
    sampled = sample_positions(population, static_cast<std::size_t>(request.sample), request.seed);
    table_request.only_positions = &sampled;
    // When the file has no more respondents than the sample, sampled_from stays 0 and the summary
    // mentions no sample.
    if (population > static_cast<std::size_t>(request.sample)) {
      summary.sampled_from = static_cast<long>(population);
      summary.seed = request.seed;
    }
  }
  RespondentTable table = read_respondents(table_request);
  std::vector<std::string> titles;
  std::vector<std::string> labels;
  for (std::size_t v = 0; v < columns.size(); ++v) {
    titles.push_back(column_title(table.header, columns[v]));
    bool from_label = false;
    labels.push_back(column_label(table.header, columns[v], static_cast<int>(v) + 1, LABEL_WIDTH,
                                  request.labels_from_names, &from_label));
    const std::string& name = table.header.names[static_cast<std::size_t>(columns[v])];
    summary.variable_labels += from_label ? 1 : 0;
    // A label counts as numbered when it came from no variable label and the name gives none
    // either; summary_lines reports these as "Variable n".
    summary.numbered_labels += from_label || label_of_name(name, LABEL_WIDTH) ? 0 : 1;
  }

  // Missing values are filled before preprocessing, so centering and standardizing work on
  // complete columns.
  if (request.missing == MissingValues::FILL_WITH_MEAN) summary.filled = fill_with_means(table.values, titles);
  preprocess(table.values, request.preprocessing, titles);

  summary.standardized = request.preprocessing.standardize;
  // Standardizing centres the values too; the file and the reports name only the step taken.
  summary.centered = request.preprocessing.center && !request.preprocessing.standardize;
  summary.weighted = !request.preprocessing.weights.empty();
  // The header's three flags are 0 or 1, taken from the steps as the summary names them, followed
  // by the number of variables.
  const DataFileHeader data_header{static_cast<std::int16_t>(summary.standardized),
                                   static_cast<std::int16_t>(summary.centered),
                                   static_cast<std::int16_t>(summary.weighted),
                                   static_cast<std::int16_t>(columns.size())};
  // preprocessed changes only the wording of a refusal from records_of.
  const bool preprocessed = summary.standardized || summary.centered || summary.weighted;
  const std::string data_bytes = data_file_bytes(data_header, records_of(table, titles, request.csv_path, preprocessed));
  // The survey as it was read, so that no output of a companion replaces it later.
  const std::optional<FileIdentity> survey = file_identity_of(request.csv_path);
  if (!survey) throw PrepError("\"" + request.csv_path + "\" cannot be found any more; nothing is written.");
  std::optional<PreparedWeights> weights;
  if (weight_column >= 0) {
    // The refusals as counted over the whole file; the sums of the respondents written alone.
    summary.weight_column = table.header.names[static_cast<std::size_t>(weight_column)];
    // A column without a header name is shown by its 1-based position, "7" for the seventh.
    if (summary.weight_column.empty()) summary.weight_column = std::to_string(weight_column + 1);
    summary.weights = table.weight_account;
    // A sample of 500 from 2,000 respondents keeps the refusals as counted over all 2,000, while
    // used and the sums are rebuilt from the 500 weights written.
    summary.weights.used = 0;
    summary.weights.sum_of_weights = summary.weights.sum_of_squared_weights = 0.0;
    for (const double weight : table.weights) summary.weights.add(WeightRefusal::NONE, weight);
    // data_file_tie is computed from the data file's bytes and passed into the weights file, tying
    // the two files together.
    weights = PreparedWeights{weights_file_bytes({data_file_tie(data_bytes), table.weights}),
                              {summary.weight_column, weights_file_name(request.run_number), summary.weights.used,
                               summary.weights.sum_of_weights, summary.weights.effective_sample_size()}};
  }
  // Every file goes out in this one call, after all of prepare_data's own checks.
  write_prepared_files(request.run_number, data_bytes, labels_file_text(labels), survey, weights);

  summary.data_file = data_file_name(request.run_number);
  summary.labels_file = labels_file_name(request.run_number);
  summary.respondents = static_cast<int>(table.respondent_numbers.size());
  summary.variables = static_cast<int>(columns.size());
  summary.dropped = table.dropped;
  summary.left_out = table.left_out;
  return summary;
}

std::string record_run_in_control(const PrepRequest& request, const PrepSummary& summary) {
  // The control file gets the survey's name without its folder: "exports/wave2.csv" becomes
  // "wave2.csv".
  const std::size_t slash = request.csv_path.rfind('/');
  const std::string export_name = slash == std::string::npos ? request.csv_path : request.csv_path.substr(slash + 1);
  const SaveOutcome saved = set_run_counts(request.run_number, static_cast<std::int16_t>(summary.respondents),
                                           static_cast<std::int16_t>(summary.variables), export_name);
  // The data and labels files are already written when this fails; the message says so rather than
  // suggesting that nothing changed.
  if (!saved.saved) {
    throw PrepError(summary.data_file + " and " + summary.labels_file + " are written, but " + CONTROL_FILE_NAME +
                    " is not changed: " + saved.reason + ".");
  }
  return std::string(CONTROL_FILE_NAME) + ": run " + std::to_string(request.run_number) + " now has " +
         count_of(summary.respondents, "respondent") + " and " + count_of(summary.variables, "variable");
}

std::vector<std::string> summary_lines(const PrepSummary& summary) {
  std::vector<std::string> lines;
  lines.push_back("Wrote " + summary.data_file + ": " + count_of(summary.respondents, "respondent") + ", " +
                  count_of(summary.variables, "variable") + ".");
  std::string steps;
  if (summary.standardized) steps += ", standardized";
  if (summary.centered) steps += ", centered";
  if (summary.weighted) steps += ", weighted";
  // Each step adds a leading ", "; substr(2) drops the first one, so ", centered, weighted" reads
  // "centered, weighted".
  lines.push_back("Preprocessing: " + (steps.empty() ? std::string("none") : steps.substr(2)) + ".");
  // No labels from variable labels names the column names, all of them names the variable labels,
  // and anything between names both.
  const std::string source = summary.variable_labels == 0                ? "the column names"
                             : summary.variable_labels == summary.variables ? "the variable labels"
                                                                            : "the variable labels and names";
  lines.push_back("Wrote " + summary.labels_file + ": " + count_of(summary.variables, "label") + ", from " + source +
                  ".");
  if (summary.numbered_labels > 0) {
    lines.push_back(count_of(summary.numbered_labels, "label") + " had no letters or digits and " +
                    (summary.numbered_labels == 1 ? "is" : "are") + " named \"Variable n\".");
  }
  if (summary.dropped > 0) {
    lines.push_back("Left out " + count_of(summary.dropped, "respondent") + " with a missing value.");
  }
  if (!summary.weight_column.empty()) {
    const WeightAccount& weights = summary.weights;
    if (weights.refused() > 0) {
      std::string reasons;
      // Only non-zero reasons are listed, joined by commas: 3 missing and 2 zero give "3 missing,
      // 2 zero".
      const auto reason = [&](int count, const char* why) {
        if (count > 0) reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + why;
      };
      reason(weights.missing, "missing");
      reason(weights.zero, "zero");
      reason(weights.negative, "negative");
      reason(weights.not_a_number, "not a number");
      lines.push_back("Left out " + count_of(weights.refused(), "respondent") + " without a usable weight:");
      lines.push_back("  " + reasons + ".");
    }
    // %.40s cuts a long column name to 40 characters, and %.6g prints the sum with six significant
    // digits.
    lines.push_back(string_printf("Weighted by %.40s: sum of weights %.6g,", summary.weight_column.c_str(),
                                  weights.sum_of_weights));
    lines.push_back(string_printf("  effective sample size (Kish) %.1f.", weights.effective_sample_size()));
  }
  if (summary.filled > 0) {
    lines.push_back("Filled " + count_of(summary.filled, "missing value") +
                    " with the variable's mean.");
  }
  if (summary.sampled_from > 0) {
    lines.push_back("Drew a random sample of " + std::to_string(summary.respondents) + " of the " +
                    std::to_string(summary.sampled_from) + " respondents (seed " + std::to_string(summary.seed) + ").");
  }
  if (summary.left_out > 0) {
    lines.push_back("Kept the first " + count_of(summary.respondents, "respondent") + "; left out the " +
                    std::to_string(summary.left_out) + " after them.");
  }
  return lines;
}

}  // namespace korvan
