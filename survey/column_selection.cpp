/*
 * Turns the items a user types into 0-based column indexes of a survey export's header names. Each
 * item is tried as an exact header name, then as a 1-based position, and select_columns also tries
 * it as a range split at a hyphen. Each fault is thrown as a PrepError with a message for the
 * user. An item that could mean two columns or two ranges is refused.
 */
#include "survey/column_selection.h"

#include <algorithm>
#include <optional>

#include "survey/message_text.h"
#include "survey/prep_error.h"

namespace korvan {

namespace {

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string column_text(const std::vector<std::string>& names, int column) {
  return "column " + std::to_string(column + 1) + " (" + in_quotes(names[static_cast<std::size_t>(column)]) + ")";
}

// A name that heads several columns names none of them.
std::optional<int> column_by_name(const std::vector<std::string>& names, const std::string& item) {
  std::optional<int> found;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != item) continue;
    if (found) {
      // Throws at the second match and names both columns: two columns headed "q1" at positions 2
      // and 5 give "column 2 and column 5".
      throw PrepError("The name " + in_quotes(item) + " heads column " + std::to_string(*found + 1) + " and column " +
                      std::to_string(i + 1) + "; name the column by its position.");
    }
    found = static_cast<int>(i);
  }
  return found;
}

std::optional<int> column_by_position(const std::vector<std::string>& names, const std::string& item) {
  if (!all_digits(item)) return std::nullopt;
  // Ten or more digits could overflow stoi's int, so such an item names no position.
  if (item.size() > 9) return std::nullopt;
  const int position = std::stoi(item);
  if (position < 1 || position > static_cast<int>(names.size())) return std::nullopt;
  return position - 1;
}

std::optional<int> column_named(const std::vector<std::string>& names, const std::string& item) {
  // A name wins over a position: a column headed "3" is found by that name even when it is not the
  // third column.
  if (const auto by_name = column_by_name(names, item)) return by_name;
  return column_by_position(names, item);
}

// The first and last column of a range; both ends must name a column, at exactly one hyphen.
std::optional<std::pair<int, int>> range_ends(const std::vector<std::string>& names, const std::string& item) {
  std::optional<std::pair<int, int>> found;
  // The search starts at index 1, so a leading hyphen stays part of the first end, and a hyphen at
  // the very end is never split. Each hyphen is tried in turn: with columns "a", "b-c", "a-b" and
  // "c", the item "a-b-c" splits two ways and is refused.
  for (std::size_t hyphen = item.find('-', 1); hyphen != std::string::npos && hyphen + 1 < item.size();
       hyphen = item.find('-', hyphen + 1)) {
    const auto first = column_named(names, item.substr(0, hyphen));
    const auto last = column_named(names, item.substr(hyphen + 1));
    // A split where either side names no column is skipped.
    if (!first || !last) continue;
    if (found) throw PrepError("The range " + in_quotes(item) + " can be read in more than one way; use positions.");
    found = std::make_pair(*first, *last);
  }
  return found;
}

std::string no_column_message(const std::vector<std::string>& names, const std::string& item) {
  // An all-digit item is reported as a position past the end, anything else as an unknown name.
  if (all_digits(item)) {
    return "There is no column " + item + ": the file has " + count_of(static_cast<long>(names.size()), "column") + ".";
  }
  return "No column is named " + in_quotes(item) + ".";
}

}  // namespace

int find_column(const std::vector<std::string>& names, const std::string& item) {
  if (const auto column = column_named(names, item)) return *column;
  throw PrepError(no_column_message(names, item));
}

std::vector<int> select_columns(const std::vector<std::string>& names, const std::vector<std::string>& items,
                                int respondent_column, int most) {
  std::vector<int> columns;
  // chosen marks each column added so far, so repeats are caught across items and inside ranges:
  // "q1" then "q1-q3" fails on q1.
  std::vector<bool> chosen(names.size(), false);
  const auto add = [&](int column) {
    if (column == respondent_column) {
      throw PrepError("The respondent numbers, " + column_text(names, column) + ", cannot be a clustering variable.");
    }
    if (chosen[static_cast<std::size_t>(column)]) {
      throw PrepError(column_text(names, column) + " is chosen twice as a clustering variable.");
    }
    chosen[static_cast<std::size_t>(column)] = true;
    columns.push_back(column);
  };
  for (const std::string& item : items) {
    // A whole item that names a column is taken before any range split, so a header "q1-q3" is
    // that one column.
    if (const auto column = column_named(names, item)) {
      add(*column);
    } else if (const auto ends = range_ends(names, item)) {
      // A backward range is refused, not reversed.
      if (ends->first > ends->second) {
        throw PrepError("The range " + in_quotes(item) + " runs backwards: it starts at column " +
                        std::to_string(ends->first + 1) + " and ends at column " + std::to_string(ends->second + 1) +
                        ".");
      }
      for (int in_range = ends->first; in_range <= ends->second; ++in_range) add(in_range);
    } else {
      throw PrepError(no_column_message(names, item));
    }
  }
  // The count is checked after all items, so each column has already been checked on its own.
  if (columns.empty()) throw PrepError("No clustering variables are chosen.");
  if (static_cast<int>(columns.size()) > most) {
    throw PrepError(std::to_string(columns.size()) + " clustering variables are chosen; the engine takes at most " +
                    std::to_string(most) + ".");
  }
  return columns;
}

}  // namespace korvan
