/*
 * Turns a list of sheets into an .xlsx workbook with libxlsxwriter in constant-memory mode.
 * write_workbook first checks each sheet's held rows and its row count, and refuses any target
 * that study_output_refusal rejects. It then has fill_workbook write into a replacement temporary,
 * which is renamed over the target only once the library has closed it without error.
 * fill_workbook passes held rows, then streamed rows, through one row writer that also tracks each
 * column's widest shown value for the column widths. Text passes through workbook_text, which puts
 * U+FFFD in place of every byte that does not begin a valid UTF-8 sequence.
 */
#include "analysis/workbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "results/analysis_error.h"
#include "formats/study_files.h"
#include "output/file_replacement.h"

namespace korvan {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The length of the UTF-8 sequence that starts at `at`, or 0 where none starts there.
std::size_t utf8_sequence(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The checks below refuse 0x80–0xC1 and 0xF5–0xFF as leads. For a lead of 0xE0, "E0 80 80" is
  // refused because its second byte must be at least 0xA0.
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned int low = 0x80;
  unsigned int high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;    // no overlong forms
    if (lead == 0xED) high = 0x9F;   // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;   // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text gives 0 before any byte past the end is read.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

std::size_t characters_of(const std::string& text) {
  // Counts every byte that is not a continuation byte (10xxxxxx), so "é", two bytes, counts as one
  // character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Decimals of a number format such as "0.000"; -1 for none.
int decimals_of(const std::string& format) {
  // "0.000" has its dot at 1 in five characters, giving 3; "0" gives 0, and "" gives -1.
  const std::size_t dot = format.find('.');
  if (format.empty()) return -1;
  if (dot == std::string::npos) return 0;
  return static_cast<int>(format.size() - dot - 1);
}

std::size_t shown_width(const SheetCell& cell) {
  char shown[64];
  if (const auto* text = std::get_if<std::string>(&cell)) return characters_of(*text);
  if (const auto* number = std::get_if<double>(&cell)) {
    // As "%.10g" prints it (the standard makes them the same), without the cost of printf.
    const auto written = std::to_chars(shown, shown + sizeof shown, *number, std::chars_format::general, 10);
    // 0.125 is written as "0.125", a width of 5.
    return static_cast<std::size_t>(written.ptr - shown);
  }
  if (const auto* formatted = std::get_if<FormattedNumber>(&cell)) {
    const int decimals = decimals_of(formatted->format);
    if (decimals >= 0) {
      // A value of 3.14159 with the format "0.00" prints as "3.14", a width of 4, much as the
      // sheet shows it.
      std::snprintf(shown, sizeof shown, "%.*f", std::min(decimals, 15), formatted->value);
    } else {
      std::snprintf(shown, sizeof shown, "%.10g", formatted->value);
    }
    return std::strlen(shown);
  }
  // A formula's or input's value is not known here, so it counts as 10 characters.
  if (std::holds_alternative<SheetFormula>(cell) || std::holds_alternative<InputCell>(cell)) return 10;
  return 0;
}

// Column widths in Excel's characters: the widest cell and a little room, within bounds.
std::vector<double> column_widths(const std::vector<std::size_t>& widest) {
  std::vector<double> widths;
  // Widest plus two, kept between 8 and 60: 3 becomes 8, 20 becomes 22 and 70 becomes 60.
  for (const std::size_t width : widest) widths.push_back(static_cast<double>(std::clamp<std::size_t>(width + 2, 8, 60)));
  return widths;
}

void refuse_row_count(const WorkbookSheet& sheet, long rows) {
  if (rows > WORKBOOK_MAX_ROWS) {
    throw AnalysisError("The sheet " + quoted(sheet.name) + " would have " + std::to_string(rows) +
                        " rows; a workbook's sheet holds at most " + std::to_string(WORKBOOK_MAX_ROWS) + ".");
  }
}

void check_row(const WorkbookSheet& sheet, const std::vector<SheetCell>& row) {
  if (static_cast<long>(row.size()) > WORKBOOK_MAX_COLUMNS) {
    throw AnalysisError("The sheet " + quoted(sheet.name) + " would have " + std::to_string(row.size()) +
                        " columns; a workbook's sheet holds at most " + std::to_string(WORKBOOK_MAX_COLUMNS) + ".");
  }
  for (const SheetCell& cell : row) {
    const auto* text = std::get_if<std::string>(&cell);
    if (text && text->size() > WORKBOOK_MAX_TEXT) {
      throw AnalysisError("A cell of the sheet " + quoted(sheet.name) + " holds " + std::to_string(text->size()) +
                          " bytes of text; a workbook's cell holds at most " + std::to_string(WORKBOOK_MAX_TEXT) + ".");
    }
  }
}

// What can be checked before a cell is written: every row held, and the number of rows.
void check_sheet(const WorkbookSheet& sheet) {
  // streamed_rows is the count a sheet declares ahead; the rows actually streamed are checked
  // again one at a time as they arrive.
  refuse_row_count(sheet, static_cast<long>(sheet.rows.size()) + sheet.streamed_rows);
  for (const auto& row : sheet.rows) check_row(sheet, row);
}

// Closes the workbook when an early return or an exception leaves fill_workbook; the close's
// result is then lost, so the success path releases the workbook first.
struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const {
    if (workbook) workbook_close(workbook);
  }
};

// A failure of the library while a sheet is written, carried out of the row sink.
struct LibraryError {
  lxw_error error;
};

// Fills the workbook at `file`; returns the library's error, LXW_NO_ERROR when written. What a
// sheet's stream of rows throws, and AnalysisError for a streamed row a workbook cannot hold,
// are thrown on.
lxw_error fill_workbook(const std::string& file, const std::vector<WorkbookSheet>& sheets) {
  lxw_workbook_options options{};
  // In this mode rows must be written in increasing order, which is why held rows come before
  // streamed ones and r only ever grows.
  options.constant_memory = LXW_TRUE;
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(file.c_str(), &options));
  if (!workbook) return LXW_ERROR_CREATING_XLSX_FILE;
  // A fixed creation time, so that the same sheets give the same bytes.
  lxw_doc_properties properties{};
  properties.created = 315532800;  // 1980-01-01, the earliest time a zip entry can carry
  workbook_set_properties(workbook.get(), &properties);
  lxw_format* header = workbook_add_format(workbook.get());
  format_set_bold(header);
  // Cells for the user's answers stand out: pale yellow within a border.
  lxw_format* input = workbook_add_format(workbook.get());
  format_set_bg_color(input, 0xFFF2A8);
  format_set_pattern(input, LXW_PATTERN_SOLID);
  format_set_border(input, LXW_BORDER_THIN);
  // Each distinct number format is added to the workbook once and reused; an empty format means
  // the default.
  std::map<std::string, lxw_format*> formats;
  const auto format_of = [&](const std::string& number_format) -> lxw_format* {
    if (number_format.empty()) return nullptr;
    lxw_format*& format = formats[number_format];
    if (!format) {
      format = workbook_add_format(workbook.get());
      format_set_num_format(format, number_format.c_str());
    }
    return format;
  };
  try {
    for (const WorkbookSheet& sheet : sheets) {
      lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), sheet.name.c_str());
      // A null sheet is reported as a name already used.
      if (!worksheet) return LXW_ERROR_SHEETNAME_ALREADY_USED;
      if (sheet.header_rows > 0 || sheet.header_columns > 0) {
        worksheet_freeze_panes(worksheet, static_cast<lxw_row_t>(sheet.header_rows),
                               static_cast<lxw_col_t>(sheet.header_columns));
      }
      std::vector<std::size_t> widest;
      long r = 0;
      const auto write_row = [&](const std::vector<SheetCell>& cells) {
        const auto row = static_cast<lxw_row_t>(r);
        // Only strings and plain numbers take the bold header format; formulas and inputs in
        // header rows keep their own.
        const bool in_header = r < sheet.header_rows;
        ++r;
        if (widest.size() < cells.size()) widest.resize(cells.size(), 0);
        for (std::size_t c = 0; c < cells.size(); ++c) {
          const auto column = static_cast<lxw_col_t>(c);
          const SheetCell& cell = cells[c];
          widest[c] = std::max(widest[c], shown_width(cell));
          lxw_error error = LXW_NO_ERROR;
          if (const auto* text = std::get_if<std::string>(&cell)) {
            // Empty text leaves the cell unwritten, though its width was already counted as 0.
            if (text->empty()) continue;
            error = worksheet_write_string(worksheet, row, column, workbook_text(*text).c_str(),
                                           in_header ? header : nullptr);
          } else if (const auto* number = std::get_if<double>(&cell)) {
            error = worksheet_write_number(worksheet, row, column, *number, in_header ? header : nullptr);
          } else if (const auto* formatted = std::get_if<FormattedNumber>(&cell)) {
            error = worksheet_write_number(worksheet, row, column, formatted->value,
                                           in_header ? header : format_of(formatted->format));
          } else if (const auto* formula = std::get_if<SheetFormula>(&cell)) {
            error = worksheet_write_formula(worksheet, row, column, formula->formula.c_str(), format_of(formula->format));
          } else if (const auto* entry = std::get_if<InputCell>(&cell)) {
            // An input without a value is still written as a blank cell, so that it shows the
            // yellow input format.
            error = entry->value ? worksheet_write_number(worksheet, row, column, *entry->value, input)
                                 : worksheet_write_blank(worksheet, row, column, input);
          }
          if (error) throw LibraryError{error};
        }
      };
      for (const auto& cells : sheet.rows) write_row(cells);
      if (sheet.stream_rows) {
        sheet.stream_rows([&](const std::vector<SheetCell>& cells) {
          // r + 1 is the sheet's row count once this row is written.
          refuse_row_count(sheet, r + 1);
          check_row(sheet, cells);
          write_row(cells);
        });
      }
      // The widths go into the sheet's head when the workbook is closed.
      const std::vector<double> widths = column_widths(widest);
      for (std::size_t c = 0; c < widths.size(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        if (const lxw_error error = worksheet_set_column(worksheet, column, column, widths[c], nullptr)) return error;
      }
    }
  } catch (const LibraryError& failure) {
    return failure.error;
  }
  // Released so that the deleter does not close it again; the close's error, such as a failed
  // write of the file, is returned.
  return workbook_close(workbook.release());
}

}  // namespace

