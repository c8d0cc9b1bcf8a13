/*
 * Turns a survey export into a column-major table of respondents by reading it through
 * read_survey, limited to the needed columns. For each row the callback checks the row cap, then
 * parses the respondent number and rejects repeats, screens the weight, parses each chosen column
 * into a double or NaN, and applies the missing-value policy. Only then is the row counted and, if
 * it passes the sample filter, appended. After the read, an empty result or rows beyond the cap
 * without keep_first raise PrepError.
 */
#include "survey/respondent_table.h"

#include <cmath>
#include <limits>
#include <optional>

#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "survey/survey_file.h"
#include "survey/survey_values.h"

namespace korvan {

namespace {

constexpr double MISSING = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t QUOTED_TEXT_LENGTH = 40;

// Cell text in a message: cut, so that a stray paragraph does not flood the screen.
std::string quoted_cell(const std::string& text) {
  // The cut counts bytes of the raw text before escaping: a 50-byte cell shows its first 40 bytes
  // followed by "...".
  if (text.size() <= QUOTED_TEXT_LENGTH) return in_quotes(text);
  return in_quotes(text.substr(0, QUOTED_TEXT_LENGTH) + "...");
}

std::string place(const std::string& path, long line, const CsvHeader& header, int column) {
  return in_quotes(path) + ", " + row_place(header, line) + ", " + column_title(header, column);
}

// The respondent numbers seen so far, open-addressed in 64-bit slots (a number, or EMPTY): about
// a tenth of the memory of a node-based map over a million respondents.
class NumberSet {
 public:
  // False when the number is there already.
  bool insert(std::int32_t number) {
    // Keeps the table at most half full: with 1024 slots the 512th insert fits (2 * 512 is not
    // above 1024), and the 513th first doubles the table to 2048.
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::size_t at = place(number);
    if (slots_[at] != EMPTY) return false;
    slots_[at] = number;
    ++count_;
    return true;
  }

 private:
  // The int64 minimum lies outside the int32 range, so every respondent number, -2147483648
  // included, can be stored without colliding with EMPTY.
  static constexpr std::int64_t EMPTY = std::numeric_limits<std::int64_t>::min();

  std::size_t place(std::int32_t number) const {
    // The mask depends on the slot count being a power of two, which grow keeps by starting at
    // 1024 and doubling. Linear probing stops at the first slot holding EMPTY or this number.
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(number)) *
                                               0x9e3779b97f4a7c15ULL) >> 32) & mask;
    while (slots_[at] != EMPTY && slots_[at] != number) at = (at + 1) & mask;
    return at;
  }

  void grow() {
    // The new empty table is swapped in and the old slots are reinserted; count_ stays the same
    // because no number is added or lost.
    std::vector<std::int64_t> old(slots_.empty() ? 1024 : 2 * slots_.size(), EMPTY);
    old.swap(slots_);
    for (const std::int64_t number : old) {
      if (number != EMPTY) slots_[place(static_cast<std::int32_t>(number))] = number;
    }
  }

  std::vector<std::int64_t> slots_;
  std::size_t count_ = 0;
};

// The line of the first row of a respondent number, read again for the message of a repeat.
long first_line_of(const TableRequest& request, std::int32_t number) {
  // This rereads the file from its start and runs only when a repeat is reported. A local Found
  // exception stops read_survey at the first match; 0 is returned if no row matches.
  long first = 0;
  struct Found {};
  try {
    read_survey(
        request.path, [](const CsvHeader&) {},
        [&](const CsvRow& row) {
          if (parse_respondent_number(row.cells[static_cast<std::size_t>(request.respondent_column)]) == number) {
            first = row.line;
            throw Found{};
          }
        },
        CellBlanks::TRIM, {request.respondent_column});
  } catch (const Found&) {
  }
  return first;
}

