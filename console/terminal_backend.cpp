// The terminal back end: shows the 80 x 25 grid through ncurses on the terminal's normal
// screen and turns the terminal's key sequences into the system's key codes.
//
// There is one terminal per process, so its state lives at file level: a second back end
// made while the first is still installed takes the same terminal over, and the signal and
// exit handlers can restore it without reaching into a back end object.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <memory>
#include <string>

// The pseudo-function macros of curses (move, clear, refresh...) would clash with the
// standard library and with the system's own names; the functions remain.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

namespace {

// The curses key codes this file translates, copied before their macros are removed: the
// system's own key constants carry the same names.
namespace curses_key {
constexpr int up = KEY_UP;
constexpr int down = KEY_DOWN;
constexpr int left = KEY_LEFT;
constexpr int right = KEY_RIGHT;
constexpr int home = KEY_HOME;
constexpr int end = KEY_END;
constexpr int select = KEY_SELECT;
constexpr int find = KEY_FIND;
constexpr int home_down = KEY_LL;
constexpr int page_up = KEY_PPAGE;
constexpr int page_down = KEY_NPAGE;
constexpr int insert = KEY_IC;
constexpr int remove = KEY_DC;
constexpr int backspace = KEY_BACKSPACE;
constexpr int enter = KEY_ENTER;
constexpr int back_tab = KEY_BTAB;
constexpr int resize = KEY_RESIZE;
constexpr int function0 = KEY_F0;
}  // namespace curses_key

}  // namespace

#undef KEY_UP
#undef KEY_DOWN
#undef KEY_LEFT
#undef KEY_RIGHT
#undef KEY_END
#undef KEY_ENTER
#undef KEY_BACKSPACE
#undef KEY_F1
#undef KEY_HOME

#include "console/console_session.h"
#include "console/program_end.h"
#include "console/screen.h"

