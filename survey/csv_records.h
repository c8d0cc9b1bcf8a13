// The records of a survey export as places in its bytes, for rewriting the file around its
// cells: where each record's cells end and its own line end (CR LF, LF or CR) begins. Records
// end where the survey reader ends them: at a line end outside double quotes, so that a quoted
// cell may hold the delimiter, line breaks and doubled quotes.
#pragma once

#include <istream>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// A cell of a comma-separated file written by these programs (CR LF line ends): the text as it
// is, or in double quotes with its quotes doubled where a reader would otherwise split it (a
// comma, a quote, a line break) or trim it (a blank or tab at either end).
std::string csv_cell(const std::string& text);

struct CsvRecord {
  std::size_t cells_end = 0;  // where its line end starts; the end of the text when it has none
  bool has_cells = false;     // more than blanks: the reader takes it as a record
  bool blank = false;         // no text in any cell: a row the reader skips
};

// The records of the whole file, a UTF-8 byte-order mark at its start included in no cell. The
// header is the first record that has cells. Bad quoting is the reader's to refuse: the records
// of a file it refuses mean nothing.
std::vector<CsvRecord> split_csv_records(std::string_view text, char delimiter);

// The same records read from a stream one at a time, for a file too large to hold: only the
// record in hand and a block of the bytes after it are kept.
class CsvRecordStream {
 public:
  CsvRecordStream(std::istream& in, char delimiter) : in_(in), delimiter_(delimiter) {}
  // The next record's bytes, its line end (and, for the first, a byte-order mark before it)
  // included, with `record.cells_end` counted within them; false after the last. The bytes of
  // all the records are the file's bytes.
  bool next(std::string& bytes, CsvRecord& record);

 private:
  bool read_more();
  std::istream& in_;
  char delimiter_;
  std::string buffer_;
  std::size_t used_ = 0;  // bytes of the buffer already given out
  bool first_ = true;
};

}  // namespace korvan
