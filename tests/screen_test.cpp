/*
 * Tests the console screen layer through console_state() and the key log. It covers attribute
 * fills and how they clamp to the grid; output that wraps, feeds lines, rings and scrolls; tab
 * stops; the start-up colour read from the control file; key flushing; and the video-mode restore.
 * The helpers read the cells one by one. finishes_in_child runs output in a forked child so that a
 * loop fails an assertion instead of hanging the test. fill_attribute takes 1-based inclusive
 * corners, while set_cursor, attribute_at and text_at are 0-based, as the tests' numbers show.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "console/screen.h"
#include "test_support.h"
#include "formats/control_file.h"

namespace korvan {
namespace {

using namespace testing;

// ScreenTest adds no members; its tests use ConsoleTest's helpers such as keys(), text_at and
// attribute_at.
class ScreenTest : public ConsoleTest {};

// Which cells hold a painted attribute, as rows of '#' (painted) and '.' (not).
std::string painted_map(std::uint8_t attribute) {
  // One character per cell and a '\n' after each row, so with 80 columns a row takes 81 characters
  // and row r starts at 81 * r.
  std::string map;
  for (const auto& row : console_state().cells) {
    for (const Cell& cell : row) map.push_back(cell.attribute == attribute ? '#' : '.');
    map.push_back('\n');
  }
  return map;
}

std::string rows_painted(std::uint8_t attribute) {
  std::string rows;
  // Counts per row are joined by single spaces with none after the last, the same shape as the
  // Case strings below.
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    int painted = 0;
    for (const Cell& cell : console_state().cells[static_cast<std::size_t>(r)]) painted += cell.attribute == attribute;
    rows += std::to_string(painted) + (r + 1 < SCREEN_ROWS ? " " : "");
  }
  return rows;
}

TEST_F(ScreenTest, FillAttributeClampsAndNeverSwaps) {
  struct Case {
    int top, left, bottom, right;
    const char* rows;  // cells painted on each of the 25 rows
  };
  // Corners are 1-based and inclusive: {2, 35, 2, 75} paints 75 - 35 + 1 = 41 cells of row index
  // 1. {0, 0, 30, 99} is clamped to the whole screen. A top below the bottom, or a left past the
  // right, paints nothing instead of being swapped.
  const Case cases[] = {
      {25, 1, 25, 80, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 80"},
      {0, 0, 30, 99, "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80"},
      {10, 1, 5, 80, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {2, 35, 2, 75, "0 41 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {1, 80, 3, 1, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    // A fresh backend for each case, so cells painted by an earlier case are not counted.
    install_console_backend(std::make_unique<TestBackend>());
    fill_attribute(0x170, c.top, c.left, c.bottom, c.right);  // only the low byte is stored
    EXPECT_EQ(rows_painted(0x70), c.rows) << c.top << "," << c.left << "," << c.bottom << "," << c.right;
  }
  install_console_backend(std::make_unique<TestBackend>());
  fill_attribute(0x4F, 2, 35, 2, 75);
  const std::string map = painted_map(0x4F);
  // Row index 1 begins at 81 in the map; columns 1 to 34 are unpainted, 35 to 75 painted and 76 to
  // 80 unpainted, 34 + 41 + 5 = 80.
  EXPECT_EQ(map.substr(81, 80), std::string(34, '.') + std::string(41, '#') + std::string(5, '.'));
}

TEST_F(ScreenTest, OutputKeepsAttributesAndClearsKeepThem) {
  // clear_screen paints every cell with screen_color, so rows outside the fill keep 0x1F, as row
  // 11 shows below.
  screen_color = 0x1F;
  clear_screen();
  fill_attribute(0x70, 13, 1, 13, 80);
  set_cursor(12, 0);
  // Writing characters leaves the cells' attributes, so the painted row stays 0x70 at both ends.
  screen_printf("%s", std::string(80, 'x').c_str());
  EXPECT_EQ(attribute_at(12, 0), 0x70);
  EXPECT_EQ(attribute_at(12, 79), 0x70);
  EXPECT_EQ(console_state().cursor_row, 13);  // the 80th character wrapped the cursor
  // Blanks columns 37 to 79 of row 12 and leaves their attribute and the cursor alone.
  clear_line_from(12, 37);
  EXPECT_EQ(screen_row_text(12), std::string(37, 'x') + std::string(43, ' '));
  EXPECT_EQ(attribute_at(12, 50), 0x70);
  EXPECT_EQ(attribute_at(11, 50), 0x1F);
  EXPECT_EQ(console_state().cursor_row, 13);  // clearing does not move the cursor
}

TEST_F(ScreenTest, LineFeedBellAndScrolling) {
  clear_screen();
  set_cursor(3, 40);
  // The line feed goes to column 0 of the next row, not below the 'b', and the bell (7) is counted
  // in the key log's beeps.
  screen_printf("ab\ncd%c", 7);
  EXPECT_EQ(text_at(3, 40), "ab");
  EXPECT_EQ(text_at(4, 0), "cd");
  EXPECT_EQ(keys().log().beeps, 1);
  EXPECT_EQ(console_state().cursor_column, 2);  // the bell took no cell

  set_cursor(0, 0);
  screen_printf("top");
  set_cursor(24, 0);
  // The line feed on the bottom row scrolls the screen up one row, so "ab" moves from row 3 to row
  // 2 and the cursor stays on row 24.
  screen_printf("bottom\nnext");
  EXPECT_EQ(text_at(0, 0), "");  // "top" scrolled off
  EXPECT_EQ(text_at(2, 40), "ab");
  EXPECT_EQ(text_at(23, 0), "bottom");
  EXPECT_EQ(text_at(24, 0), "next");
  EXPECT_EQ(console_state().cursor_row, 24);
}

TEST_F(ScreenTest, PercentSignsInDataAreText) {
  clear_screen();
  set_cursor(5, 0);
  const std::string title = "100% sure %s %n";
  // The title is an argument, not the format, so its %s and %n are printed as they are.
  screen_printf("%s", title.c_str());
  EXPECT_EQ(text_at(5, 0), title);
}

// Runs the body in a child process and reports whether it ended normally before a generous
// deadline; output that loops would otherwise hang the test itself.
bool finishes_in_child(const std::function<void()>& body) {
  // Flushes every stdio output stream before fork so that text still buffered is not written once
  // by each process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  // The child leaves with _exit, which skips exit handlers and stdio flushing; a crash in the body
  // ends it by a signal instead.
  if (child == 0) {
    body();
    ::_exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child runs, so the parent polls every 10 ms.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    // Past 60 seconds the child is killed and reaped, and the run counts as not finishing.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only a normal exit with status 0 counts; death by a signal or a non-zero status does not.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ScreenTest, TabAdvancesToTheNextStopAndWrapsAtTheRightEdge) {
  for (const int row : {5, SCREEN_ROWS - 1}) {
    for (int column = 56; column < SCREEN_COLUMNS; ++column) {
      const auto tab_then_x = [&] {
        clear_screen();
        set_cursor(row, column);
        screen_putc('\t');
        screen_putc('x');
      };
      // Run in a child first, so a tab that loops fails here instead of hanging; then run again in
      // this process, since the child's screen is lost with it.
      ASSERT_TRUE(finishes_in_child(tab_then_x)) << "a tab at row " << row << ", column " << column;
      tab_then_x();
      // The next multiple of 8 after the column: 56 gives 64, 63 gives 64, and 72 to 79 give 80,
      // which lies past the row.
      const int stop = (column / 8 + 1) * 8;
      if (stop < SCREEN_COLUMNS) {
        EXPECT_EQ(screen_row_text(row), std::string(static_cast<std::size_t>(stop), ' ') + "x" +
                                            std::string(static_cast<std::size_t>(SCREEN_COLUMNS - stop - 1), ' '));
      } else {
        // The blanks fill the row to its end and the cursor wraps like after any character.
        const int x_row = row == SCREEN_ROWS - 1 ? row : row + 1;
        // On the bottom row the wrap scrolls, so "x" lands at column 0 of the same row index.
        EXPECT_EQ(text_at(x_row, 0), "x") << "a tab at row " << row << ", column " << column;
        EXPECT_EQ(console_state().cursor_column, 1);
      }
    }
  }
}

TEST_F(ScreenTest, NoCharacterSequenceMakesOutputLoop) {
  // Every byte, printed from every column of a middle and of the bottom row, and a title
  // pasted from a spreadsheet.
  ASSERT_TRUE(finishes_in_child([] {
    // Each byte is written twice from every column, so a character that moves the cursor is
    // followed by one at its new place.
    for (const int row : {12, SCREEN_ROWS - 1}) {
      for (int column = 0; column < SCREEN_COLUMNS; ++column) {
        for (int byte = 0; byte < 256; ++byte) {
          set_cursor(row, column);
          screen_putc(static_cast<char>(byte));
          screen_putc(static_cast<char>(byte));
        }
      }
    }
    set_cursor(3, 5);
    screen_printf("%s", std::string(200, '\t').c_str());
    screen_printf("Wave 3\tNorth\t\t\tRegion\t\t\t\t\t\t\t\t\tend\n");
  }));
}

TEST_F(ScreenTest, InitScreenTakesTheFirstRunsColour) {
  TempFolder folder;
  // Before control.00 is written, init_screen takes 31 and paints the whole screen with it,
  // checked at the last cell.
  init_screen(read_screen_color());
  EXPECT_EQ(screen_color, 31);
  EXPECT_EQ(attribute_at(24, 79), 31);
  // The second line's twelfth number, 112, becomes the colour, and init_screen repaints with it.
  write_text("control.00", "Black on grey\r\n1 500 12 2 10 5 4 100 0 1 60 112 3 \r\n");
  init_screen(read_screen_color());
  EXPECT_EQ(screen_color, 112);
  EXPECT_EQ(attribute_at(0, 0), 112);
}

TEST_F(ScreenTest, FlushDiscardsTypeAheadButNotLaterKeys) {
  // Typed-ahead keys are waiting before the flush, while a pressed key comes only after it, so
  // flush_keys drops 'a' and End but not Up.
  keys().type_ahead('a');
  keys().type_ahead(KEY_END);
  keys().press(KEY_UP);
  EXPECT_TRUE(key_waiting());
  flush_keys();
  EXPECT_FALSE(key_waiting());
  EXPECT_EQ(get_key(), KEY_UP);
  EXPECT_THROW(get_key(), KeyScriptExhausted);
}

TEST_F(ScreenTest, RestoreVideoModeBlanksInGreyAndHomesTheCursor) {
  screen_color = 0x1F;
  clear_screen();
  set_cursor(10, 10);
  screen_printf("text");
  // Clears with 0x07 whatever screen_color holds, homes the cursor and logs one video reset.
  restore_video_mode();
  EXPECT_EQ(testing::ConsoleTest::text_at(10, 0), "");
  EXPECT_EQ(attribute_at(10, 10), 0x07);
  EXPECT_EQ(console_state().cursor_row, 0);
  EXPECT_EQ(console_state().cursor_column, 0);
  EXPECT_EQ(keys().log().video_resets, 1);
}

}  // namespace
}  // namespace korvan
