// "control.00", the batch of run descriptions, and "colrfile", the editor's screen colour.
// Every program reads its start-up colour here; the editor loads and saves the whole table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/run_control.h"

namespace korvan {

inline constexpr const char* CONTROL_FILE_NAME = "control.00";
inline constexpr const char* COLOR_FILE_NAME = "colrfile";

// The colour of the first run, or DEFAULT_SCREEN_COLOR when there is no usable first run.
std::int16_t read_screen_color();

// Empties the table, then fills it from "control.00"; a missing file leaves it empty.
void load_control_file(RunTable& table);
// Whether a file was saved, and when not, the reason ("Permission denied", or a batch holding
// the folder: output/folder_lock.h).
struct SaveOutcome {
  bool saved = true;
  std::string reason;
};

// Replaces "control.00" with the table's runs in ascending run number, under the folder lock.
[[nodiscard]] SaveOutcome save_control_file(const RunTable& table);
// Sets one run's respondents and variables in "control.00", read and replaced whole under the
// folder lock: a run already there keeps its title and every other value; a missing run (or a
// missing file) gets a new run's values in the file's screen colour and `title` (cut to
// MAX_TITLE_LENGTH printable characters), for the data preparation to fill in a run it made.
[[nodiscard]] SaveOutcome set_run_counts(int run_number, std::int16_t respondents, std::int16_t variables,
                                         const std::string& title);
// Replaces "colrfile" with the colour in decimal, under the folder lock.
[[nodiscard]] SaveOutcome save_color_file(std::int16_t color);

// The two lines of one run as "control.00" holds them, line ends included.
std::string format_run_lines(const RunControl& run);
// "control.00" holding these runs in the order given, whatever their numbers and titles (the
// editor's save skips untitled runs and sorts by number; fixtures may want neither).
std::string control_file_text(const std::vector<RunControl>& runs);

// "colrfile" holding this colour: the colour in decimal, no line end.
std::string color_file_text(std::int16_t color);

}  // namespace korvan
