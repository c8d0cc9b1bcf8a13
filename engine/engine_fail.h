// The engine's error screens. Every engine error ends clusrun here: the screen is shown, a key
// is awaited and the program ends with status 1; the driver around the steps leaves the screen
// by the argument-count rule on the way out. Without a terminal the message lines also go to
// standard error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/program_end.h"

namespace korvan {

struct MessageLine {
  int row;  // 0-based screen row; the text starts at column 10
  std::string text;
};

// How an engine screen ends the program: a ProgramEnd that the driver knows to leave the
// screen for.
struct EngineScreenEnd : ProgramEnd {};
[[noreturn]] inline void end_engine(int status) { throw EngineScreenEnd{{status}}; }

// Without a terminal, one line on standard error about something a run does that its screens
// would have shown; with a terminal, nothing.
void engine_notice(const std::string& text);

// Leaves the screen as the argument-count rule says, at the end of the program: with no
// arguments (a count of 1) the video mode is reset; otherwise the screen is left blank in the
// screen colour.
void leave_engine_screen(int argument_count);

// Runs the body; when an engine screen or the End key ends the program inside it, the screen is
// left by the argument-count rule before the program ends.
int leaving_engine_screen(int argument_count, const std::function<int()>& body);

// Boxed form: a box in bright white on red over 1-based rows top to bottom, columns 5 to 75.
[[noreturn]] void engine_fail_boxed(int top, int bottom, const std::vector<MessageLine>& lines,
                                    std::optional<int> location_code = std::nullopt);
// The control-file form of the boxed screen: box over rows 1 to 17, the message at row 12.
[[noreturn]] void control_file_error(const std::string& message, const std::string& detail = {});

inline constexpr const char* NO_CONTROL_FILE_MESSAGE = "NO CONTROL FILE IS AVAILABLE.";
inline constexpr const char* CONTROL_FILE_READ_MESSAGE = "THERE IS AN ERROR READING THE CONTROL FILE.";
inline constexpr const char* BATCH_RUNNING_MESSAGE = "A BATCH IS ALREADY RUNNING IN THIS FOLDER.";

// Exit status of every error screen; a finished batch and the End key end with 0.
constexpr int ENGINE_FAILURE_STATUS = 1;

}  // namespace korvan
