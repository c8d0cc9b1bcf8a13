// The main menu and its help screen, cell by cell, and the exit status of every key.
#include "menu/main_menu.h"

#include <array>
#include <string>

#include "formats/run_control.h"
#include "screen_expectations.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Expected text of the main menu, row by row: each line goes in at its row and starting column on
// otherwise blank rows, with MENU_FOOTER from column 0 of row 24.
Rows menu_rows() {
  Rows rows = blank_rows();
  place(rows, 3, 19, "KORVAN SYSTEM FOR DORSIL CLUSTER ANALYSIS");
  place(rows, 4, 34, "Version 2.0");
  place(rows, 6, 35, "MAIN MENU");
  place(rows, 9, 16, "Press  1  to set control values");
  place(rows, 11, 23, "2  to prepare variable labels");
  place(rows, 13, 23, "3  to prepare data files");
  place(rows, 15, 23, "4  to run cluster analysis");
  place(rows, 17, 23, "5  to analyze clusters on other variables");
  place(rows, 19, 23, "6  to tabulate solutions vs. each other");
  place(rows, 21, 22, "F1 for Help, or END to quit.");
  place(rows, 24, 0, MENU_FOOTER);
  return rows;
}

// Expected text of the help screen, built the same way; its lines start at column 0 and carry
// their own indentation, and the prompt to return sits on row 24.
Rows help_rows() {
  Rows rows = blank_rows();
  place(rows, 1, 20, "KORVAN'S MAIN MENU PRESENTS THESE OPTIONS:");
  place(rows, 3, 0, "      1 to set control values. This lets you specify how many variables");
  place(rows, 4, 0, "        to cluster on, how many clusters to find, etc.  You can also set");
  place(rows, 5, 0, "        up several analyses to be executed when you are not present.");
  place(rows, 7, 0, "      2 to prepare variable labels.  You must make a label for each");
  place(rows, 8, 0, "        variable used in the cluster analysis.");
  place(rows, 10, 0, "      3 to prepare data files.  This option lets you select a subset of ");
  place(rows, 11, 0, "        variables from a larger file and specify pre-processing options,");
  place(rows, 12, 0, "        such as standardizing, weighting, and centering.");
  place(rows, 14, 0, "      4 to run cluster analysis.  Once you have accomplished the first");
  place(rows, 15, 0, "        three steps, this option will execute the cluster analysis.");
  place(rows, 17, 0, "      5 to analyze clusters on other variables.  This option lets you");
  place(rows, 18, 0, "        specify a second set of variables on which clusters should be");
  place(rows, 19, 0, "        profiled as an aid in identifying the clusters.");
  place(rows, 21, 0, "      6 to tabulate solutions vs. each other.  This option lets you see");
  place(rows, 22, 0, "        how two solutions in the same series of clusterings are related to");
  place(rows, 23, 0, "        each another, for example the two-group vs. the five-group solution.");
  place(rows, 24, 20, "Press any key to return to the Main Menu.");
  return rows;
}

// Every cell of the screen: the texts, the colour above the bottom row, reverse video on it,
// and no cursor.
void expect_screen(const ScreenState& screen, const Rows& rows, int color) {
  // Each row's text is compared first, then the attribute of each of its cells.
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    EXPECT_EQ(screen_row_text(screen, row), rows[static_cast<std::size_t>(row)]) << "row " << row;
    // The bottom row is drawn in reverse video whatever colour the menu uses, so it is held to
    // ATTRIBUTE_REVERSE and not to the colour passed in.
    const int expected = row == SCREEN_ROWS - 1 ? ATTRIBUTE_REVERSE : color;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      const Cell& cell = screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      // Stops at the first wrong attribute, so one wrong colour reports a single failure instead
      // of one for every cell of the screen.
      if (cell.attribute != expected) {
        ADD_FAILURE() << "attribute " << int{cell.attribute} << " at row " << row << ", column " << column;
        return;
      }
    }
  }
  EXPECT_FALSE(screen.cursor_visible);
}

// Fixture for main_menu: keys() queues key presses and logs what the console did, and waits()
// gives the screen as it stood at each key wait, one entry per key the menu read. folder_ lives
// for the whole test, so a file such as control.00 written by a test is there when main_menu runs.
class MenuTest : public ConsoleTest {
 protected:
  const std::vector<ScreenState>& waits() { return keys().log().screens_at_key_waits; }
  TempFolder folder_;
};

TEST_F(MenuTest, MenuScreenCellByCell) {
  // The footer must be narrower than a row to fit on it.
  EXPECT_LT(std::string(MENU_FOOTER).size(), static_cast<std::size_t>(SCREEN_COLUMNS));
  keys().press('4');
  // ending_status runs the menu until it ends and gives its exit status; with '4' queued that
  // status is 4.
  EXPECT_EQ(ending_status([] { main_menu(); }), 4);
  // One key, one wait: the menu read the '4' and nothing more.
  ASSERT_EQ(waits().size(), 1u);
  expect_screen(waits()[0], menu_rows(), DEFAULT_SCREEN_COLOR);
  // An option leaves the menu up for the program that follows.
  expect_screen(console_state(), menu_rows(), DEFAULT_SCREEN_COLOR);
  // Only END resets the video; an option key leaves the screen as drawn.
  EXPECT_EQ(keys().log().video_resets, 0);
}

