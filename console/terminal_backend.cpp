// The terminal back end: shows the 80 x 25 grid through ncurses on the terminal's normal
// screen and reads the terminal's keys; what the keys mean (key_translation), what each byte
// shows as (glyphs), how each attribute shows (terminal_colours) and how a signal gives the
// terminal back (terminal_signals) live in modules of their own. Nothing else includes ncurses.
//
// There is one terminal per process, so its state lives at file level: a second back end
// made while the first is still installed takes the same terminal over, and the exit handlers
// can restore it without reaching into a back end object.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/console_session.h"
#include "console/glyphs.h"
#include "console/key_translation.h"
#include "console/program_end.h"
#include "console/screen.h"
#include "console/terminal_colours.h"
#include "console/terminal_signals.h"

// Last, since its key macros (KEY_UP...) would replace the system's own key constants. The
// pseudo-function macros of curses (move, clear, refresh...) would clash with the standard
// library and with the system's own names; the functions remain.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

// Key translation knows the curses codes by value; these are the ones it knows.
static_assert(korvan::curses_key::down == KEY_DOWN && korvan::curses_key::up == KEY_UP &&
              korvan::curses_key::left == KEY_LEFT && korvan::curses_key::right == KEY_RIGHT &&
              korvan::curses_key::home == KEY_HOME && korvan::curses_key::backspace == KEY_BACKSPACE &&
              korvan::curses_key::function0 == KEY_F0 && korvan::curses_key::remove == KEY_DC &&
              korvan::curses_key::insert == KEY_IC && korvan::curses_key::page_down == KEY_NPAGE &&
              korvan::curses_key::page_up == KEY_PPAGE && korvan::curses_key::enter == KEY_ENTER &&
              korvan::curses_key::home_down == KEY_LL && korvan::curses_key::back_tab == KEY_BTAB &&
              korvan::curses_key::end == KEY_END && korvan::curses_key::find == KEY_FIND &&
              korvan::curses_key::select == KEY_SELECT && korvan::curses_key::resize == KEY_RESIZE);
// The colour pairs are given in the terminal's colour numbers, which are the curses ones.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 && COLOR_BLUE == 4 &&
              COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

