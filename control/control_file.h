// "control.00", the batch of run descriptions, and "colrfile", the editor's screen colour.
// Every program reads its start-up colour here; the editor loads and saves the whole table.
#pragma once

#include <cstdint>
#include <string>

#include "control/run_control.h"

namespace korvan {

inline constexpr const char* CONTROL_FILE_NAME = "control.00";
inline constexpr const char* COLOR_FILE_NAME = "colrfile";

// The colour of the first run, or DEFAULT_SCREEN_COLOR when there is no usable first run.
std::int16_t read_screen_color();

// Empties the table, then fills it from "control.00"; a missing file leaves it empty.
void load_control_file(RunTable& table);
// Whether a file was saved, and when not, the system's reason ("Permission denied").
struct SaveOutcome {
  bool saved = true;
  std::string reason;
};

// Replaces "control.00" with the table's runs in ascending run number.
[[nodiscard]] SaveOutcome save_control_file(const RunTable& table);
// Replaces "colrfile" with the colour in decimal.
[[nodiscard]] SaveOutcome save_color_file(std::int16_t color);

// The two lines of one run as "control.00" holds them, line ends included.
std::string format_run_lines(const RunControl& run);

enum class WhenNoTemporaryFile { REWRITE_IN_PLACE, REFUSE };

// Replaces a whole file: a temporary file beside it, flushed to disk, then renamed over it, so
// that a crash or a full disk never leaves half a file. Where no temporary file can be made
// beside it (a folder without write permission), the file is rewritten in place or, for files
// that must never be left half written, not touched. Returns whether the new contents were
// written; when they were not, errno says why.
bool replace_file_contents(const std::string& path, const std::string& contents,
                           WhenNoTemporaryFile fallback = WhenNoTemporaryFile::REWRITE_IN_PLACE);

}  // namespace korvan
