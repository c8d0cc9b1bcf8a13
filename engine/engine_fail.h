// The engine's error screens. Every engine error ends clusrun here: the screen is shown, a key
// is awaited, the screen is left by the argument-count rule and the program ends with status 1.
// Without a terminal the message lines also go to standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvan {

struct MessageLine {
  int row;  // 0-based screen row; the text starts at column 10
  std::string text;
};

// The number of command-line words clusrun was started with: 1 means no arguments, and the
// video mode is reset at the end; otherwise the screen is left blank in the screen colour.
void set_engine_argument_count(int argument_count);
int engine_argument_count();

// Without a terminal, one line on standard error about something a run does that its screens
// would have shown; with a terminal, nothing.
void engine_notice(const std::string& text);

// Leaves the screen as the argument-count rule says, at the end of the program.
void leave_engine_screen();

// Boxed form: a box in bright white on red over 1-based rows top to bottom, columns 5 to 75.
[[noreturn]] void engine_fail_boxed(int top, int bottom, const std::vector<MessageLine>& lines,
                                    std::optional<int> location_code = std::nullopt);
// The boxed screen of a temporary membership file that cannot be written whole.
[[noreturn]] void temporary_file_write_error(const std::string& name);

// The control-file form of the boxed screen: box over rows 1 to 17, the message at row 12.
[[noreturn]] void control_file_error(const std::string& message, const std::string& detail = {});

inline constexpr const char* NO_CONTROL_FILE_MESSAGE = "NO CONTROL FILE IS AVAILABLE.";
inline constexpr const char* CONTROL_FILE_READ_MESSAGE = "THERE IS AN ERROR READING THE CONTROL FILE.";
inline constexpr const char* BATCH_RUNNING_MESSAGE = "A BATCH IS ALREADY RUNNING IN THIS FOLDER.";

// Exit status of every error screen; a finished batch and the End key end with 0.
constexpr int ENGINE_FAILURE_STATUS = 1;

}  // namespace korvan