namespace korvan {

namespace {

// ---------------------------------------------------------------------------------------
// Colours and keys

struct CursesLook {
  attr_t attributes = A_NORMAL;
  short pair = 0;
};

ColourDepth set_up_colours() {
  if (!has_colors() || start_color() != OK) return ColourDepth::none;
  // Pair 0 keeps the terminal's own colours for whatever lies outside the grid.
  use_default_colors();
  const ColourDepth depth = colour_depth(COLORS, COLOR_PAIRS);
  for (const ColourPair& pair : colour_pairs(depth, COLOR_PAIRS)) {
    init_pair(pair.number, pair.foreground, pair.background);
  }
  return depth;
}

CursesLook curses_look(std::uint8_t attribute, ColourDepth depth) {
  const CellLook look = look_of(attribute, depth, COLOR_PAIRS);
  CursesLook result;
  result.pair = look.pair;
  if (look.bold) result.attributes = A_BOLD;
  if (look.reverse) result.attributes = A_REVERSE;
  return result;
}

void bind_extra_keys() {
  for (const KeyBinding& binding : extra_key_bindings()) {
    // Replaces whatever the terminfo entry bound the sequence to (xterm calls ESC[4~ Select).
    define_key(binding.sequence, 0);
    define_key(binding.sequence, binding.code);
  }
}

// ---------------------------------------------------------------------------------------
// Terminal state

// Strips the padding delays ("$<5>") out of a terminfo string that is written directly.
std::string without_padding(const char* capability) {
  std::string text;
  if (capability == nullptr) return text;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    text.push_back(*p);
  }
  return text;
}

char* capability(const char* name) {
  char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

struct Terminal {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;
  int output_fd = -1;
  int input_fd = STDIN_FILENO;
  const void* owner = nullptr;  // the back end now using the terminal
  bool in_curses = false;
  bool utf8 = false;
  ColourDepth depth = ColourDepth::none;
  std::array<CursesLook, 256> looks{};
  std::array<wchar_t, 256> glyphs{};
  // What stdscr holds, so that only changed rows are rewritten.
  CellGrid drawn{};
  bool drawn_valid = false;
  int drawn_lines = 0;
  int drawn_columns = 0;
  int cursor_shown = -1;  // last curs_set value, -1 when unknown
  std::deque<std::uint16_t> keys;    // keys read ahead by key_waiting
  std::deque<TerminalInput> inputs;  // inputs read behind an Esc and not yet used
  std::string reset_text;            // default colours and attributes, visible cursor, keypad off
  std::string clear_text;
  std::string move_bottom_capability;
  std::string clear_line_text;
};

Terminal* terminal = nullptr;  // made once, kept for the life of the process

// The bytes a signal handler writes: cancel any half-written sequence, reset colours and
// cursor, and leave the cursor on a cleared bottom line for the shell's prompt.
void update_signal_text() {
  std::string text = "\030" + terminal->reset_text;
  if (!terminal->move_bottom_capability.empty()) {
    text += without_padding(tiparm(terminal->move_bottom_capability.c_str(), std::max(LINES - 1, 0), 0));
  }
  text += "\r" + terminal->clear_line_text;
  set_terminal_restore_text(text);
}

// Leaves curses mode; the terminal keeps what is on it.
void leave_curses() {
  if (terminal == nullptr || !terminal->in_curses) return;
  curs_set(1);
  endwin();
  terminal->in_curses = false;
  terminal->cursor_shown = -1;
  set_terminal_taken(false);
}

std::terminate_handler previous_terminate = nullptr;

// An exception nobody caught must not leave the terminal raw.
void restore_on_terminate() {
  leave_curses();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void restore_at_exit() { leave_curses(); }

void enter_curses() {
  Terminal& t = *terminal;
  if (t.in_curses) return;
  // After endwin the terminal may show anything: repaint it all.
  clearok(curscr, TRUE);
  t.drawn_valid = false;
  t.in_curses = true;
  set_terminal_taken(true);
}

bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Wide characters need the user's character type; a program that chose one keeps it.
  if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
    std::setlocale(LC_CTYPE, "");
  }
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool open_terminal() {
  auto t = std::make_unique<Terminal>();
  t->output = stdout;
  if (!isatty(STDOUT_FILENO)) {
    t->output = std::fopen("/dev/tty", "w");
    if (t->output == nullptr) return false;
  }
  t->output_fd = fileno(t->output);
  t->utf8 = locale_is_utf8();
  install_terminal_restore(t->input_fd, t->output_fd);
  // The size always comes from the terminal itself, also after a resize; LINES and COLUMNS
  // exported by a shell would otherwise pin it.
  use_env(FALSE);
  use_tioctl(TRUE);
  t->screen = newterm(nullptr, t->output, stdin);
  if (t->screen == nullptr) {
    if (t->output != stdout) std::fclose(t->output);
    return false;
  }
  set_term(t->screen);
  set_terminal_taken(true);  // from here a signal restores the tty modes

  // The grid is drawn on the normal screen so that it stays up between programs. newterm
  // has already queued the switch to the alternate screen: blank the two strings in the
  // loaded entry so that endwin and later refreshes never switch, and once the queued switch
  // is out, switch straight back.
  char* enter_alternate = capability("smcup");
  char* leave_alternate = capability("rmcup");
  const std::string leave_text = without_padding(leave_alternate);
  const bool switched = enter_alternate != nullptr && *enter_alternate != '\0';
  if (enter_alternate != nullptr) enter_alternate[0] = '\0';
  if (leave_alternate != nullptr) leave_alternate[0] = '\0';

  cbreak();  // not raw: Ctrl-C still interrupts
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(ESCAPE_DELAY_MS);
  bind_extra_keys();

  t->depth = set_up_colours();
  for (int attribute = 0; attribute < 256; ++attribute) {
    t->looks[static_cast<std::size_t>(attribute)] = curses_look(static_cast<std::uint8_t>(attribute), t->depth);
  }
  t->glyphs = glyph_table(t->utf8);

  t->reset_text = without_padding(capability("op")) + without_padding(capability("sgr0")) +
                  without_padding(capability("cnorm")) + without_padding(capability("rmkx"));
  t->clear_text = without_padding(capability("clear"));
  if (const char* cup = capability("cup")) t->move_bottom_capability = cup;
  t->clear_line_text = without_padding(capability("el"));

  wrefresh(stdscr);  // sends what newterm queued
  if (switched) {
    write_all(t->output_fd, leave_text.data(), leave_text.size());
    clearok(curscr, TRUE);  // the normal screen still shows the shell
  }

  t->in_curses = true;
  terminal = t.release();
  set_terminal_taken(true);
  update_signal_text();
  std::atexit(restore_at_exit);
  previous_terminate = std::set_terminate(restore_on_terminate);
  return true;
}

// Follows a size change that ncurses has not yet noticed (it learns of one only while
// reading keys), so that output during a long computation adapts at once.
void follow_terminal_size() {
  winsize size{};
  if (ioctl(terminal->output_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != LINES || size.ws_col != COLS) resizeterm(size.ws_row, size.ws_col);
}

bool terminal_fits() { return LINES >= SCREEN_ROWS && COLS >= SCREEN_COLUMNS; }

void show_cursor(int visibility) {
  if (terminal->cursor_shown == visibility) return;
  curs_set(visibility);
  terminal->cursor_shown = visibility;
}

// The notice shown instead of the grid, word-wrapped if even it does not fit.
void draw_too_small_notice() {
  char text[160];
  std::snprintf(text, sizeof text, "KORVAN needs at least %d x %d; this terminal is %d x %d. Please enlarge it.",
                SCREEN_COLUMNS, SCREEN_ROWS, COLS, LINES);
  const std::string message = text;
  int row = 0;
  std::size_t start = 0;
  const auto width = static_cast<std::size_t>(std::max(COLS, 1));
  while (start < message.size() && row < LINES) {
    std::size_t length = std::min(width, message.size() - start);
    if (start + length < message.size()) {
      const std::size_t space = message.rfind(' ', start + length);
      if (space != std::string::npos && space > start) length = space - start;
    }
    mvwaddnstr(stdscr, row++, 0, message.c_str() + start, static_cast<int>(length));
    start += length;
    while (start < message.size() && message[start] == ' ') ++start;
  }
}

void draw_row(const Terminal& t, const std::array<Cell, SCREEN_COLUMNS>& row, int row_number) {
  std::array<cchar_t, SCREEN_COLUMNS> cells{};
  for (int column = 0; column < SCREEN_COLUMNS; ++column) {
    const Cell& cell = row[static_cast<std::size_t>(column)];
    const CursesLook& look = t.looks[cell.attribute];
    const wchar_t text[2] = {t.glyphs[cell.character], L'\0'};
    setcchar(&cells[static_cast<std::size_t>(column)], text, look.attributes, look.pair, nullptr);
  }
  // Writing the whole row at once neither moves the cursor nor wraps at the bottom corner.
  mvwadd_wchnstr(stdscr, row_number, 0, cells.data(), SCREEN_COLUMNS);
}

void draw(const ScreenState& screen) {
  Terminal& t = *terminal;
  enter_curses();
  follow_terminal_size();
  if (LINES != t.drawn_lines || COLS != t.drawn_columns) {
    t.drawn_lines = LINES;
    t.drawn_columns = COLS;
    t.drawn_valid = false;
    update_signal_text();
  }
  if (!t.drawn_valid) werase(stdscr);
  if (!terminal_fits()) {
    if (!t.drawn_valid) draw_too_small_notice();
    t.drawn_valid = true;
    show_cursor(0);
    leaveok(stdscr, TRUE);
    wrefresh(stdscr);
    return;
  }
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const auto& cells = screen.cells[static_cast<std::size_t>(row)];
    if (t.drawn_valid && std::memcmp(&cells, &t.drawn[static_cast<std::size_t>(row)], sizeof cells) == 0) continue;
    draw_row(t, cells, row);
  }
  t.drawn = screen.cells;
  t.drawn_valid = true;
  if (screen.cursor_visible) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, std::clamp(screen.cursor_row, 0, SCREEN_ROWS - 1),
          std::clamp(screen.cursor_column, 0, SCREEN_COLUMNS - 1));
    show_cursor(1);
  } else {
    leaveok(stdscr, TRUE);
    show_cursor(0);
  }
  wrefresh(stdscr);
}

