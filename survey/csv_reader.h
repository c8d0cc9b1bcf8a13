// Reading a survey export saved as CSV: a header row, then one row per respondent. Quoting
// follows RFC 4180; the delimiter (comma, semicolon or tab) is found from the first lines;
// UTF-8 with or without a byte-order mark; lines end with CR LF or LF.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvan {

// What a statistical package's file tells of a column beyond its name; a CSV export tells nothing.
struct ColumnDetail {
  std::string label;  // the variable's label, its question text; empty when it has none
  bool text = false;  // a string variable: categorical
  bool date = false;  // a date or time: no clustering variable
  bool nominal = false;  // measured as nominal: categorical
  // The cell text of each labelled code and its label, in code order.
  std::vector<std::pair<std::string, std::string>> value_labels;
};

struct CsvHeader {
  std::vector<std::string> names;  // one per column, in file order
  char delimiter = ',';
  std::vector<ColumnDetail> details;  // one per column for a statistical package's file; else none
};

// One data row: its cells (as many as the header has names) and the line it starts on, counted
// from 1 with the header on line 1.
struct CsvRow {
  const std::vector<std::string>& cells;
  long line;
};

// The name of the one CSV file in the current folder, which the forms offer; empty when the
// folder holds none or more than one.
std::string only_csv_file();

// Reads the header row only.
CsvHeader read_csv_header(const std::string& path);

// Blanks around an unquoted data cell: trimmed, as every reader of values wants them, or kept
// byte for byte, as a copy of the survey wants them. Names in the header are always trimmed.
enum class CellBlanks { TRIM, KEEP };

// Reads the whole file: `on_header` sees the header first (a caller picks its columns there),
// then `on_row` every data row in file order. Blank rows (no text in any cell) are skipped.
// Throws PrepError for a missing or unreadable file, a file without a header row, bad quoting
// and a row whose number of cells differs from the header's; the handlers may throw too.
CsvHeader read_csv(const std::string& path, const std::function<void(const CsvHeader&)>& on_header,
                   const std::function<void(const CsvRow&)>& on_row, CellBlanks blanks = CellBlanks::TRIM);

}  // namespace korvan