namespace korvan {

namespace {

// PC scan codes of keys the system does not use: they reach the screens as keys of their
// own, so that no unknown key is ever mistaken for one the system acts on.
constexpr std::uint16_t SCAN_HOME = korvan::KEY_HOME;
constexpr std::uint16_t SCAN_PAGE_UP = korvan::KEY_PGUP;
constexpr std::uint16_t SCAN_PAGE_DOWN = korvan::KEY_PGDN;
constexpr std::uint16_t SCAN_F2 = 0x3C00;  // F2..F10 follow on
constexpr std::uint16_t SCAN_F11 = 0x8500;
constexpr std::uint16_t SCAN_F12 = 0x8600;
constexpr std::uint16_t SCAN_BACK_TAB = 0x0F00;
constexpr std::uint16_t NO_KEY = 0;  // a key to drop

// Curses codes for the application-keypad keys, which stand for characters; far above the
// codes ncurses hands out itself.
constexpr int KEYPAD_CHARACTER_BASE = 0x6000;

constexpr int ESCAPE_DELAY_MS = 50;

// ---------------------------------------------------------------------------------------
// Glyphs

// The PC character set above 127 in Unicode, so that the screens' line drawing and accented
// letters look as they were drawn.
constexpr std::array<char16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The PC glyphs of the control bytes 1..31 (0 shows blank).
constexpr std::array<char16_t, 32> CP437_LOW = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char16_t CP437_DEL = 0x2302;

// What each byte of the grid shows as. Without a UTF-8 locale only ASCII can be trusted.
std::array<wchar_t, 256> glyph_table(bool utf8) {
  std::array<wchar_t, 256> glyphs{};
  for (int byte = 0; byte < 256; ++byte) {
    wchar_t glyph = L'?';
    if (byte == 0) {
      glyph = L' ';
    } else if (byte >= 32 && byte <= 126) {
      glyph = static_cast<wchar_t>(byte);
    } else if (utf8) {
      glyph = byte < 32 ? CP437_LOW[byte] : byte == 127 ? CP437_DEL : CP437_HIGH[byte - 128];
      // A glyph the locale would draw two cells wide (or not at all) would shift the row.
      if (wcwidth(glyph) != 1) glyph = L'?';
    }
    glyphs[static_cast<std::size_t>(byte)] = glyph;
  }
  return glyphs;
}

// The byte a typed character stands for: the PC character that shows as it, or none.
std::uint16_t byte_for_character(wchar_t character) {
  if (character >= 0 && character < 128) return static_cast<std::uint16_t>(character);
  for (std::size_t i = 0; i < CP437_HIGH.size(); ++i) {
    if (static_cast<wchar_t>(CP437_HIGH[i]) == character) return static_cast<std::uint16_t>(128 + i);
  }
  return NO_KEY;
}

// ---------------------------------------------------------------------------------------
// Colours

enum class ColourDepth { none, eight, sixteen };

// PC colour number (0..7) to curses colour number.
constexpr std::array<short, 8> CURSES_COLOUR = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Rough brightness of the 16 PC colours, for choosing reverse video without colours.
constexpr std::array<int, 16> PC_LUMA = {0, 19, 100, 119, 51, 70, 82, 170, 85, 104, 185, 204, 136, 155, 240, 255};

struct CellLook {
  attr_t attributes = A_NORMAL;
  short pair = 0;
};

short pair_number(int foreground, int background, int colours_per_background) {
  return static_cast<short>(1 + background * colours_per_background + foreground);
}

ColourDepth set_up_colours() {
  if (!has_colors() || start_color() != OK) return ColourDepth::none;
  // Pair 0 keeps the terminal's own colours for whatever lies outside the grid.
  use_default_colors();
  int per_background = 0;
  ColourDepth depth = ColourDepth::none;
  if (COLORS >= 16 && COLOR_PAIRS > 8 * 16) {
    depth = ColourDepth::sixteen;
    per_background = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    depth = ColourDepth::eight;
    per_background = 8;
  } else {
    return ColourDepth::none;
  }
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < per_background; ++foreground) {
      const short pair = pair_number(foreground, background, per_background);
      if (pair >= COLOR_PAIRS) continue;
      const short curses_foreground =
          static_cast<short>(CURSES_COLOUR[static_cast<std::size_t>(foreground & 7)] + (foreground & 8));
      init_pair(pair, curses_foreground, CURSES_COLOUR[static_cast<std::size_t>(background)]);
    }
  }
  return depth;
}

CellLook look_of(std::uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;  // bit 7 would blink; it is ignored
  CellLook look;
  switch (depth) {
    case ColourDepth::none:
      if (PC_LUMA[static_cast<std::size_t>(background)] > PC_LUMA[static_cast<std::size_t>(foreground)]) {
        look.attributes = A_REVERSE;
      }
      break;
    case ColourDepth::eight:
      look.pair = pair_number(foreground & 7, background, 8);
      if (foreground & 8) look.attributes = A_BOLD;
      // A terminal with exactly 64 pairs lacks the last one (light grey on light grey);
      // keep the background and let the text show dark on it.
      if (look.pair >= COLOR_PAIRS) look.pair = pair_number(0, background, 8);
      break;
    case ColourDepth::sixteen:
      look.pair = pair_number(foreground, background, 16);
      break;
  }
  return look;
}

// ---------------------------------------------------------------------------------------
// Key sequences

struct KeyBinding {
  const char* sequence;
  int code;
};

