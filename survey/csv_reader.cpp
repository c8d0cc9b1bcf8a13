#include "survey/csv_reader.h"

#include <csv.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>

#include "output/owned_file.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"

namespace korvan {

namespace {

constexpr std::size_t BLOCK_BYTES = 1 << 16;
constexpr int SNIFFED_LINES = 10;
constexpr std::array<char, 3> DELIMITERS = {',', ';', '\t'};

// Delimiters outside quotes on each of the first lines, for every candidate.
std::array<std::vector<int>, DELIMITERS.size()> count_delimiters(std::string_view start) {
  std::array<std::vector<int>, DELIMITERS.size()> counts;
  std::array<int, DELIMITERS.size()> line_counts{};
  bool quoted = false;
  bool line_has_text = false;
  for (char c : start) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') {
      if (line_has_text) {
        for (std::size_t d = 0; d < DELIMITERS.size(); ++d) counts[d].push_back(line_counts[d]);
        if (static_cast<int>(counts[0].size()) == SNIFFED_LINES) return counts;
      }
      line_counts.fill(0);
      line_has_text = false;
      continue;
    }
    if (c != '\r') line_has_text = true;
    for (std::size_t d = 0; d < DELIMITERS.size(); ++d) line_counts[d] += c == DELIMITERS[d];
  }
  // A file of one line, or a first block that ends inside the first line.
  if (counts[0].empty() && line_has_text) {
    for (std::size_t d = 0; d < DELIMITERS.size(); ++d) counts[d].push_back(line_counts[d]);
  }
  return counts;
}

// The candidate that splits every sampled line into the same number of cells wins; among several,
// the one giving the header the most cells; without one, the most cells in the header.
char detect_delimiter(std::string_view start) {
  const auto counts = count_delimiters(start);
  if (counts[0].empty()) return ',';
  int best = -1;
  bool best_consistent = false;
  for (std::size_t d = 0; d < DELIMITERS.size(); ++d) {
    const std::vector<int>& lines = counts[d];
    bool consistent = lines.front() > 0;
    for (int n : lines) consistent = consistent && n == lines.front();
    const bool better = best < 0 || (consistent && !best_consistent) ||
                        (consistent == best_consistent && lines.front() > counts[static_cast<std::size_t>(best)].front());
    if (better) {
      best = static_cast<int>(d);
      best_consistent = consistent;
    }
  }
  return DELIMITERS[static_cast<std::size_t>(best)];
}

std::string quoted_name(const std::string& path) { return in_quotes(path); }

// The state shared with the parser's callbacks, which are C functions: a failure in a handler is
// kept and raised again once the parser has returned.
struct Reading {
  Reading(const std::string& file, const std::function<void(const CsvHeader&)>& header_handler,
          const std::function<void(const CsvRow&)>& row_handler)
      : path(file), on_header(header_handler), on_row(row_handler) {}

  const std::string& path;
  const std::function<void(const CsvHeader&)>& on_header;
  const std::function<void(const CsvRow&)>& on_row;
  bool header_only = false;
  CellBlanks blanks = CellBlanks::TRIM;
  CsvHeader header;
  bool header_read = false;
  bool done = false;
  std::exception_ptr failure;
  std::vector<std::string> cells;
  long line = 1;
  long record_line = 0;
  long last_record_line = 0;

  void end_record() {
    const long start = record_line;
    last_record_line = line;
    if (!header_read) {
      if (blanks == CellBlanks::KEEP) {
        for (std::string& name : cells) name = std::string(trimmed(name));
      }
      header.names = std::move(cells);
      header_read = true;
      on_header(header);
      if (header_only) done = true;
    } else if (!is_blank()) {
      if (cells.size() != header.names.size()) {
        throw PrepError(quoted_name(path) + ", line " + std::to_string(start) + ": " + std::to_string(cells.size()) +
                        " cells where the header has " + std::to_string(header.names.size()) + " (a ragged row).");
      }
      on_row(CsvRow{cells, start});
    }
    cells.clear();
  }

  bool is_blank() const {
    for (const std::string& cell : cells) {
      if (!trimmed(cell).empty()) return false;
    }
    return true;
  }

  static std::string_view trimmed(std::string_view cell) {
    const std::size_t first = cell.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
  }
};

void take_cell(void* text, std::size_t length, void* data) {
  auto& reading = *static_cast<Reading*>(data);
  if (reading.done) return;
  if (reading.cells.empty()) reading.record_line = reading.line;
  reading.cells.emplace_back(length ? std::string(static_cast<const char*>(text), length) : std::string());
}

