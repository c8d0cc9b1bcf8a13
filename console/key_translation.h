// Turning what the terminal sends into the system's key codes (the PC codes of screen.h), apart
// from the terminal itself: the terminal back end reads the inputs and hands them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvan {

// The curses key codes the back end reads, by their values in the curses interface (the back
// end checks each against the curses header).
namespace curses_key {
constexpr int down = 0402;
constexpr int up = 0403;
constexpr int left = 0404;
constexpr int right = 0405;
constexpr int home = 0406;
constexpr int backspace = 0407;
constexpr int function0 = 0410;  // function key n is function0 + n
constexpr int remove = 0512;
constexpr int insert = 0513;
constexpr int page_down = 0522;
constexpr int page_up = 0523;
constexpr int enter = 0527;
constexpr int home_down = 0533;
constexpr int back_tab = 0541;
constexpr int end = 0550;
constexpr int find = 0552;
constexpr int select = 0601;
constexpr int resize = 0632;
}  // namespace curses_key

// A key to drop: one the system has no code for.
constexpr std::uint16_t NO_KEY = 0;

// How long the terminal waits after Esc for the rest of a key's sequence before Esc counts as
// a key of its own. The inputs that arrived within it are the ones waiting behind an Esc.
constexpr int ESCAPE_DELAY_MS = 50;

// Codes bound to the application-keypad keys, which stand for characters: this base plus the
// character; far above the codes curses hands out itself.
constexpr int KEYPAD_CHARACTER_BASE = 0x6000;

// A sequence terminals send whatever their terminfo entry says, and the curses code it is bound
// to, so that it arrives as a key rather than as Esc followed by characters.
struct KeyBinding {
  const char* sequence;
  int code;
};
std::span<const KeyBinding> extra_key_bindings();

// One input as the back end reads it: a character, or a curses key code.
struct TerminalInput {
  bool key_code = false;
  std::uint32_t value = 0;
};

struct KeyTranslation {
  std::uint16_t key = NO_KEY;  // NO_KEY: the inputs are dropped
  std::size_t inputs_used = 1;
};

// The system's key for waiting[0], given the inputs already waiting behind it; it uses more
// than the first only for Esc followed by a sequence no binding knew (a modified or unusual
// function key), which is dropped whole rather than taken for Esc and characters. Esc with
// nothing waiting behind it is the Esc key.
KeyTranslation translate_input(std::span<const TerminalInput> waiting);

// Whether translate_input looks at the inputs waiting behind this one (it does behind an Esc).
bool looks_behind(const TerminalInput& input);

// The most inputs translate_input can use at once: Esc, '[' or 'O', and up to 32 more.
constexpr std::size_t LONGEST_KEY_INPUTS = 34;

}  // namespace korvan