// Sequences terminals send whatever their terminfo entry says, bound so that they arrive
// as keys rather than as Esc followed by characters.
const KeyBinding EXTRA_KEYS[] = {
    {"\033[A", curses_key::up},       {"\033[B", curses_key::down},   {"\033[C", curses_key::right},
    {"\033[D", curses_key::left},     {"\033OA", curses_key::up},     {"\033OB", curses_key::down},
    {"\033OC", curses_key::right},    {"\033OD", curses_key::left},   {"\033[4~", curses_key::end},
    {"\033[F", curses_key::end},      {"\033OF", curses_key::end},    {"\033[8~", curses_key::end},
    {"\033[1~", curses_key::home},    {"\033[7~", curses_key::home},  {"\033[H", curses_key::home},
    {"\033OH", curses_key::home},     {"\033OP", curses_key::function0 + 1},
    {"\033[11~", curses_key::function0 + 1},                          {"\033[[A", curses_key::function0 + 1},
    {"\033[2~", curses_key::insert},  {"\033[3~", curses_key::remove}, {"\033[5~", curses_key::page_up},
    {"\033[6~", curses_key::page_down},
    // The application keypad.
    {"\033OM", KEYPAD_CHARACTER_BASE + '\r'}, {"\033Oj", KEYPAD_CHARACTER_BASE + '*'},
    {"\033Ok", KEYPAD_CHARACTER_BASE + '+'},  {"\033Ol", KEYPAD_CHARACTER_BASE + ','},
    {"\033Om", KEYPAD_CHARACTER_BASE + '-'},  {"\033On", KEYPAD_CHARACTER_BASE + '.'},
    {"\033Oo", KEYPAD_CHARACTER_BASE + '/'},  {"\033OX", KEYPAD_CHARACTER_BASE + '='},
    {"\033Op", KEYPAD_CHARACTER_BASE + '0'},  {"\033Oq", KEYPAD_CHARACTER_BASE + '1'},
    {"\033Or", KEYPAD_CHARACTER_BASE + '2'},  {"\033Os", KEYPAD_CHARACTER_BASE + '3'},
    {"\033Ot", KEYPAD_CHARACTER_BASE + '4'},  {"\033Ou", KEYPAD_CHARACTER_BASE + '5'},
    {"\033Ov", KEYPAD_CHARACTER_BASE + '6'},  {"\033Ow", KEYPAD_CHARACTER_BASE + '7'},
    {"\033Ox", KEYPAD_CHARACTER_BASE + '8'},  {"\033Oy", KEYPAD_CHARACTER_BASE + '9'},
};

void bind_extra_keys() {
  for (const KeyBinding& binding : EXTRA_KEYS) {
    // Replaces whatever the terminfo entry bound the sequence to (xterm calls ESC[4~ Select).
    define_key(binding.sequence, 0);
    define_key(binding.sequence, binding.code);
  }
}

std::uint16_t translate_key_code(int code) {
  switch (code) {
    case curses_key::up: return KEY_UP;
    case curses_key::down: return KEY_DOWN;
    case curses_key::left: return KEY_LEFT;
    case curses_key::right: return KEY_RIGHT;
    case curses_key::end:
    case curses_key::select:
    case curses_key::home_down: return KEY_END;
    case curses_key::home:
    case curses_key::find: return SCAN_HOME;
    case curses_key::page_up: return SCAN_PAGE_UP;
    case curses_key::page_down: return SCAN_PAGE_DOWN;
    case curses_key::insert: return KEY_INS;
    case curses_key::remove: return KEY_DEL;
    case curses_key::backspace: return KEY_BACKSPACE;
    case curses_key::enter: return KEY_ENTER;
    case curses_key::back_tab: return SCAN_BACK_TAB;
    case curses_key::function0 + 1: return KEY_F1;
    case curses_key::function0 + 11: return SCAN_F11;
    case curses_key::function0 + 12: return SCAN_F12;
    default: break;
  }
  if (code >= curses_key::function0 + 2 && code <= curses_key::function0 + 10) {
    return static_cast<std::uint16_t>(SCAN_F2 + (code - curses_key::function0 - 2) * 0x100);
  }
  if (code > KEYPAD_CHARACTER_BASE && code < KEYPAD_CHARACTER_BASE + 128) {
    return static_cast<std::uint16_t>(code - KEYPAD_CHARACTER_BASE);
  }
  return NO_KEY;  // shifted and other modified keys, mouse events and the like
}

