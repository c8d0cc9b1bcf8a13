// Whole screens expected cell by cell: the rows a screen should show, built on a blank grid,
// and the attributes of its cells. For the in-process tests of the programs' screens.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace korvan::testing {

// The text of every row of the screen.
using Rows = std::array<std::string, SCREEN_ROWS>;

inline Rows blank_rows() {
  Rows rows;
  rows.fill(std::string(SCREEN_COLUMNS, ' '));
  return rows;
}

// Writes the text into the rows at the 0-based row and column.
inline void place(Rows& rows, int row, int column, const std::string& text) {
  rows[static_cast<std::size_t>(row)].replace(static_cast<std::size_t>(column), text.size(), text);
}

inline void expect_rows(const ScreenState& screen, const Rows& rows) {
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    EXPECT_EQ(screen_row_text(screen, row), rows[static_cast<std::size_t>(row)]) << "row " << row;
  }
}

inline std::uint8_t attribute(const ScreenState& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].attribute;
}

// Every cell of rows first to last has the attribute.
inline void expect_painted(const ScreenState& screen, int first, int last, int expected) {
  for (int row = first; row <= last; ++row) {
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      ASSERT_EQ(attribute(screen, row, column), expected) << "row " << row << ", column " << column;
    }
  }
}

}  // namespace korvan::testing