std::string with_thousands(long number) {
  std::string digits = std::to_string(number);
  // Commas go in from the right: "1000000" becomes "1000,000" at position 4, then "1,000,000" at
  // position 1.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

std::string column_title(const CsvHeader& header, int column) {
  const std::string& name = header.names[static_cast<std::size_t>(column)];
  // A column without a name is shown by its 1-based position.
  if (name.empty()) return "column " + std::to_string(column + 1);
  return "column " + in_quotes(name);
}

RespondentTable read_respondents(const TableRequest& request) {
  RespondentTable table;
  table.values.resize(request.columns.size());
  NumberSet numbers_seen;
  std::size_t next_position = 0;  // of only_positions
  std::vector<double> row_values(request.columns.size());
  const auto on_row = [&](const CsvRow& row) {
    // The cap counts respondents kept, so once it is reached every later row is only counted in
    // left_out, without any checks.
    if (static_cast<long>(table.respondent_numbers.size()) >= request.most_respondents) {
      ++table.left_out;
      return;
    }
    const std::string& id_text = row.cells[static_cast<std::size_t>(request.respondent_column)];
    const auto number = parse_respondent_number(id_text);
    if (!number) {
      const std::string where = place(request.path, row.line, table.header, request.respondent_column);
      // A cell that is empty or holds only blanks gets the "missing" message; any other text gets
      // the "not a number" message.
      if (id_text.find_first_not_of(" \t") == std::string::npos) throw PrepError(where + ": the respondent number is missing.");
      throw PrepError(where + ": " + quoted_cell(id_text) +
                      " is not a respondent number (a whole number from -2147483648 to 2147483647).");
    }
    if (!numbers_seen.insert(*number)) {
      throw PrepError(in_quotes(request.path) + ": respondent number " + std::to_string(*number) + " is on " +
                      row_place(table.header, first_line_of(request, *number)) + " and again on " +
                      row_place(table.header, row.line) + ".");
    }
    double weight = 1.0;
    if (request.weight_column >= 0) {
      const std::string& cell = row.cells[static_cast<std::size_t>(request.weight_column)];
      const std::optional<double> read_weight = parse_survey_value(cell, table.header.delimiter);
      const WeightRefusal refusal = weight_refusal(cell, read_weight);
      // An unreadable weight counts as 0 in the account, so refused rows add nothing to the sum.
      weight = read_weight.value_or(0.0);
      if (refusal != WeightRefusal::NONE) {
        table.weight_account.add(refusal, weight);
        // A row with a refused weight ends here: its values are not parsed, and it is not counted
        // in respondents_read.
        return;
      }
    }
    bool complete = true;
    for (std::size_t v = 0; v < request.columns.size(); ++v) {
      const std::string& text = row.cells[static_cast<std::size_t>(request.columns[v])];
      const auto value = parse_survey_value(text, table.header.delimiter);
      row_values[v] = value ? *value : MISSING;
      if (value) continue;
      complete = false;
      // Only REFUSE throws. FILL_WITH_MEAN and KEEP_AS_MISSING leave the NaN in place for later
      // steps.
      if (request.missing == MissingValues::REFUSE) {
        const std::string where = place(request.path, row.line, table.header, request.columns[v]);
        if (text.find_first_not_of(" \t") == std::string::npos) throw PrepError(where + ": the value is missing.");
        throw PrepError(where + ": " + quoted_cell(text) + " is not a number.");
      }
    }
    if (!complete && request.missing == MissingValues::DROP_RESPONDENT) {
      ++table.dropped;
      return;
    }
    // An accepted weight is recorded only after the drop check, so dropped respondents are not
    // counted as accepted weights.
    if (request.weight_column >= 0) table.weight_account.add(WeightRefusal::NONE, weight);
    const auto position = static_cast<std::size_t>(table.respondents_read++);
    if (request.only_positions != nullptr) {
      const std::vector<std::size_t>& kept = *request.only_positions;
      // Positions are counted after drops and before this filter, and next_position only moves
      // forward, so only_positions must be ascending. With {0, 2}, positions 0 and 2 are kept and
      // 1 is skipped.
      if (next_position >= kept.size() || kept[next_position] != position) return;
      ++next_position;
    }
    table.respondent_numbers.push_back(*number);
    table.lines.push_back(row.line);
    if (request.weight_column >= 0) table.weights.push_back(weight);
    for (std::size_t v = 0; v < row_values.size(); ++v) table.values[v].push_back(row_values[v]);
    if (request.on_kept_row) request.on_kept_row(row);
  };
  std::vector<int> needed = request.columns;
  needed.push_back(request.respondent_column);
  if (request.weight_column >= 0) needed.push_back(request.weight_column);
  // The header is stored from the callback so that messages raised while rows are read can already
  // use its names.
  table.header = read_survey(request.path, [&](const CsvHeader& header) { table.header = header; }, on_row,
                             CellBlanks::TRIM, needed);

  if (table.respondents_read == 0) {
    // The checks run in order: all weights refused with nothing dropped, then anything dropped,
    // then a file with no rows at all.
    if (table.weight_account.refused() > 0 && table.dropped == 0) {
      throw PrepError("No respondent of " + in_quotes(request.path) + " has a usable weight in " +
                      column_title(table.header, request.weight_column) + " (a number above 0); none is left.");
    }
    if (table.dropped > 0) {
      throw PrepError("Every respondent of " + in_quotes(request.path) + " has a missing value; none is left.");
    }
    throw PrepError(in_quotes(request.path) + " holds no respondents, only a header row.");
  }
  // With keep_first, the table keeps the first most_respondents rows, and left_out records how
  // many were passed over.
  if (table.left_out > 0 && !request.keep_first) {
    const std::string most = with_thousands(request.most_respondents);
    throw PrepError(in_quotes(request.path) + " holds more than " + most + " respondents, more than the engine takes; ask to keep the first " + most + ".");
  }
  return table;
}

}  // namespace korvan
