// The respondents of a survey export as the clustering needs them: each one's respondent number
// and the values of the chosen columns, a missing value standing as NaN until it is dealt with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "statistics/survey_weights.h"
#include "survey/csv_reader.h"

namespace korvan {

// What becomes of a missing value: refused, its respondent dropped, filled with the variable's
// mean (by the preparation, after reading), or kept as NaN for a caller that counts the gaps.
enum class MissingValues { REFUSE, DROP_RESPONDENT, FILL_WITH_MEAN, KEEP_AS_MISSING };

struct TableRequest {
  std::string path;
  int respondent_column = 0;       // 0-based
  std::vector<int> columns;        // 0-based, in variable order
  MissingValues missing = MissingValues::REFUSE;
  int most_respondents = 0;
  bool keep_first = false;         // more respondents than the most: keep the first ones
  // Where given: only the respondents at these positions among those read (ascending, counted
  // from 0 after any dropped) are kept, the others only counted; so that a sample of a large
  // file needs the memory of the sample alone.
  const std::vector<std::size_t>* only_positions = nullptr;
  // Where given: sees the row of each respondent kept, right after it is kept, for a caller
  // that takes more of the row than its numbers.
  std::function<void(const CsvRow&)> on_kept_row = nullptr;
  // Where 0 or more: the respondent weight column (0-based). A respondent whose weight is missing,
  // not a number, 0 or negative is left out before anything else of its row is looked at, and
  // counted by why.
  int weight_column = -1;
};

struct RespondentTable {
  CsvHeader header;
  std::vector<std::int32_t> respondent_numbers;
  std::vector<long> lines;                  // the line of each respondent's row
  std::vector<std::vector<double>> values;  // [variable][respondent]
  int dropped = 0;                          // respondents with a missing value, left out
  long left_out = 0;                        // rows after the first most_respondents
  long respondents_read = 0;                // kept or not (only_positions), not dropped
  // With a weight column: each kept respondent's weight, and the weights of all rows read (up to
  // the most respondents) summed and counted.
  std::vector<double> weights;
  WeightAccount weight_account;
};

// Reads the export. A row after the first `most_respondents` kept ones is only counted. Throws
// PrepError when the file cannot be read as CSV, a respondent number is missing, not whole, out
// of range or repeated, a value is missing while they are refused, no respondent is left, or more
// than the most are there without `keep_first`; with a weight column, when no respondent has a
// usable weight.
RespondentTable read_respondents(const TableRequest& request);

// The display of a column in messages: its header name, or its position when it has none.
std::string column_title(const CsvHeader& header, int column);

}  // namespace korvan
