// Screen pieces shared by clusprep's form and cluslab (and the forms of clustab and clusprof): a
// new screen with its title, the two instruction rows, wrapped messages and help pages.
#pragma once

#include <string>
#include <vector>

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
// The text broken between words into lines of `width` at most (a longer word gets a line of its
// own, cut to the width).
std::vector<std::string> wrapped_lines(const std::string& text, int width);
// A file name or a column name as the screen can show it: characters outside printable ASCII
// become '?', and it is cut to `width`.
std::string printable(const std::string& text, int width);

// A help page: the title, the lines from row 3 on (20 at the most, each of 77 characters at the
// most: more is a fault of the caller, thrown as std::logic_error), and how to go back on the
// bottom rows; waits for a key.
void show_help_page(const std::string& title, const std::vector<std::string>& lines,
                    const std::string& back = "Press any key to return.");

}  // namespace korvan