std::string workbook_text(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence(text, at);
    if (length == 0) {
      // Each bad byte gets its own replacement: "a\xFFb" becomes "a", U+FFFD, "b". A three-byte
      // sequence cut to "\xE2\x82" at the end gives two replacements.
      clean += "\xEF\xBF\xBD";
      ++at;
    } else {
      clean.append(text, at, length);
      at += length;
    }
  }
  return clean;
}

void write_workbook(const std::string& path, const std::vector<WorkbookSheet>& sheets, const std::vector<std::string>& own) {
  // Every check runs before the file system is touched, so a sheet that is too large leaves
  // nothing behind.
  for (const WorkbookSheet& sheet : sheets) check_sheet(sheet);
  const std::string target = resolved_output_path(path);
  if (const std::string refusal = study_output_refusal(target, {}, own); !refusal.empty()) {
    throw AnalysisError("Cannot write " + quoted(path) + ": " + refusal + ".");
  }
  ReplacementTemporary temporary(target);
  // The descriptor is closed because fill_workbook hands the library only the temporary's path.
  if (!temporary.valid() || !temporary.close_descriptor()) {
    throw AnalysisError("Cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
  }
  const lxw_error error = fill_workbook(temporary.path(), sheets);
  if (error != LXW_NO_ERROR) {
    // errno explains only the library's failures to create files; for other errors the library's
    // own message is used.
    const std::string reason = error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE
                                   ? std::strerror(errno)
                                   : lxw_strerror(error);
    throw AnalysisError("Cannot write " + quoted(path) + ": " + reason + ".");
  }
  // The target is replaced only here, after a complete write.
  if (!temporary.rename_over_target()) throw AnalysisError("Cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
}

}  // namespace korvan