// Reads one input: the next one left waiting behind an Esc, else one from curses (a character
// or a key code); none when nothing comes (at once, without waiting).
std::optional<TerminalInput> next_input(bool wait) {
  if (!terminal->inputs.empty()) {
    const TerminalInput input = terminal->inputs.front();
    terminal->inputs.pop_front();
    return input;
  }
  nodelay(stdscr, wait ? FALSE : TRUE);
  wint_t value = 0;
  const int kind = wget_wch(stdscr, &value);
  if (kind == ERR) return std::nullopt;
  return TerminalInput{kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
}

// The system's code for one input, or NO_KEY for an input to drop. Behind an Esc, the inputs
// already waiting (what came within the Esc delay) go to the translation too; those it leaves
// are read next.
std::uint16_t translate(const TerminalInput& input) {
  if (!looks_behind(input)) return translate_input(std::span(&input, 1)).key;
  std::vector<TerminalInput> waiting{input};
  while (waiting.size() < LONGEST_KEY_INPUTS) {
    const std::optional<TerminalInput> next = next_input(false);
    if (!next) break;
    waiting.push_back(*next);
  }
  const KeyTranslation translation = translate_input(waiting);
  const auto unused = waiting.begin() + static_cast<std::ptrdiff_t>(translation.inputs_used);
  terminal->inputs.insert(terminal->inputs.begin(), unused, waiting.end());
  return translation.key;
}

void redraw_after_resize(const ScreenState& screen) {
  terminal->drawn_valid = false;
  clearok(curscr, TRUE);
  draw(screen);
}

// Reads keys until one the system knows arrives (returned) or, without waiting, none is
// left (NO_KEY). A resize repaints; keys pressed while the terminal is too small are dropped.
std::uint16_t next_key(const ScreenState& screen, bool wait) {
  int failures = 0;
  for (;;) {
    const std::optional<TerminalInput> input = next_input(wait);
    if (!input) {
      if (!wait) return NO_KEY;
      // A blocking read fails over and over only when the terminal has gone away.
      if (!isatty(terminal->input_fd) || ++failures > 100) {
        leave_curses();
        end_program(TERMINAL_LOST_STATUS);
      }
      continue;
    }
    failures = 0;
    if (input->key_code && static_cast<int>(input->value) == curses_key::resize) {
      terminal->keys.clear();
      redraw_after_resize(screen);
      continue;
    }
    if (!terminal_fits()) continue;
    const std::uint16_t key = translate(*input);
    if (key != NO_KEY) return key;
  }
}

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend() {
    terminal->owner = this;
    terminal->drawn_valid = false;
    terminal->keys.clear();
  }
  ~TerminalBackend() override {
    if (owns_terminal()) leave_curses();
  }
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  bool has_terminal() const override { return true; }

  void present(const ScreenState& screen) override {
    last_screen_ = &screen;
    draw(screen);
  }

  std::uint16_t read_key(const ScreenState& screen) override {
    present(screen);
    if (!terminal->keys.empty() && terminal_fits()) {
      const std::uint16_t key = terminal->keys.front();
      terminal->keys.pop_front();
      return key;
    }
    return next_key(screen, true);
  }

  bool key_waiting(const ScreenState& screen) override {
    if (!terminal->in_curses) present(screen);
    if (!terminal->keys.empty()) return true;
    const std::uint16_t key = next_key(screen, false);
    if (key == NO_KEY) return false;
    terminal->keys.push_back(key);
    return true;
  }

  void beep() override { ::beep(); }

  void restore_video_mode() override {
    leave_curses();
    const std::string text = terminal->reset_text + terminal->clear_text;
    write_all(terminal->output_fd, text.data(), text.size());
  }

  void shut_down() override {
    if (!owns_terminal() || !terminal->in_curses) return;
    if (last_screen_ != nullptr) draw(*last_screen_);
    leave_curses();
  }

  void wait_milliseconds(int milliseconds) override {
    if (milliseconds <= 0) return;
    if (last_screen_ != nullptr && terminal->in_curses) draw(*last_screen_);
    // Sliced, so that a resize during a long pause is shown at once; keys stay waiting.
    constexpr int SLICE_MS = 50;
    for (int left = milliseconds; left > 0; left -= SLICE_MS) {
      napms(std::min(left, SLICE_MS));
      if (last_screen_ == nullptr || !terminal->in_curses) continue;
      const int lines = LINES;
      const int columns = COLS;
      follow_terminal_size();
      if (lines != LINES || columns != COLS) draw(*last_screen_);
    }
  }

 private:
  bool owns_terminal() const { return terminal != nullptr && terminal->owner == this; }
  const ScreenState* last_screen_ = nullptr;
};

}  // namespace

std::unique_ptr<ConsoleBackend> make_terminal_backend() {
  if (terminal == nullptr && !open_terminal()) return nullptr;
  return std::make_unique<TerminalBackend>();
}

}  // namespace korvan
