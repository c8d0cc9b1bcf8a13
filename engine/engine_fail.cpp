/*
 * Draws the engine's error screens and ends the program by throwing EngineScreenEnd.
 * leaving_engine_screen catches that throw, leaves the screen by the argument-count rule, and
 * rethrows it. Lines are echoed to standard error only when there is no terminal.
 */
#include "engine/engine_fail.h"

#include <cstdio>

#include "console/screen.h"

namespace korvan {

namespace {

void echo_to_standard_error(const std::string& text) {
  // With a terminal, the screen is the only place the text appears.
  if (!console_has_terminal()) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

void engine_notice(const std::string& text) { echo_to_standard_error(text); }

void leave_engine_screen(int argument_count) {
  if (argument_count == 1) {
    restore_video_mode();
  } else {
    clear_screen();
  }
}

int leaving_engine_screen(int argument_count, const std::function<int()>& body) {
  try {
    return body();
  } catch (const EngineScreenEnd&) {
    leave_engine_screen(argument_count);
    throw;
  }
}

void engine_fail_boxed(int top, int bottom, const std::vector<MessageLine>& lines,
                       std::optional<int> location_code) {
  clear_screen();
  screen_putc('\a');
  fill_attribute(ATTRIBUTE_ERROR_BOX + 0, top, 5, bottom, 75);
  for (const MessageLine& line : lines) {
    set_cursor(line.row, 10);
    screen_printf("%s", line.text.c_str());
    echo_to_standard_error(line.text);
  }
  set_cursor(14, 10);
  screen_printf("Press any key to continue.");
  if (location_code) {
    screen_printf("    %d", *location_code);
    echo_to_standard_error("Location code " + std::to_string(*location_code) + ".");
  }
  // Keys pressed before the screen appeared are discarded, so only a fresh key press dismisses it.
  flush_keys();
  get_key();
  fill_attribute(screen_color, 1, 1, SCREEN_ROWS, SCREEN_COLUMNS);
  // The throw reaches leaving_engine_screen, which leaves the screen before the program ends with
  // status 1.
  end_engine(ENGINE_FAILURE_STATUS);
}

void control_file_error(const std::string& message, const std::string& detail) {
  std::vector<MessageLine> lines{{12, message}};
  if (!detail.empty()) lines.push_back({13, detail});
  engine_fail_boxed(1, 17, lines);
}

}  // namespace korvan
