#include "survey/csv_records.h"

namespace korvan {

std::vector<CsvRecord> split_csv_records(std::string_view text, char delimiter) {
  std::vector<CsvRecord> records;
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // Blanks around an unquoted cell are no part of it, as the reader trims them; a tab that
  // separates the cells is no blank.
  const auto is_blank = [delimiter](char c) { return (c == ' ' || c == '\t') && c != delimiter; };
  CsvRecord record;
  bool open = false;    // the record has bytes before its line end
  bool quoted = false;  // inside a quoted cell
  bool text_seen = false;
  while (at < text.size()) {
    const char c = text[at];
    if (quoted) {
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        text_seen = true;  // a quote written twice
        at += 2;
        continue;
      }
      if (c == '"') {
        quoted = false;
      } else {
        text_seen = true;
      }
      ++at;
      continue;
    }
    if (c == '\r' || c == '\n') {
      record.cells_end = at;
      record.blank = !text_seen;
      records.push_back(record);
      record = CsvRecord{};
      open = text_seen = false;
      // As the reader's parser does, a lone CR ends a record too.
      at += c == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
      continue;
    }
    open = true;
    if (c == '"') {
      quoted = true;
      record.has_cells = true;
    } else if (!is_blank(c)) {
      record.has_cells = true;
      text_seen = text_seen || c != delimiter;
    }
    ++at;
  }
  if (open) {
    record.cells_end = text.size();
    record.blank = !text_seen;
    records.push_back(record);
  }
  return records;
}

}  // namespace korvan
