// The text screen and keyboard shared by every program of the system.
//
// The screen is an 80 x 25 grid of cells, each a character byte and an attribute byte.
// Colours are painted straight into the attribute bytes (`fill_attribute`), blanks straight
// into the character bytes (`clear_screen`, `clear_line_from`); text is printed at the
// cursor and changes only character bytes, so that it takes the colours already painted.
// A back end (the terminal, a headless stand-in, or the test back end) shows the grid and
// supplies the keys.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvan {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

// Key codes: a character key gives its character code, a key without a character its
// keyboard scan code times 256.
constexpr std::uint16_t KEY_F1 = 0x3B00;
constexpr std::uint16_t KEY_UP = 0x4800;
constexpr std::uint16_t KEY_LEFT = 0x4B00;
constexpr std::uint16_t KEY_RIGHT = 0x4D00;
constexpr std::uint16_t KEY_END = 0x4F00;
constexpr std::uint16_t KEY_DOWN = 0x5000;
constexpr std::uint16_t KEY_INS = 0x5200;
constexpr std::uint16_t KEY_DEL = 0x5300;
constexpr std::uint16_t KEY_HOME = 0x4700;
constexpr std::uint16_t KEY_PGUP = 0x4900;
constexpr std::uint16_t KEY_PGDN = 0x5100;
constexpr std::uint16_t KEY_ENTER = 13;
constexpr std::uint16_t KEY_ESC = 27;
constexpr std::uint16_t KEY_BACKSPACE = 8;

// Attributes the system paints besides the screen colour.
constexpr std::uint8_t ATTRIBUTE_REVERSE = 0x70;    // black on light grey: status and prompt rows
constexpr std::uint8_t ATTRIBUTE_ERROR_BOX = 0x4F;  // bright white on red: the engine's error boxes
constexpr std::uint8_t ATTRIBUTE_VIDEO_RESET = 0x07;  // light grey on black, after a video mode reset

// The two cursor shapes: (kind, start line, end line).
constexpr int CURSOR_HIDDEN_KIND = 0x20;
constexpr int CURSOR_UNDERLINE_KIND = 7;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = ATTRIBUTE_VIDEO_RESET;
};

using CellGrid = std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS>;

// What a back end needs to show the screen.
struct ScreenState {
  CellGrid cells{};
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = true;
};

// A presentation of the screen and a source of keys.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Whether a person can see the screen and press keys.
  virtual bool has_terminal() const = 0;
  // Shows the screen as it stands now.
  virtual void present(const ScreenState& screen) = 0;
  // Waits for one key press and returns its key code.
  virtual std::uint16_t read_key(const ScreenState& screen) = 0;
  // Whether a key is waiting; never waits and consumes nothing.
  virtual bool key_waiting(const ScreenState& screen) = 0;
  virtual void beep() = 0;
  // Leaves the terminal in its normal mode, cleared, cursor at the top left.
  virtual void restore_video_mode() = 0;
  // Ends the presentation at the end of the program; the last screen stays visible.
  virtual void shut_down() = 0;
  virtual void wait_milliseconds(int milliseconds) = 0;
};

// The attribute of the whole working screen; only its low byte is painted.
extern std::int16_t screen_color;

// Installs the back end that shows the screen; the previous one is shut down. The grid,
// cursor and screen colour start afresh.
void install_console_backend(std::unique_ptr<ConsoleBackend> backend);
// Shuts the back end down (the terminal is given back to the shell).
void shut_down_console();
// The installed back end's answer: false when nobody watches (standard input is no terminal).
bool console_has_terminal();
// The grid and cursor as they stand.
const ScreenState& console_state();

// Paints the whole screen in `color`, which becomes the screen colour; the programs take it from
// "control.00" (read_screen_color in formats/control_file.h).
void init_screen(std::int16_t color);
void fill_attribute(int attribute, int top, int left, int bottom, int right);
void clear_screen();
void clear_line_from(int row, int column);
void set_cursor(int row, int column);
void set_cursor_shape(int kind, int start_line, int end_line);
std::uint16_t get_key();
bool key_waiting();
void flush_keys();
void restore_video_mode();
void wait_milliseconds(int milliseconds);

// Puts a grid and cursor kept aside back on the screen (after a page shown over it).
void put_screen_back(const ScreenState& saved);

// A filter in front of get_key, for screens drawn by code that reads its own keys: it is given
// each key and returns the key to deliver, or 0 to wait for another one. While it runs it is
// out of the way, so that it may read keys itself (for a help page). Installed for the guard's
// lifetime; the filter before it comes back afterwards.
using KeyFilter = std::function<std::uint16_t(std::uint16_t key)>;
class ScopedKeyFilter {
 public:
  explicit ScopedKeyFilter(KeyFilter filter);
  ~ScopedKeyFilter();
  ScopedKeyFilter(const ScopedKeyFilter&) = delete;
  ScopedKeyFilter& operator=(const ScopedKeyFilter&) = delete;

 private:
  KeyFilter previous_;
};

// Formatted output at the cursor. Line feed goes to column 0 of the next row, output past
// the end of the bottom row scrolls the screen up, the bell beeps without taking a cell.
void screen_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Single-character output at the cursor.
void screen_putc(char character);
// Shows what has been written so far (the back ends also do this before every key wait).
void present_screen();

// The 25 rows of the grid as text, one line per row with trailing blanks kept.
std::string screen_text();
std::string screen_row_text(int row);
// The same for a grid kept aside (the test back end keeps the screen of every key wait).
std::string screen_text(const ScreenState& screen);
std::string screen_row_text(const ScreenState& screen, int row);

}  // namespace korvan