std::uint16_t translate_character(wint_t character) {
  switch (character) {
    case '\r':
    case '\n': return KEY_ENTER;
    case 127:
    case '\b': return KEY_BACKSPACE;
    case 0: return NO_KEY;
    default: return byte_for_character(static_cast<wchar_t>(character));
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

// Read by the signal handlers, so only plain data: whether curses mode is on, the tty modes
// of the shell, and the bytes that put the terminal right.
volatile std::sig_atomic_t curses_mode_on = 0;
int signal_output_fd = -1;
int signal_input_fd = -1;
termios shell_modes{};
bool have_shell_modes = false;
char signal_text[512];
std::size_t signal_text_length = 0;

// Signals that end the program from outside, and the crashes. A crash handler that was there
// first (a sanitizer's, which prints its report) is kept and called after the terminal is put
// right.
constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crash_previous[std::size(CRASH_SIGNALS)];
// Lets the crash handler run when the stack itself has overflowed.
alignas(16) char crash_stack[64 * 1024];

struct Terminal {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;
  int output_fd = -1;
  int input_fd = STDIN_FILENO;
  const void* owner = nullptr;  // the back end now using the terminal
  bool in_curses = false;
  bool utf8 = false;
  ColourDepth depth = ColourDepth::none;
  std::array<CellLook, 256> looks{};
  std::array<wchar_t, 256> glyphs{};
  // What stdscr holds, so that only changed rows are rewritten.
  CellGrid drawn{};
  bool drawn_valid = false;
  int drawn_lines = 0;
  int drawn_columns = 0;
  int cursor_shown = -1;  // last curs_set value, -1 when unknown
  std::deque<std::uint16_t> keys;  // keys read ahead by key_waiting
  std::string reset_text;          // default colours and attributes, visible cursor, keypad off
  std::string clear_text;
  std::string move_bottom_capability;
  std::string clear_line_text;
};

Terminal* terminal = nullptr;  // made once, kept for the life of the process

// The bytes the signal handler writes: cancel any half-written sequence, reset colours and
// cursor, and leave the cursor on a cleared bottom line for the shell's prompt.
void update_signal_text() {
  std::string text = "\030" + terminal->reset_text;
  if (!terminal->move_bottom_capability.empty()) {
    text += without_padding(tiparm(terminal->move_bottom_capability.c_str(), std::max(LINES - 1, 0), 0));
  }
  text += "\r" + terminal->clear_line_text;
  text.resize(std::min(text.size(), sizeof signal_text));
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  for (int sig : TERMINATION_SIGNALS) sigaddset(&block, sig);
  sigaddset(&block, SIGABRT);
  sigprocmask(SIG_BLOCK, &block, &previous);
  std::memcpy(signal_text, text.data(), text.size());
  signal_text_length = text.size();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

const struct sigaction* previous_crash_action(int sig) {
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    if (CRASH_SIGNALS[i] == sig) return &crash_previous[i];
  }
  return nullptr;
}

// Async-signal-safe: the shell's tty modes and the bytes prepared beforehand.
void put_terminal_right() {
  if (!curses_mode_on) return;
  curses_mode_on = 0;
  if (have_shell_modes) tcsetattr(signal_input_fd, TCSANOW, &shell_modes);
  write_all(signal_output_fd, signal_text, signal_text_length);
}

// Puts the terminal right, then lets the signal take its course: the handler that was there
// before, if any, and then the default action (the end of the process, a core for a crash).
extern "C" void restore_on_signal(int sig, siginfo_t* info, void* context) {
  put_terminal_right();
  if (const struct sigaction* previous = previous_crash_action(sig)) {
    if ((previous->sa_flags & SA_SIGINFO) != 0) {
      if (previous->sa_sigaction != nullptr) previous->sa_sigaction(sig, info, context);
    } else if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
      previous->sa_handler(sig);
    }
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(sig);
}

void install_handler(int sig, int extra_flags) {
  struct sigaction action {};
  action.sa_sigaction = restore_on_signal;
  action.sa_flags = SA_SIGINFO | extra_flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void install_signal_handlers() {
  for (int sig : TERMINATION_SIGNALS) {
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    // A signal the program was told to ignore (nohup) or already handles is left alone.
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
    install_handler(sig, 0);
  }
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t alternate{};
    alternate.ss_sp = crash_stack;
    alternate.ss_size = sizeof crash_stack;
    sigaltstack(&alternate, nullptr);
  }
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    struct sigaction& previous = crash_previous[i];
    sigaction(CRASH_SIGNALS[i], nullptr, &previous);
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction == restore_on_signal) continue;
    install_handler(CRASH_SIGNALS[i], SA_ONSTACK);
  }
}

