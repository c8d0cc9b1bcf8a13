// Key translation in-process: what the terminal back end reads (characters, curses key codes,
// and the inputs waiting behind an Esc) and the system's key codes that come out.
#include "console/key_translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace korvan {
namespace {

using Inputs = std::vector<TerminalInput>;
using Keys = std::vector<std::uint16_t>;

// Each character becomes a non-key input that carries its code point.
Inputs text(std::u32string_view characters) {
  Inputs inputs;
  for (char32_t character : characters) inputs.push_back({false, static_cast<std::uint32_t>(character)});
  return inputs;
}
// A single input flagged as a curses key code.
Inputs code(int curses_code) { return {{true, static_cast<std::uint32_t>(curses_code)}}; }
Inputs operator+(Inputs a, const Inputs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The keys of inputs that are all waiting at once, translated one after another as the back
// end does; dropped inputs give no key.
Keys keys_of(const Inputs& inputs) {
  // Because every translation uses between 1 and LONGEST_KEY_INPUTS inputs, the loop always
  // advances. A NO_KEY result still consumes its inputs.
  Keys keys;
  std::size_t at = 0;
  while (at < inputs.size()) {
    const KeyTranslation translation = translate_input(std::span(inputs).subspan(at));
    EXPECT_GE(translation.inputs_used, 1u);
    EXPECT_LE(translation.inputs_used, LONGEST_KEY_INPUTS);
    if (translation.key != NO_KEY) keys.push_back(translation.key);
    at += translation.inputs_used;
  }
  return keys;
}

struct Case {
  const char* what;
  Inputs inputs;
  Keys keys;
};

TEST(KeyTranslation, CharactersAndKeyCodes) {
  using namespace curses_key;
  // F11 and F12 map to 0x8500 and 0x8600 rather than following F10's 0x4400. The keypad codes just
  // below and above the character range are dropped.
  const std::vector<Case> cases = {
      {"Enter as CR and as Ctrl-J", text(U"\r\n"), {KEY_ENTER, KEY_ENTER}},
      {"Backspace as DEL and as Ctrl-H", text(U"\x7f\b"), {KEY_BACKSPACE, KEY_BACKSPACE}},
      {"letters, digits and blanks as they are", text(U"aZ7 "), {'a', 'Z', '7', ' '}},
      {"a NUL is dropped", text(std::u32string_view(U"\0q", 2)), {'q'}},
      {"typed Unicode as the PC byte that shows as it", text(U"é░ß"), {0x82, 0xB0, 0xE1}},
      {"a character no PC byte shows is dropped", text(U"€☺x"), {'x'}},
      {"arrows", code(up) + code(down) + code(left) + code(right), {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}},
      {"End, and what some terminals call it", code(end) + code(select) + code(home_down), {KEY_END, KEY_END, KEY_END}},
      {"Home is not End", code(home) + code(find), {KEY_HOME, KEY_HOME}},
      {"the editing and paging keys", code(insert) + code(remove) + code(page_up) + code(page_down),
       {KEY_INS, KEY_DEL, KEY_PGUP, KEY_PGDN}},
      {"Backspace, Enter and Shift-Tab as keys", code(backspace) + code(enter) + code(back_tab),
       {KEY_BACKSPACE, KEY_ENTER, 0x0F00}},
      {"function keys as their PC scan codes", code(function0 + 1) + code(function0 + 2) + code(function0 + 5) +
       code(function0 + 10) + code(function0 + 11) + code(function0 + 12),
       {KEY_F1, 0x3C00, 0x3F00, 0x4400, 0x8500, 0x8600}},
      {"shifted function keys, the mouse and a resize are dropped",
       code(function0 + 13) + code(0631) + code(resize) + text(U"x"), {'x'}},
      {"the application keypad as its characters", code(KEYPAD_CHARACTER_BASE + '1') +
       code(KEYPAD_CHARACTER_BASE + '\r') + code(KEYPAD_CHARACTER_BASE + '*'), {'1', KEY_ENTER, '*'}},
      {"a keypad code without a character is dropped", code(KEYPAD_CHARACTER_BASE) + code(KEYPAD_CHARACTER_BASE + 128),
       {}},
  };
  // Each case is translated on its own, and a failure names the case.
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.inputs), c.keys) << c.what;
}

