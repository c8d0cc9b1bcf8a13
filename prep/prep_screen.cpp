/*
 * Builds the common pieces of a text screen: a centred title, the two reverse-video instruction
 * rows, word-wrapped messages, strings reduced to printable ASCII at a fixed width, and a list
 * cursor kept inside its scrolling window.
 */
#include "prep/prep_screen.h"

#include <algorithm>
#include <vector>

#include "console/screen.h"
#include "console/screen_pieces.h"

namespace korvan {

void start_screen(const std::string& title) {
  clear_screen();
  hide_cursor();
  print_at(1, (SCREEN_COLUMNS - static_cast<int>(title.size())) / 2, title);
}

void show_instructions(const std::string& first, const std::string& second) {
  paint_rows(ATTRIBUTE_REVERSE, INSTRUCTION_ROW, INSTRUCTION_ROW + 1);
  clear_line_from(INSTRUCTION_ROW, 0);
  clear_line_from(INSTRUCTION_ROW + 1, 0);
  // The bottom row must not reach its last cell, where printing would scroll the screen.
  print_at(INSTRUCTION_ROW, 1, printable(first, SCREEN_COLUMNS - 2));
  print_at(INSTRUCTION_ROW + 1, 1, printable(second, SCREEN_COLUMNS - 2));
}

void show_message(int first, int last, const std::string& text) {
  for (int row = first; row <= last; ++row) clear_line_from(row, 0);
  std::vector<std::string> lines(1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t space = text.find(' ', pos);
    const std::string word = text.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
    pos = space == std::string::npos ? text.size() : space + 1;
    std::string& line = lines.back();
    // A word starts a new line only when the current line already holds text, so a word longer
    // than MESSAGE_WIDTH sits alone and printable cuts it. With 70 characters on the line, a
    // 4-letter word needs 70 + 1 + 4 = 75 > 74, so it starts the next line.
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(MESSAGE_WIDTH)) {
      lines.push_back(word);
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
  }
  for (std::size_t i = 0; i < lines.size() && first + static_cast<int>(i) <= last; ++i) {
    print_at(first + static_cast<int>(i), 3, printable(lines[i], MESSAGE_WIDTH));
  }
}

std::string printable(const std::string& text, int width) {
  std::string shown;
  for (char c : text) {
    // The width counts bytes, so each byte of a multi-byte UTF-8 character becomes its own '?'.
    if (static_cast<int>(shown.size()) == width) break;
    const auto byte = static_cast<unsigned char>(c);
    shown.push_back(byte >= 0x20 && byte < 0x7F ? c : '?');
  }
  return shown;
}

bool ListCursor::move(std::uint16_t key, int count, int window_rows) {
  switch (key) {
    case KEY_UP:
      --current;
      break;
    case KEY_DOWN:
      ++current;
      break;
    case KEY_PGUP:
      current -= window_rows;
      top -= window_rows;
      break;
    case KEY_PGDN:
      current += window_rows;
      top += window_rows;
      break;
    case KEY_HOME:
      current = 0;
      break;
    default:
      return false;
  }
  // Clamp the chosen line into the list and the window into its range, then pull the window just
  // far enough to show the chosen line. With 50 lines and 20 rows, PgDn from current 5, top 0
  // gives current 25, top 20. Home sets current 0 and the next check pulls top to 0. An empty list
  // leaves both at 0.
  current = std::clamp(current, 0, std::max(count - 1, 0));
  top = std::clamp(top, 0, std::max(count - window_rows, 0));
  if (current < top) top = current;
  if (current >= top + window_rows) top = current - window_rows + 1;
  return true;
}

}  // namespace korvan
