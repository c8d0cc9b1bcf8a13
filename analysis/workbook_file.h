// Excel workbooks (.xlsx), written through libxlsxwriter: sheets of cells that are numbers, texts
// or empty, with their header rows frozen and each column as wide as its contents. The one home of
// the format; the workbooks' contents are made elsewhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvan {

// A number shown in a number format ("0.00"); a plain double shows as Excel's General.
struct FormattedNumber {
  double value = 0.0;
  std::string format;
};

// A formula (without its leading '='), its result left for the spreadsheet to compute when the
// workbook is opened.
struct SheetFormula {
  std::string formula;
  std::string format;  // a number format, or none
};

// A cell for the user to type into, highlighted; empty until then.
struct InputCell {
  std::optional<double> value;
};

using SheetCell = std::variant<std::monostate, double, std::string, FormattedNumber, SheetFormula, InputCell>;

// Takes the next row of a sheet as it is written.
using SheetRowSink = std::function<void(const std::vector<SheetCell>&)>;

struct WorkbookSheet {
  std::string name;                         // at most 31 characters, none of []:*?/\ .
  std::vector<std::vector<SheetCell>> rows;
  int header_rows = 1;                      // frozen at the top, in bold
  int header_columns = 0;                   // frozen at the left
  // A sheet too large to hold whole (the survey's respondents): `streamed_rows` more rows after
  // `rows`, each handed to the sink by `stream_rows` in order while the sheet is written.
  long streamed_rows = 0;
  std::function<void(const SheetRowSink&)> stream_rows = nullptr;
};

// The most rows and columns a sheet holds.
inline constexpr long WORKBOOK_MAX_ROWS = 1048576;
inline constexpr int WORKBOOK_MAX_COLUMNS = 16384;
// The longest text a cell holds, in bytes here (Excel counts characters).
inline constexpr std::size_t WORKBOOK_MAX_TEXT = 32767;

// A text as a cell may hold it: bytes that are no UTF-8 become U+FFFD, as a workbook must be UTF-8.
std::string workbook_text(const std::string& text);

// Writes the workbook whole over `path` (a temporary file beside it, flushed to disk, then
// renamed), following a symbolic link to its target. The same sheets give the same bytes. The
// library writes row by row (its constant memory mode: texts inline in their cells), so that
// the memory does not grow with the sheets; only a row of cells is held at a time.
// Throws AnalysisError, leaving any file there as it was, for a sheet too large or a text too long
// for a workbook, and for a file that cannot be written, with the reason; what `stream_rows`
// throws is thrown on, the same way.
// `own` names the study's own files that this workbook is (typing.NN.xlsx), which it may replace.
void write_workbook(const std::string& path, const std::vector<WorkbookSheet>& sheets,
                    const std::vector<std::string>& own = {});

}  // namespace korvan
