/*
 * Keeps the one screen grid, cursor, back end and key filter in a function-local static Console,
 * and carries out the screen.h operations on it. Output goes through put_one, which handles
 * control characters, wraps at the end of a row and scrolls at the bottom, and changes character
 * bytes only; fill_attribute changes attribute bytes only. The grid is shown when present_screen
 * or wait_milliseconds presents it, or when a back end waits for a key. get_key passes each key
 * through the installed filter, which is moved out of its slot while it runs.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "console/console_session.h"
#include "output/text_format.h"
#include "formats/run_control.h"

namespace korvan {

// The attribute clear_screen paints. install_console_backend resets it to DEFAULT_SCREEN_COLOR,
// and init_screen replaces it.
std::int16_t screen_color = 31;

namespace {

struct Console {
  ScreenState state;
  // The console starts with a headless back end, so output before any install_console_backend
  // still has a grid to go to.
  std::unique_ptr<ConsoleBackend> backend = make_headless_backend();
  KeyFilter key_filter;
};

Console& console() {
  static Console instance;
  return instance;
}

void scroll_up(ScreenState& s) {
  // Rows move up together with their attributes. The new bottom row is blanked in the attributes
  // of the old bottom row, so a painted bottom row keeps its colours.
  const auto bottom_attributes = s.cells[SCREEN_ROWS - 1];
  for (int row = 0; row + 1 < SCREEN_ROWS; ++row) s.cells[row] = s.cells[row + 1];
  for (int column = 0; column < SCREEN_COLUMNS; ++column) {
    s.cells[SCREEN_ROWS - 1][column] = Cell{' ', bottom_attributes[column].attribute};
  }
}

void next_line(ScreenState& s) {
  s.cursor_column = 0;
  // On the bottom row the cursor stays where it is and the grid scrolls instead.
  if (s.cursor_row >= SCREEN_ROWS - 1) {
    s.cursor_row = SCREEN_ROWS - 1;
    scroll_up(s);
  } else {
    ++s.cursor_row;
  }
}

void put_one(char ch) {
  ScreenState& s = console().state;
  const auto byte = static_cast<std::uint8_t>(ch);
  switch (byte) {
    case '\n':
      next_line(s);
      return;
    case '\r':
      s.cursor_column = 0;
      return;
    case 7:
      console().backend->beep();
      return;
    case '\b':
      if (s.cursor_column > 0) --s.cursor_column;
      return;
    case '\t': {
      // Blanks up to the next stop, counted before any of them is written: the last stop
      // of a row lies at its end, where the cursor wraps to column 0 as after any character.
      const int column = std::clamp(s.cursor_column, 0, SCREEN_COLUMNS - 1);
      // For example, from column 5 three blanks reach column 8, and from column 76 four blanks are
      // written, the last of them wrapping the cursor to the next row.
      for (int blanks = 8 - column % 8; blanks > 0; --blanks) put_one(' ');
      return;
    }
    default:
      break;
  }
  // The cursor may have been placed outside the grid by a careless caller; clamp it.
  s.cursor_row = std::clamp(s.cursor_row, 0, SCREEN_ROWS - 1);
  s.cursor_column = std::clamp(s.cursor_column, 0, SCREEN_COLUMNS - 1);
  // Only the character byte is written, so the character takes the attribute already painted in
  // that cell.
  s.cells[s.cursor_row][s.cursor_column].character = byte;
  // A character in column 79 moves the cursor to column 0 of the next row, and on the bottom row
  // it scrolls the screen.
  if (++s.cursor_column >= SCREEN_COLUMNS) next_line(s);
}

}  // namespace

void install_console_backend(std::unique_ptr<ConsoleBackend> backend) {
  Console& c = console();
  // The old back end is shut down before it is replaced; a null argument installs a headless one.
  c.backend->shut_down();
  c.backend = backend ? std::move(backend) : make_headless_backend();
  c.state = ScreenState{};
  screen_color = DEFAULT_SCREEN_COLOR;
}

void shut_down_console() { console().backend->shut_down(); }

bool console_has_terminal() { return console().backend->has_terminal(); }

const ScreenState& console_state() { return console().state; }

void init_screen(std::int16_t color) {
  screen_color = color;
  fill_attribute(screen_color, 1, 1, SCREEN_ROWS, SCREEN_COLUMNS);
}

void fill_attribute(int attribute, int top, int left, int bottom, int right) {
  // Converts 1-based inclusive bounds to 0-based ones and clamps each onto the grid, so (1, 1, 25,
  // 80) covers the whole screen and out-of-range bounds are pulled to the edges. Only the
  // attribute's low byte is stored.
  top = std::clamp(top - 1, 0, SCREEN_ROWS - 1);
  bottom = std::clamp(bottom - 1, 0, SCREEN_ROWS - 1);
  left = std::clamp(left - 1, 0, SCREEN_COLUMNS - 1);
  right = std::clamp(right - 1, 0, SCREEN_COLUMNS - 1);
  auto& cells = console().state.cells;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      cells[row][column].attribute = static_cast<std::uint8_t>(attribute & 0xFF);
    }
  }
}

void clear_screen() {
  fill_attribute(screen_color, 1, 1, SCREEN_ROWS, SCREEN_COLUMNS);
  for (auto& row : console().state.cells) {
    for (auto& cell : row) cell.character = ' ';
  }
}

void clear_line_from(int row, int column) {
  // Callers pass rows 0..24 and columns 0..79; anything else would fall outside the grid.
  if (row < 0 || row >= SCREEN_ROWS) return;
  auto& cells = console().state.cells[row];
  for (int c = std::max(column, 0); c < SCREEN_COLUMNS; ++c) cells[c].character = ' ';
}

void set_cursor(int row, int column) {
  ScreenState& s = console().state;
  // Nothing is clamped here; put_one clamps the cursor when the next character is written.
  s.cursor_row = row;
  s.cursor_column = column;
}

void set_cursor_shape(int kind, int /*start_line*/, int /*end_line*/) {
  // Kind 0x20 sets the cursor-off bit; every other kind shows the cursor.
  console().state.cursor_visible = (kind & 0x20) == 0;
}

