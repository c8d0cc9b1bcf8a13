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

bool CsvRecordStream::read_more() {
  constexpr std::size_t BLOCK = 1 << 20;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + BLOCK);
  in_.read(buffer_.data() + had, static_cast<std::streamsize>(BLOCK));
  buffer_.resize(had + static_cast<std::size_t>(in_.gcount()));
  return buffer_.size() > had;
}

// The scan of split_csv_records, reading on where a record or its look-ahead runs past the bytes
// at hand.
bool CsvRecordStream::next(std::string& bytes, CsvRecord& record) {
  // The bytes given out are dropped a block at a time, not a record at a time.
  if (used_ >= (std::size_t{1} << 20)) {
    buffer_.erase(0, used_);
    used_ = 0;
  }
  const std::size_t start = used_;
  std::size_t at = start;
  if (first_) {
    first_ = false;
    while (buffer_.size() < 3 && read_more()) {
    }
    if (buffer_.starts_with("\xEF\xBB\xBF")) at = 3;
  }
  const auto is_blank = [this](char c) { return (c == ' ' || c == '\t') && c != delimiter_; };
  record = CsvRecord{};
  bool open = false;
  bool quoted = false;
  bool text_seen = false;
  for (;;) {
    if (at >= buffer_.size() && !read_more()) break;
    if (at + 1 >= buffer_.size()) read_more();
    const char c = buffer_[at];
    if (quoted) {
      if (c == '"' && at + 1 < buffer_.size() && buffer_[at + 1] == '"') {
        text_seen = true;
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
      record.cells_end = at - start;
      record.blank = !text_seen;
      used_ = at + (c == '\r' && at + 1 < buffer_.size() && buffer_[at + 1] == '\n' ? 2 : 1);
      bytes.assign(buffer_, start, used_ - start);
      return true;
    }
    open = true;
    if (c == '"') {
      quoted = true;
      record.has_cells = true;
    } else if (!is_blank(c)) {
      record.has_cells = true;
      text_seen = text_seen || c != delimiter_;
    }
    ++at;
  }
  if (buffer_.size() == start) return false;
  // The last record without a line end, or a byte-order mark alone.
  record.cells_end = buffer_.size() - start;
  record.blank = !text_seen;
  if (!open) record.has_cells = false;
  used_ = buffer_.size();
  bytes.assign(buffer_, start, buffer_.size() - start);
  return true;
}

std::string csv_cell(const std::string& text) {
  const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                     (text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' &&
                                       text.back() != '\t'));
  if (plain) return text;
  std::string quoted_text = "\"";
  for (const char c : text) quoted_text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted_text + "\"";
}

}  // namespace korvan
