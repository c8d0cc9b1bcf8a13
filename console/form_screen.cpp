/*
 * Draws the pieces of screen the forms share: a titled blank screen, the two reverse-video
 * instruction rows, word-wrapped messages and full help pages. Each text printed here passes
 * through printable, which turns bytes outside printable ASCII into '?' and cuts the text to a
 * width. show_help_page checks that its page fits before drawing it, then waits for one key.
 */
#include "console/form_screen.h"

#include <stdexcept>

#include "console/screen.h"
#include "console/screen_pieces.h"

namespace korvan {

void start_screen(const std::string& title) {
  clear_screen();
  hide_cursor();
  // The title is centred: a 20-character title starts at column (80 - 20) / 2 = 30.
  print_at(1, (SCREEN_COLUMNS - static_cast<int>(title.size())) / 2, title);
}

void show_instructions(const std::string& first, const std::string& second) {
  // Attributes are painted first and the characters blanked after, so the text printed next shows
  // in reverse video.
  paint_rows(ATTRIBUTE_REVERSE, INSTRUCTION_ROW, INSTRUCTION_ROW + 1);
  clear_line_from(INSTRUCTION_ROW, 0);
  clear_line_from(INSTRUCTION_ROW + 1, 0);
  // The bottom row must not reach its last cell, where printing would scroll the screen.
  print_at(INSTRUCTION_ROW, 1, printable(first, SCREEN_COLUMNS - 2));
  print_at(INSTRUCTION_ROW + 1, 1, printable(second, SCREEN_COLUMNS - 2));
}

std::vector<std::string> wrapped_lines(const std::string& text, int width) {
  // Starting with one empty line makes an empty text give one empty line.
  std::vector<std::string> lines(1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t space = text.find(' ', pos);
    const std::string word = text.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
    pos = space == std::string::npos ? text.size() : space + 1;
    std::string& line = lines.back();
    // A word joins the current line unless that line already holds text and would pass the width.
    // At width 10, "abcd efgh ij" gives "abcd efgh" (9 characters), because adding " ij" would
    // make 12. A long word on an empty line is kept whole here.
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(width)) {
      lines.push_back(word);
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
  }
  return lines;
}

void show_message(int first, int last, const std::string& text) {
  for (int row = first; row <= last; ++row) clear_line_from(row, 0);
  const std::vector<std::string> lines = wrapped_lines(text, MESSAGE_WIDTH);
  // Lines past `last` are never printed.
  for (std::size_t i = 0; i < lines.size() && first + static_cast<int>(i) <= last; ++i) {
    print_at(first + static_cast<int>(i), 3, printable(lines[i], MESSAGE_WIDTH));
  }
}

std::string printable(const std::string& text, int width) {
  std::string shown;
  for (char c : text) {
    // The check comes before each push, so at most `width` characters are kept; a width of 0 gives
    // an empty string.
    if (static_cast<int>(shown.size()) == width) break;
    const auto byte = static_cast<unsigned char>(c);
    shown.push_back(byte >= 0x20 && byte < 0x7F ? c : '?');
  }
  return shown;
}

void show_help_page(const std::string& title, const std::vector<std::string>& lines, const std::string& back) {
  // Rows 3 to 22: a longer page would lose its last lines under the instructions.
  constexpr std::size_t HELP_ROWS = INSTRUCTION_ROW - 3;
  // HELP_ROWS is 23 - 3 = 20 rows.
  if (lines.size() > HELP_ROWS) throw std::logic_error("the help page \"" + title + "\" is longer than the screen");
  // Columns 2 to 78: a wider line would lose its last word at the screen's edge.
  for (const std::string& line : lines) {
    if (line.size() > SCREEN_COLUMNS - 3) {
      throw std::logic_error("a line of the help page \"" + title + "\" is wider than the screen: " + line);
    }
  }
  start_screen(title);
  int row = 3;
  for (const std::string& line : lines) print_at(row++, 2, printable(line, SCREEN_COLUMNS));
  show_instructions("", back);
  // Keys typed ahead are dropped, so that only a key pressed after the page appears dismisses it.
  flush_keys();
  get_key();
}

}  // namespace korvan