std::uint16_t get_key() {
  Console& c = console();
  for (;;) {
    // The back end gets the state so it can present the grid before it waits.
    const std::uint16_t key = c.backend->read_key(c.state);
    if (!c.key_filter) return key;
    // The filter steps aside while it runs, and is back however it ends.
    struct Aside {
      KeyFilter& slot;
      KeyFilter filter;
      ~Aside() { slot = std::move(filter); }
    } aside{c.key_filter, std::move(c.key_filter)};
    c.key_filter = nullptr;
    const std::uint16_t delivered = aside.filter(key);
    if (delivered != 0) return delivered;
  }
}

void put_screen_back(const ScreenState& saved) { console().state = saved; }

// The filter it replaces is kept and put back by the destructor, so nested guards restore filters
// in reverse order.
ScopedKeyFilter::ScopedKeyFilter(KeyFilter filter) : previous_(std::move(console().key_filter)) {
  console().key_filter = std::move(filter);
}

ScopedKeyFilter::~ScopedKeyFilter() { console().key_filter = std::move(previous_); }

bool key_waiting() {
  Console& c = console();
  return c.backend->key_waiting(c.state);
}

void flush_keys() {
  Console& c = console();
  while (c.backend->key_waiting(c.state)) c.backend->read_key(c.state);
}

void restore_video_mode() {
  Console& c = console();
  // The grid is blanked in ATTRIBUTE_VIDEO_RESET and the cursor goes home, matching what the back
  // end leaves on the terminal.
  for (auto& row : c.state.cells) row.fill(Cell{' ', ATTRIBUTE_VIDEO_RESET});
  c.state.cursor_row = 0;
  c.state.cursor_column = 0;
  c.state.cursor_visible = true;
  c.backend->restore_video_mode();
}

void wait_milliseconds(int milliseconds) {
  Console& c = console();
  // The grid is presented before the pause, so the wait shows the screen as it stands.
  c.backend->present(c.state);
  c.backend->wait_milliseconds(milliseconds);
}

void screen_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The whole text is formatted first, then each byte goes through put_one, so line feeds, bells,
  // tabs and wrapping all apply.
  const std::string text = string_vprintf(format, args);
  va_end(args);
  for (char c : text) put_one(c);
}

void screen_putc(char character) { put_one(character); }

void present_screen() {
  Console& c = console();
  c.backend->present(c.state);
}

std::string screen_row_text(const ScreenState& screen, int row) {
  std::string text;
  if (row < 0 || row >= SCREEN_ROWS) return text;
  // This gives all 80 cells of the row with trailing blanks kept; a row outside 0..24 gives an
  // empty string.
  for (const Cell& cell : screen.cells[row]) text.push_back(static_cast<char>(cell.character));
  return text;
}

std::string screen_text(const ScreenState& screen) {
  std::string text;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    text += screen_row_text(screen, row);
    // Each of the 25 rows ends in a line feed, the last one included.
    text.push_back('\n');
  }
  return text;
}

std::string screen_row_text(int row) { return screen_row_text(console().state, row); }
std::string screen_text() { return screen_text(console().state); }

}  // namespace korvan
