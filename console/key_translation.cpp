#include "console/key_translation.h"

#include <iterator>

#include "console/glyphs.h"
#include "console/screen.h"

namespace korvan {

namespace {

// PC scan codes of keys the system does not use: they reach the screens as keys of their
// own, so that no unknown key is ever mistaken for one the system acts on.
constexpr std::uint16_t SCAN_HOME = KEY_HOME;
constexpr std::uint16_t SCAN_PAGE_UP = KEY_PGUP;
constexpr std::uint16_t SCAN_PAGE_DOWN = KEY_PGDN;
constexpr std::uint16_t SCAN_F2 = 0x3C00;  // F2..F10 follow on
constexpr std::uint16_t SCAN_F11 = 0x8500;
constexpr std::uint16_t SCAN_F12 = 0x8600;
constexpr std::uint16_t SCAN_BACK_TAB = 0x0F00;

constexpr std::uint32_t ESCAPE = 27;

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

std::uint16_t translate_character(std::uint32_t character) {
  switch (character) {
    case '\r':
    case '\n': return KEY_ENTER;
    case 127:
    case '\b': return KEY_BACKSPACE;
    case 0: return NO_KEY;
    default: return byte_for_character(static_cast<wchar_t>(character));
  }
}

// The inputs an unknown sequence uses after its Esc, or 0 when what follows the Esc starts no
// sequence. Parameter bytes, then one final byte; ESC [ [ x is the Linux console's form of the
// first function keys, ESC O 5 P an older form of modified ones. A key code among them ends
// the sequence and goes with it.
std::size_t unknown_sequence_length(std::span<const TerminalInput> after_escape) {
  if (after_escape.empty() || after_escape[0].key_code) return 0;
  const std::uint32_t introducer = after_escape[0].value;
  if (introducer != '[' && introducer != 'O') return 0;
  const bool control_sequence = introducer == '[';
  std::size_t used = 1;
  for (int count = 0; count < 32 && used < after_escape.size(); ++count) {
    const TerminalInput& part = after_escape[used++];
    if (part.key_code) break;
    const bool parameter = part.value >= 0x20 && part.value <= 0x3F;
    if (count == 0 && control_sequence && part.value == '[') continue;
    if (!parameter) break;
  }
  return used;
}

}  // namespace

std::span<const KeyBinding> extra_key_bindings() { return {std::begin(EXTRA_KEYS), std::end(EXTRA_KEYS)}; }

bool looks_behind(const TerminalInput& input) { return !input.key_code && input.value == ESCAPE; }

KeyTranslation translate_input(std::span<const TerminalInput> waiting) {
  if (waiting.empty()) return {NO_KEY, 0};
  const TerminalInput& first = waiting[0];
  if (first.key_code) return {translate_key_code(static_cast<int>(first.value)), 1};
  if (looks_behind(first)) {
    if (const std::size_t sequence = unknown_sequence_length(waiting.subspan(1)); sequence > 0) {
      return {NO_KEY, 1 + sequence};
    }
  }
  return {translate_character(first.value), 1};
}

}  // namespace korvan
