/*
 * Keeps the chosen line and the window's top line inside the list, ending every count change,
 * choice and key move with keep_in_view, and draws the window rows and position text from that
 * state.
 */
#include "console/scrolling_list.h"

#include <algorithm>

#include "console/screen.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"

namespace korvan {

void ScrollingList::set_count(int count) {
  count_ = std::max(count, 0);
  keep_in_view();
}

void ScrollingList::choose(int line) {
  current_ = line;
  keep_in_view();
}

bool ScrollingList::move(std::uint16_t key) {
  switch (key) {
    case KEY_UP:
      --current_;
      break;
    case KEY_DOWN:
      ++current_;
      break;
    case KEY_PGUP:
      // PgUp and PgDn shift the window along with the line, so the chosen line keeps its row
      // unless keep_in_view's clamps stop it.
      current_ -= window_rows_;
      top_ -= window_rows_;
      break;
    case KEY_PGDN:
      current_ += window_rows_;
      top_ += window_rows_;
      break;
    case KEY_HOME:
      current_ = 0;
      break;
    default:
      return false;
  }
  keep_in_view();
  return true;
}

void ScrollingList::keep_in_view() {
  // Both are clamped into the list first, then the window moves only as far as needed: with 10
  // rows, 100 lines, current 25 and top 0, top becomes 25 - 10 + 1 = 16.
  current_ = std::clamp(current_, 0, std::max(count_ - 1, 0));
  top_ = std::clamp(top_, 0, std::max(count_ - window_rows_, 0));
  if (current_ < top_) top_ = current_;
  if (current_ >= top_ + window_rows_) top_ = current_ - window_rows_ + 1;
}

std::string ScrollingList::position() const {
  if (count_ == 0) return "0 of 0";
  // With top 11, 19 rows and 150 lines this gives "12-30 of 150"; near the end the last line is
  // capped at count.
  return string_printf("%d-%d of %d", top_ + 1, std::min(top_ + window_rows_, count_), count_);
}

void ScrollingList::draw(const std::function<std::string(int line)>& line_text, int column, int last_column) const {
  paint_rows(screen_color, first_row_, first_row_ + window_rows_ - 1);
  for (int row = first_row_; row < first_row_ + window_rows_; ++row) {
    clear_line_from(row, 0);
    const int line = top_ + row - first_row_;
    if (line >= count_) continue;
    // The bottom row's last cell stays empty: printing there would scroll the screen.
    print_at(row, column, line_text(line).substr(0, static_cast<std::size_t>(SCREEN_COLUMNS - 1 - column)));
    if (line == current_) fill_attribute(ATTRIBUTE_REVERSE, row + 1, column + 1, row + 1, last_column + 1);
  }
}

}  // namespace korvan