TEST(KeyTranslation, EscAndTheInputsWaitingBehindIt) {
  // After ESC [, 32 of the forty '1's are dropped with the sequence. The remaining 8 '1's and the
  // 'z' arrive as keys.
  const Inputs forty_parameters = text(std::u32string(40, U'1'));
  const std::vector<Case> cases = {
      {"Esc with nothing behind it is Esc", text(U"\x1b"), {KEY_ESC}},
      {"Esc before a character is Esc, then the character", text(U"\x1bx"), {KEY_ESC, 'x'}},
      {"Esc before Esc is two Escs", text(U"\x1b\x1b"), {KEY_ESC, KEY_ESC}},
      {"Esc before a key code is Esc, then the key", text(U"\x1b") + code(curses_key::up), {KEY_ESC, KEY_UP}},
      {"Ctrl-Up, which no binding knows, is dropped whole", text(U"\x1b[1;5Az"), {'z'}},
      {"an unknown ESC [ n ~ is dropped whole", text(U"\x1b[99~z"), {'z'}},
      {"an older modified key, ESC O 5 Z, is dropped whole", text(U"\x1bO5Zz"), {'z'}},
      {"the Linux console's ESC [ [ x is dropped whole", text(U"\x1b[[Ez"), {'z'}},
      {"a sequence cut short is dropped with what came", text(U"\x1b[1;"), {}},
      {"a key code ends a sequence and goes with it", text(U"\x1b[") + code(curses_key::up) + text(U"z"), {'z'}},
      {"two unknown sequences in a row", text(U"\x1b[99~\x1b[1;5Bq"), {'q'}},
      // A runaway stream of parameter bytes is not swallowed whole: past 32 the rest are keys.
      {"at most 32 bytes after ESC [", text(U"\x1b[") + forty_parameters + text(U"z"),
       {'1', '1', '1', '1', '1', '1', '1', '1', 'z'}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.inputs), c.keys) << c.what;
}

// The sequences bound for every terminal, whatever its description says, arrive as these keys.
TEST(KeyTranslation, BoundSequencesArriveAsKeys) {
  struct Sequence {
    std::string_view bytes;
    std::uint16_t key;
  };
  // Each entry is an escape sequence and the key its bound code must translate to.
  const std::vector<Sequence> sequences = {
      {"\033[A", KEY_UP},    {"\033OB", KEY_DOWN},  {"\033[C", KEY_RIGHT}, {"\033OD", KEY_LEFT},
      {"\033[4~", KEY_END},  {"\033[F", KEY_END},   {"\033OF", KEY_END},   {"\033[8~", KEY_END},
      {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME},  {"\033OH", KEY_HOME},
      {"\033OP", KEY_F1},    {"\033[11~", KEY_F1},  {"\033[[A", KEY_F1},   {"\033[2~", KEY_INS},
      {"\033[3~", KEY_DEL},  {"\033[5~", KEY_PGUP}, {"\033[6~", KEY_PGDN}, {"\033OM", KEY_ENTER},
      {"\033Oq", '1'},       {"\033Oj", '*'},       {"\033OX", '='},       {"\033On", '.'},
  };
  for (const Sequence& sequence : sequences) {
    const KeyBinding* found = nullptr;
    // If two bindings share a sequence, the later one is the one tested.
    for (const KeyBinding& binding : extra_key_bindings()) {
      if (binding.sequence == sequence.bytes) found = &binding;
    }
    // The substr(1) prints the sequence without its leading ESC byte.
    ASSERT_NE(found, nullptr) << "no binding for ESC" << sequence.bytes.substr(1);
    // The bound code goes through the same translation as a code read from the terminal.
    EXPECT_EQ(keys_of(code(found->code)), Keys{sequence.key}) << "ESC" << sequence.bytes.substr(1);
  }
  // No sequence is bound to a code that would then be dropped.
  for (const KeyBinding& binding : extra_key_bindings()) {
    // Every binding's code must yield exactly one key.
    EXPECT_EQ(keys_of(code(binding.code)).size(), 1u) << "ESC" << std::string_view(binding.sequence).substr(1);
  }
}

}  // namespace
}  // namespace korvan