// Leaves curses mode; the terminal keeps what is on it.
void leave_curses() {
  if (terminal == nullptr || !terminal->in_curses) return;
  curs_set(1);
  endwin();
  terminal->in_curses = false;
  terminal->cursor_shown = -1;
  curses_mode_on = 0;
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
  curses_mode_on = 1;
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
  have_shell_modes = tcgetattr(t->input_fd, &shell_modes) == 0;
  signal_input_fd = t->input_fd;
  signal_output_fd = t->output_fd;

  install_signal_handlers();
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
  curses_mode_on = 1;  // from here a signal restores the tty modes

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
    t->looks[static_cast<std::size_t>(attribute)] = look_of(static_cast<std::uint8_t>(attribute), t->depth);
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
  curses_mode_on = 1;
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
    const CellLook& look = t.looks[cell.attribute];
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

// Reads one input from curses: a character or a key code.
struct Input {
  int kind = ERR;  // OK for a character, KEY_CODE_YES for a key code, ERR for none
  wint_t value = 0;
};

Input next_input(bool wait) {
  nodelay(stdscr, wait ? FALSE : TRUE);
  Input input;
  input.kind = wget_wch(stdscr, &input.value);
  return input;
}

// Esc with bytes right behind it is a sequence no binding knew (a modified or unusual
// function key): swallow the rest of it, so that it is not taken for Esc and characters.
bool swallow_unknown_sequence() {
  const Input next = next_input(false);
  if (next.kind == ERR) return false;
  if (next.kind != OK || (next.value != '[' && next.value != 'O')) {
    if (next.kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(next.value));
    } else {
      unget_wch(static_cast<wchar_t>(next.value));
    }
    return false;
  }
  // Parameter bytes, then one final byte; ESC [ [ x is the Linux console's form of the
  // first function keys, ESC O 5 P an older form of modified ones.
  const bool control_sequence = next.value == '[';
  for (int count = 0; count < 32; ++count) {
    const Input part = next_input(false);
    if (part.kind != OK) break;
    const bool parameter = part.value >= 0x20 && part.value <= 0x3F;
    if (count == 0 && control_sequence && part.value == '[') continue;
    if (!parameter) break;
  }
  return true;
}

// The system's code for one input, or NO_KEY for an input to drop.
std::uint16_t translate(const Input& input) {
  if (input.kind == KEY_CODE_YES) return translate_key_code(static_cast<int>(input.value));
  if (input.value == 27 && swallow_unknown_sequence()) return NO_KEY;
  return translate_character(input.value);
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
    const Input input = next_input(wait);
    if (input.kind == ERR) {
      if (!wait) return NO_KEY;
      // A blocking read fails over and over only when the terminal has gone away.
      if (!isatty(terminal->input_fd) || ++failures > 100) {
        leave_curses();
        end_program(TERMINAL_LOST_STATUS);
      }
      continue;
    }
    failures = 0;
    if (input.kind == KEY_CODE_YES && static_cast<int>(input.value) == curses_key::resize) {
      terminal->keys.clear();
      redraw_after_resize(screen);
      continue;
    }
    if (!terminal_fits()) continue;
    const std::uint16_t key = translate(input);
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
