// "control.00", the batch of run descriptions, and "colrfile", the editor's screen colour.
// Every program reads its start-up colour here; the editor loads and saves the whole table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/run_control.h"

namespace korvan {

inline constexpr const char* CONTROL_FILE_NAME = "control.00";
inline constexpr const char* COLOR_FILE_NAME = "colrfile";

// The colour of the first run, or DEFAULT_SCREEN_COLOR when there is no usable first run.
std::int16_t read_screen_color();

// Empties the table, then fills it from "control.00"; a missing file leaves it empty.
void load_control_file(RunTable& table);
// Whether a file was saved, and when not, the reason ("Permission denied", or a batch holding
// the folder: control/folder_lock.h).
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

enum class WhenNoTemporaryFile { REWRITE_IN_PLACE, REFUSE };

// Replaces a whole file: a temporary file beside it, flushed to disk, then renamed over it, so
// that a crash or a full disk never leaves half a file. A symbolic link is followed to its last
// target, which is replaced beside itself, so that the link stays a link. A folder, a FIFO or a
// device is no file to replace: it is left alone (errno EISDIR for a folder, EINVAL otherwise).
// Where no temporary file can be made beside it (a folder without write permission), the file is
// rewritten in place or, for files that must never be left half written, not touched. Returns
// whether the new contents were written; when not, errno says why.
bool replace_file_contents(const std::string& path, const std::string& contents,
                           WhenNoTemporaryFile fallback = WhenNoTemporaryFile::REWRITE_IN_PLACE);

// The file a whole new file for `path` is written to: `path` itself, or for a symbolic link the
// last target of its chain of links (relative targets taken from the link's folder). A chain that
// goes on too long (a loop) is returned as far as it was followed.
std::string resolved_output_path(const std::string& path);

// Why no whole new file can be written at `path`, links followed, or empty when one can (nothing
// there yet, or a file): "Is a directory", "Is a FIFO", "Is a device", "Is not a file", or "Is the
// same file as NAME" when it is one of `inputs` (same device and inode, whatever the names).
// Every option that names an output file checks its path here first.
std::string output_path_refusal(const std::string& path, const std::vector<std::string>& inputs = {});

}  // namespace korvan
