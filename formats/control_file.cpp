#include "formats/control_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "output/file_replacement.h"
#include "output/folder_lock.h"
#include "formats/integer_scan.h"
#include "output/owned_file.h"

namespace korvan {

namespace {

// The whole file, or nothing when it cannot be read (missing, a folder, unreadable).
std::optional<std::string> read_whole_file(const char* path) {
  const OwnedFile file = open_owned_file(path, "rb");
  if (!file) return std::nullopt;
  std::string text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return text;
}

// One line from pos, without its line end; pos moves past the line end.
std::string_view take_line(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  const std::size_t end = text.find('\n', start);
  pos = end == std::string_view::npos ? text.size() : end + 1;
  return text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
}

}  // namespace

std::int16_t screen_color_of(std::string_view control_text) {
  std::size_t pos = 0;
  take_line(control_text, pos);  // the first run's title
  std::array<long, RUN_VALUE_COUNT> values{};
  for (long& value : values) {
    const auto number = scan_integer(control_text, pos);
    if (!number) break;
    value = *number;
  }
  if (static_cast<std::int16_t>(values[0]) == 0) return DEFAULT_SCREEN_COLOR;
  return static_cast<std::int16_t>(values[11]);
}

std::int16_t read_screen_color() {
  const auto text = read_whole_file(CONTROL_FILE_NAME);
  if (!text) return DEFAULT_SCREEN_COLOR;
  return screen_color_of(*text);
}

RunTable parse_control_file(std::string_view text) {
  RunTable table;
  table.fill(RunControl{});
  std::size_t pos = 0;
  for (int record = 0; record < MAX_RUNS; ++record) {
    RunControl run;
    const std::string_view line = take_line(text, pos);
    for (char c : line.substr(0, MAX_TITLE_LENGTH)) {
      if (c != '\r' && c != '\n') run.title.push_back(c);
    }
    bool complete = true;
    for (std::int16_t* value : run_values(run)) {
      const auto number = scan_integer(text, pos);
      if (!number) {
        complete = false;
        break;
      }
      *value = static_cast<std::int16_t>(*number);
      skip_white_space(text, pos);  // so every later title starts at its first non-blank
    }
    if (!complete) break;
    // A run number outside 1 to 20 has no slot; such a hand-made record is skipped.
    if (run.run_number >= 1 && run.run_number <= MAX_RUNS) table[run.run_number - 1] = run;
  }
  return table;
}

void load_control_file(RunTable& table) {
  const auto text = read_whole_file(CONTROL_FILE_NAME);
  if (!text) {
    table.fill(RunControl{});
    return;
  }
  table = parse_control_file(*text);
}

std::string format_run_lines(const RunControl& run) {
  std::string lines = run.title + "\r\n";
  for (std::int16_t value : run_values(run)) lines += std::to_string(value) + ' ';
  lines += "\r\n";
  return lines;
}

std::string control_file_text(const std::vector<RunControl>& runs) {
  std::string text;
  for (const RunControl& run : runs) text += format_run_lines(run);
  return text;
}

std::string color_file_text(std::int16_t color) { return std::to_string(color); }

namespace {

// The engine reads "control.00" for its whole batch; a running batch keeps its folder locked.
SaveOutcome replace_unless_busy(const char* path, const std::string& contents) {
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) return {false, "a batch is running in this folder"};
  if (replace_file_contents(path, contents)) return {};
  return {false, std::strerror(errno)};
}

}  // namespace

std::string control_table_text(const RunTable& table) {
  std::string contents;
  for (const RunControl& run : table) {
    // A title of white space alone would be skipped as a blank line by the loader, which would
    // then misread every run after it: such a run is not written, as one without a title.
    const bool untitled = std::all_of(run.title.begin(), run.title.end(), is_blank_or_line_end);
    if (untitled || run.run_number == 0) continue;
    contents += format_run_lines(run);
  }
  return contents;
}

namespace {

// A title the file can hold: printable characters only, at most MAX_TITLE_LENGTH of them, and
// never white space alone (which the writer would drop as untitled).
std::string storable_title(const std::string& wanted, int run_number) {
  std::string title;
  for (const char c : wanted) {
    if (title.size() == static_cast<std::size_t>(MAX_TITLE_LENGTH)) break;
    title.push_back(c >= 32 && c <= 126 ? c : '?');
  }
  if (std::all_of(title.begin(), title.end(), is_blank_or_line_end)) title = "Run " + std::to_string(run_number);
  return title;
}

}  // namespace

SaveOutcome save_control_file(const RunTable& table) { return replace_unless_busy(CONTROL_FILE_NAME, control_table_text(table)); }

SaveOutcome set_run_counts(int run_number, std::int16_t respondents, std::int16_t variables, const std::string& title) {
  if (run_number < 1 || run_number > MAX_RUNS) return {false, "no run " + std::to_string(run_number)};
  // Read and written under one hold of the lock, so that no other writer's change is lost.
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) return {false, "a batch is running in this folder"};
  RunTable table;
  load_control_file(table);
  RunControl& run = table[static_cast<std::size_t>(run_number - 1)];
  if (run.run_number == 0 || std::all_of(run.title.begin(), run.title.end(), is_blank_or_line_end)) {
    const std::int16_t color = read_screen_color();
    run = new_run_defaults(static_cast<std::int16_t>(run_number), usable_color(color) ? color : DEFAULT_SCREEN_COLOR);
    run.title = storable_title(title, run_number);
    run.min_cluster_size = default_min_cluster_size(respondents);
  }
  run.respondents = respondents;
  run.variables = variables;
  if (replace_file_contents(CONTROL_FILE_NAME, control_table_text(table))) return {};
  return {false, std::strerror(errno)};
}

SaveOutcome save_color_file(std::int16_t color) { return replace_unless_busy(COLOR_FILE_NAME, color_file_text(color)); }

}  // namespace korvan
