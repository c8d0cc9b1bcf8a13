// Screen pieces shared by clusprep's form and cluslab (and the forms of clustab and clusprof): a
// new screen with its title, the two instruction rows, wrapped messages and a scrolling list's
// chosen line.
#pragma once

#include <cstdint>
#include <string>

namespace korvan {

constexpr int INSTRUCTION_ROW = 23;  // and the row below it
constexpr int MESSAGE_WIDTH = 74;

// A new screen: cleared, the cursor hidden, and the title centred on row 1.
void start_screen(const std::string& title);
// The two bottom rows in reverse video with the screen's instructions.
void show_instructions(const std::string& first, const std::string& second);
// Blanks rows first to last, then prints the text from column 3 of `first` on, broken between
// words into lines of MESSAGE_WIDTH at most; lines beyond `last` are dropped.
void show_message(int first, int last, const std::string& text);
// A file name or a column name as the screen can show it: characters outside printable ASCII
// become '?', and it is cut to `width`.
std::string printable(const std::string& text, int width);

// The chosen line of a list longer than its window, and the first line the window shows.
struct ListCursor {
  int current = 0;
  int top = 0;
  // Up, Down, PgUp, PgDn and Home move the chosen line; false for any other key.
  bool move(std::uint16_t key, int count, int window_rows);
};

}  // namespace korvan