void take_record_end(int, void* data) {
  auto& reading = *static_cast<Reading*>(data);
  if (reading.done) return;
  try {
    reading.end_record();
  } catch (...) {
    reading.failure = std::current_exception();
    reading.done = true;
  }
}

class Parser {
 public:
  Parser(char delimiter, CellBlanks blanks) {
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    // No character counts as a blank to be trimmed; a tab that separates the cells still does so.
    if (blanks == CellBlanks::KEEP) csv_set_space_func(&parser_, [](unsigned char) { return 0; });
  }
  ~Parser() { csv_free(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Feeds a piece of at most one line; false when it breaks the quoting rules.
  bool feed(std::string_view piece, Reading& reading) {
    return csv_parse(&parser_, piece.data(), piece.size(), take_cell, take_record_end, &reading) == piece.size();
  }
  bool finish(Reading& reading) { return csv_fini(&parser_, take_cell, take_record_end, &reading) == 0; }

 private:
  csv_parser parser_{};
};

// Where the first line of the text ends: at a line feed, or at a carriage return that no line
// feed follows (old Macintosh files end their lines so, and the parser takes it as a row's end).
// npos when the text ends inside its first line, or at a carriage return that may yet be followed
// by a line feed in the next block.
std::size_t line_end(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos || text[end] == '\n') return end;
  if (end + 1 == text.size()) return std::string_view::npos;
  return text[end + 1] == '\n' ? end + 1 : end;
}

void raise_if_failed(const Reading& reading) {
  if (reading.failure) std::rethrow_exception(reading.failure);
}

CsvHeader read(Reading& reading) {
  const std::string& path = reading.path;
  const OwnedFile file = open_owned_file(path, "rb");
  if (!file) throw PrepError("Cannot open " + quoted_name(path) + ": " + std::strerror(errno) + ".");
  std::string block(BLOCK_BYTES, '\0');
  std::unique_ptr<Parser> parser;
  bool first_block = true;
  bool carriage_return_pending = false;
  while (!reading.done) {
    std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) {
      if (std::ferror(file.get())) throw PrepError("Cannot read " + quoted_name(path) + ": " + std::strerror(errno) + ".");
      break;
    }
    std::string_view text(block.data(), got);
    if (first_block) {
      first_block = false;
      if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        throw PrepError(quoted_name(path) + " is saved as UTF-16 text; save it as CSV in UTF-8.");
      }
      if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
      reading.header.delimiter = detect_delimiter(text);
      parser = std::make_unique<Parser>(reading.header.delimiter, reading.blanks);
    }
    // A carriage return alone ended the block before: it ended a line unless a line feed follows.
    if (carriage_return_pending && !text.starts_with('\n')) ++reading.line;
    carriage_return_pending = false;
    while (!text.empty() && !reading.done) {
      const std::size_t end = line_end(text);
      const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
      carriage_return_pending = end == std::string_view::npos && text.ends_with('\r');
      if (!parser->feed(text.substr(0, length), reading)) {
        raise_if_failed(reading);
        throw PrepError(quoted_name(path) + ", line " + std::to_string(reading.line) +
                        ": bad quoting (a quote inside an unquoted cell, or text after a closing quote).");
      }
      raise_if_failed(reading);
      if (end != std::string_view::npos) ++reading.line;
      text.remove_prefix(length);
    }
  }
  if (parser && !reading.done && !parser->finish(reading)) {
    raise_if_failed(reading);
    throw PrepError(quoted_name(path) + ", line " + std::to_string(reading.last_record_line + 1) +
                    ": a quoted cell is never closed (the file ends inside it).");
  }
  raise_if_failed(reading);
  if (!reading.header_read) throw PrepError(quoted_name(path) + " holds no header row.");
  return reading.header;
}

}  // namespace

std::string only_csv_file() {
  std::string found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 5 || name.substr(name.size() - 4) != ".csv" || !entry.is_regular_file(error)) continue;
    if (!found.empty()) return {};
    found = name;
  }
  return found;
}

CsvHeader read_csv_header(const std::string& path) {
  const std::function<void(const CsvHeader&)> no_header = [](const CsvHeader&) {};
  const std::function<void(const CsvRow&)> no_row = [](const CsvRow&) {};
  Reading reading{path, no_header, no_row};
  reading.header_only = true;
  return read(reading);
}

CsvHeader read_csv(const std::string& path, const std::function<void(const CsvHeader&)>& on_header,
                   const std::function<void(const CsvRow&)>& on_row, CellBlanks blanks) {
  Reading reading{path, on_header, on_row};
  reading.blanks = blanks;
  return read(reading);
}

}  // namespace korvan