TEST_F(MenuTest, ColourComesFromTheFirstRun) {
  // A control.00 written before the menu starts sets its colour: the screen is expected in 112, a
  // number its second line carries, instead of DEFAULT_SCREEN_COLOR.
  testing::write_text("control.00", "Grey\r\n1 500 12 2 10 5 4 100 0 1 60 112 3 \r\n");
  keys().press('1');
  EXPECT_EQ(ending_status([] { main_menu(); }), 1);
  expect_screen(waits()[0], menu_rows(), 112);
}

TEST_F(MenuTest, EveryOptionKeyEndsWithItsNumber) {
  // Six separate runs of the menu, each reading the one digit queued for it; '0' + option gives
  // that digit's character code.
  for (int option = 1; option <= 6; ++option) {
    keys().press(static_cast<std::uint16_t>('0' + option));
    EXPECT_EQ(ending_status([] { main_menu(); }), option);
  }
  // The log counts across all six runs, so none of them reset the video.
  EXPECT_EQ(keys().log().video_resets, 0);
}

TEST_F(MenuTest, EndQuitsWithAClearedScreen) {
  keys().press(KEY_END);
  // END gives MENU_QUIT and, unlike an option, one video reset that leaves every cell a blank in
  // ATTRIBUTE_VIDEO_RESET.
  EXPECT_EQ(ending_status([] { main_menu(); }), MENU_QUIT);
  EXPECT_EQ(keys().log().video_resets, 1);
  for (const auto& row : console_state().cells) {
    for (const Cell& cell : row) {
      ASSERT_EQ(cell.character, ' ');
      ASSERT_EQ(cell.attribute, ATTRIBUTE_VIDEO_RESET);
    }
  }
}

TEST_F(MenuTest, OtherKeysChangeNothing) {
  // Eight keys the menu ignores, among them '1' + 256, a digit's code with a high byte set, and
  // key code 0; none may end the menu or beep.
  for (std::uint16_t key : {std::uint16_t{'7'}, std::uint16_t{'0'}, KEY_ENTER, KEY_ESC, std::uint16_t{'a'},
                            KEY_DOWN, std::uint16_t{'1' + 256}, std::uint16_t{0}}) {
    keys().press(key);
  }
  keys().press('3');
  EXPECT_EQ(ending_status([] { main_menu(); }), 3);
  // Nine waits: one for each of the eight ignored keys and one for the closing '3', with the menu
  // unchanged at each.
  ASSERT_EQ(waits().size(), 9u);
  for (const ScreenState& screen : waits()) expect_screen(screen, menu_rows(), DEFAULT_SCREEN_COLOR);
  EXPECT_EQ(keys().log().beeps, 0);
  EXPECT_EQ(keys().log().video_resets, 0);
}

TEST_F(MenuTest, VAsksForTheReportViewerAndLeavesTheMenuUp) {
  // Lower and upper case v must both give MENU_VIEW_REPORTS with the menu still on screen.
  for (const std::uint16_t key : {std::uint16_t{'v'}, std::uint16_t{'V'}}) {
    SCOPED_TRACE(key);
    keys().press(key);
    EXPECT_EQ(ending_status([] { main_menu(); }), MENU_VIEW_REPORTS);
    expect_screen(console_state(), menu_rows(), DEFAULT_SCREEN_COLOR);
    EXPECT_EQ(keys().log().video_resets, 0);
  }
}

TEST_F(MenuTest, HelpThenAnyKeyRedrawsTheWholeMenu) {
  // End and F1 on the help screen return to the menu like any other key.
  for (std::uint16_t key : {KEY_F1, std::uint16_t{'x'}, KEY_F1, KEY_END, KEY_F1, KEY_F1, std::uint16_t{'6'}}) {
    keys().press(key);
  }
  // Traced: F1 opens help, 'x' returns, F1, END returns, F1, F1 returns, then '6' ends the menu
  // with 6; seven keys, seven waits.
  EXPECT_EQ(ending_status([] { main_menu(); }), 6);
  ASSERT_EQ(waits().size(), 7u);
  for (std::size_t i = 0; i < waits().size(); ++i) {
    SCOPED_TRACE(i);
    // The waits alternate: even ones on the menu, odd ones on the help screen.
    expect_screen(waits()[i], i % 2 == 0 ? menu_rows() : help_rows(), DEFAULT_SCREEN_COLOR);
  }
  EXPECT_EQ(keys().log().video_resets, 0);
}

TEST_F(MenuTest, KeysTypedAheadAreDiscarded) {
  // Keys typed ahead are dropped before the menu reads: had '2' been read the status would be 2,
  // had END been read MENU_QUIT; only the pressed '5' counts.
  keys().type_ahead('2');
  keys().type_ahead(KEY_END);
  keys().press('5');
  EXPECT_EQ(ending_status([] { main_menu(); }), 5);
}

}  // namespace
}  // namespace korvan
