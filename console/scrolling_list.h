// A list longer than the rows it may take on the screen: a window of lines that follows the
// chosen line, moved with the arrows and the page keys, and the position of the window shown as
// "12-30 of 150" (the first and last line in view, and how many lines there are).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvan {

class ScrollingList {
 public:
  // The window's first screen row (0-based) and how many rows it takes.
  ScrollingList(int first_row, int window_rows) : first_row_(first_row), window_rows_(window_rows) {}

  // How many lines the list has; the chosen line and the window stay within them.
  void set_count(int count);
  int count() const { return count_; }
  // The chosen line (0-based), and the first line in view.
  int current() const { return current_; }
  int top() const { return top_; }
  // Chooses a line and brings it into view.
  void choose(int line);
  // Up, Down, PgUp, PgDn and Home move the chosen line; false, and nothing moves, for any other key.
  bool move(std::uint16_t key);
  // The screen row of the chosen line.
  int current_row() const { return first_row_ + current_ - top_; }

  // "12-30 of 150"; "0 of 0" for an empty list.
  std::string position() const;
  // Draws the window in the screen colour: the text of each line in view from `column` on, the
  // rows below the last line blank, and the chosen line painted in reverse video from `column`
  // to `last_column` (0-based).
  void draw(const std::function<std::string(int line)>& line_text, int column, int last_column) const;

 private:
  void keep_in_view();
  int first_row_;
  int window_rows_;
  int count_ = 0;
  int current_ = 0;
  int top_ = 0;
};

}  // namespace korvan
