// The colour table and the help screens of the control values editor, cell by cell.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/field_editors.h"
#include "control/color_chooser.h"
#include "control/help_screens.h"
#include "screen_expectations.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// ---- Colour table ---------------------------------------------------------------------------

class ColorTableTest : public ConsoleTest {
 protected:
  // The screen is cleared in the table's attribute, so every cell outside the samples should keep
  // COLOR_TABLE_ATTRIBUTE.
  void SetUp() override {
    screen_color = COLOR_TABLE_ATTRIBUTE;
    clear_screen();
  }
  // Queues the whole script first; choose_color then takes keys from it as it waits.
  std::int16_t choose(const std::vector<std::uint16_t>& script) {
    for (std::uint16_t key : script) keys().press(key);
    return choose_color();
  }
};

TEST_F(ColorTableTest, EverySampleInItsOwnAttribute) {
  // Typing 31 and ENTER returns 31.
  EXPECT_EQ(choose({'3', '1', KEY_ENTER}), 31);
  const ScreenState& shown = keys().log().screens_at_key_waits.front();
  Rows rows = blank_rows();
  place(rows, 2, 4, "These are the combinations of foreground and background colors available.");
  // 128 samples, 8 per row and 10 cells wide, over rows 5 to 20: sample 31 lands at row 5 + 3 = 8,
  // column 70.
  for (int n = 0; n < 128; ++n) {
    char sample[16];
    std::snprintf(sample, sizeof sample, "   %3d    ", n);
    place(rows, 5 + n / 8, 10 * (n % 8), sample);
  }
  place(rows, 22, 10, "Type the number of the color you want and press ENTER, or");
  place(rows, 23, 10, "just press ENTER to return to the CONTROL VALUES screen.");
  expect_rows(shown, rows);
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      const bool sample = row >= 5 && row <= 20;
      // Inside rows 5 to 20 each cell's attribute is its sample's own number. For example, row 6,
      // column 25 gives 8 + 2 = 10.
      const int expected = sample ? (row - 5) * 8 + column / 10 : COLOR_TABLE_ATTRIBUTE;
      ASSERT_EQ(attribute(shown, row, column), expected) << "row " << row << ", column " << column;
    }
  }
  // Sample 112 is black digits on light grey; sample 0 is black on black.
  EXPECT_EQ(attribute(shown, 19, 0), 0x70);
  EXPECT_EQ(attribute(shown, 5, 5), 0x00);
  // The number is typed at row 23, column 69, with the underline cursor; hidden afterwards.
  EXPECT_TRUE(shown.cursor_visible);
  EXPECT_EQ(shown.cursor_row, 23);
  EXPECT_EQ(shown.cursor_column, 69);
  // Checked on the console after choose_color returns, not on the logged screen.
  EXPECT_FALSE(console_state().cursor_visible);
}

// Each case gives keys, the expected return and the beeps it adds. Entries of 128, 200 and 999
// beep and keep waiting, so 200, 999, 30 returns 30 after 2 beeps. DOWN and UP finish an entry as
// ENTER does.
TEST_F(ColorTableTest, WhatEachEntryReturns) {
  struct Case {
    std::vector<std::uint16_t> keys;
    std::int16_t result;
    int beeps;
  };
  const std::vector<Case> cases = {
      {{'3', '1', KEY_ENTER}, 31, 0},
      {{'1', '1', '2', KEY_ENTER}, 112, 0},
      {{'1', '2', '7', KEY_DOWN}, 127, 0},
      {{'1', KEY_UP}, 1, 0},
      {{'3', '4', KEY_ENTER}, 0, 0},
      {{'1', '1', '9', KEY_ENTER}, 0, 0},
      {{'0', KEY_ENTER}, 0, 0},
      {{'1', '2', '8', KEY_ENTER, KEY_END}, NUMBER_FIELD_END, 1},
      {{'2', '0', '0', KEY_ENTER, '9', '9', '9', KEY_ENTER, '3', '0', KEY_ENTER}, 30, 2},
      {{KEY_ENTER}, NUMBER_FIELD_EMPTY, 0},
      {{KEY_END}, NUMBER_FIELD_END, 0},
      {{KEY_F1}, NUMBER_FIELD_HELP, 0},
      {{'5', 'x'}, NUMBER_FIELD_ABANDON, 0},
  };
  // The beep log accumulates across cases, so the expected count is kept as a running total.
  int beeps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(choose(c.keys), c.result);
    beeps += c.beeps;
    EXPECT_EQ(keys().log().beeps, beeps);
    // No keys left shows each case consumed exactly its own script.
    EXPECT_EQ(keys().keys_left(), 0u);
  }
}

// ---- Help screens ---------------------------------------------------------------------------

struct HelpLineText {
  // Each help line is placed at column 0 with this many leading blanks.
  int row;
  int blanks;
  const char* text;
};

// Topic 12 has no lines here; it gets its own test below.
struct Topic {
  std::int16_t topic;
  std::vector<HelpLineText> lines;
};

// Each topic's lines: row, leading blanks, text.
const std::vector<Topic> TOPICS = {
    {-2,
     {
         {6, 5, "KORVAN can do a single clustering, or several in a batch."},
         {8, 5, "If you want to specify and run a single clustering, first choose option"},
         {9, 5, "3 to DELETE ALL values.  Then choose option 1 to REVIEW, SET, or CHANGE "},
         {10, 5, "values, and on the next screen, specify the run you want to make."},
         {12, 5, "If you are preparing a batch of several runs, they will be executed"},
         {13, 5, "in order of their run numbers, which are specified on the next screen."},
         {14, 5, "Run numbers must be sequential (as in 1,2,3...), with none skipped."},
         {16, 5, "You can delete all the specifications already entered for any run by"},
         {17, 5, "choosing option 2 to DELETE values for one run. You can specify a new"},
         {18, 5, "run, or modify or inspect specifications for a run, by choosing option"},
         {19, 5, "1 to REVIEW, SET, or CHANGE values."},
     }},
    {-1,
     {
         {6, 35, "Run Name:"},
         {8, 5, "Enter a name for this run that will appear on the printed output"},
         {9, 5, "to identify it.  The name can be up to 60 characters long."},
     }},
    {1,
     {
         {6, 34, "Run number:"},
         {8, 5, "Enter a run number.  If you are only going to do one run, use"},
         {9, 5, "the number 1.  If you are setting up a batch of runs, use"},
         {10, 5, "sequential numbers, starting with 1."},
     }},
    {2,
     {
         {6, 29, "Number of respondents:"},
         {8, 5, "If you know the exact number of respondents to be clustered, enter"},
         {9, 5, "that number.  If you enter a larger number (such as 32,000), all"},
         {10, 5, "of the respondents in the data file will be included.  If you enter"},
         {11, 5, "a smaller number, only that many respondents will be included."},
         {13, 5, "We suggest that you use a sample of a few hundred respondents in"},
         {14, 5, "the preliminary stages of a project to decide approximately how"},
         {15, 5, "many clusters to consider and how to pre-process the data.  Then,"},
         {16, 5, "in the final stages, you should include all the respondents."},
     }},
    {3,
     {
         {6, 30, "Number of variables:"},
         {8, 5, "Enter the number of variables that you will use for clustering."},
         {9, 5, "This may be a fewer than exist in the data file from which you"},
         {10, 5, "will select them."},
         {12, 5, "Don't count the respondent number as a variable."},
     }},
    {4,
     {
         {6, 26, "Minimum number of clusters:"},
         {8, 5, "You can ask for several cluster solutions at the same time, such"},
         {9, 5, "as solutions with two clusters, three clusters, etc.  The number"},
         {10, 5, "to be entered here is the smallest number of clusters for which you"},
         {11, 5, "want a solution.  The smallest number permitted is 2."},
     }},
    {5,
     {
         {6, 26, "Maximum number of clusters:"},
         {8, 5, "You can ask for several cluster solutions at the same time, such"},
         {9, 5, "as solutions with two clusters, three clusters, etc.  The number"},
         {10, 5, "to be entered here is the largest number of clusters for which you"},
         {11, 5, "want a solution.  The largest number permitted is 10."},
     }},
    {6,
     {
         {6, 28, "Number of replications:"},
         {8, 5, "KORVAN can make several different replications of each clustering,"},
         {9, 5, "from different starting points.  It examines the similarities among"},
         {10, 5, "replications of each clustering and chooses the most representative."},
         {12, 5, "The largest number of replications you can have is 10.  We suggest"},
         {13, 5, "that you use fewer in the initial stages of a project, as you decide"},
         {14, 5, "how many clusters to consider and how to pre-process the data."},
         {15, 5, "Later, in your final clusterings, increase the number to 10."},
     }},
    {7,
     {
         {6, 28, "Starting point strategy:"},
         {8, 5, "KORVAN offers several different starting point strategies:"},
         {10, 7, "Enter 1 for `distance-based' starting points"},
         {11, 7, "Enter 2 for `hierarchical-based' starting points"},
         {12, 7, "Enter 3 for `density-based' starting points"},
         {13, 7, "Enter 4 for a combination of the above methods"},
         {14, 7, "Enter 5 if you are providing a file with information"},
         {15, 15, "specifying an initial solution."},
         {17, 5, "We suggest option 4 for almost all applications."},
         {19, 5, "Consult Appendix A of the manual for details."},
     }},
    {8,
     {
         {6, 25, "Maximum number of iterations:"},
         {8, 5, "KORVAN starts with an approximate solution and produces a series"},
         {9, 5, "of improved solutions.  It continues doing so until no further"},
         {10, 5, "improvement is possible or it encounters a limit which you set."},
         {12, 5, "The largest improvements occur during the first few iterations."},
         {13, 5, "The default limit is 100 iterations, but few solutions require that"},
         {14, 5, "many.  We suggest retaining the limit of 100 iterations unless"},
         {15, 5, "your data set is very large and you are in the preliminary stages"},
         {16, 5, "of your project."},
     }},
    {9,
     {
         {6, 31, "Pause each screen?"},
         {8, 5, "If you are going to watch the analysis, you can make the computer"},
         {9, 5, "pause after every screen-full of data, and wait for you to press a"},
         {10, 5, "key.  On the other hand, if you want the job to run unattended, or"},
         {11, 5, "as quickly as possible, you would not want it to pause after each"},
         {12, 5, "screen.  Enter 1 if you want it to pause, or 0 if not."},
     }},
    {10,
     {
         {6, 25, "Minimum desired cluster size"},
         {8, 5, "Sometimes, especially when there are many clusters, some can become"},
         {9, 5, "very small.  This option lets you specify the smallest cluster size"},
         {10, 5, "you will accept.  Solutions with smaller clusters will not be chosen"},
         {11, 5, "unless all solutions contain smaller clusters."},
         {13, 5, "This option can help avoid trivial solutions that may have high"},
         {14, 5, "reproducibility but which you would never accept."},
         {16, 5, "Using this option does not change how the clustering algorithm works,"},
         {17, 5, "but merely causes the most reproducible solution to be selected from"},
         {18, 5, "the subset of solutions that qualify."},
         {20, 5, "You can turn this option off by entering a value of zero or one, or"},
         {21, 5, "enter the number which is the smallest cluster size you would accept."},
     }},
    {11,
     {
         {6, 29, "Lines per printer page"},
         {8, 5, "This value controls the number of lines that will be sent to your"},
         {9, 5, "printer before a `top of form' indicator is sent.  If your printer"},
         {10, 5, "is set to use small characters and can handle more than 60 lines"},
         {11, 5, "per page, enter the number of lines per page that you want."},
     }},
    {13,
     {
         {6, 32, "Outlier distance"},
         {8, 5, "This option lets you specify how far a respondent must be from"},
         {9, 5, "the nearest cluster to be considered an `outlier' and not be included"},
         {10, 5, "in any cluster.  The default of 3 means to treat a respondent as an"},
         {11, 5, "outlier if he/she is more than 3 times as far from the nearest cluster"},
         {12, 5, "as the average respondent.  A large value, such as 10, means to accept"},
         {13, 5, "nearly everyone in a cluster.  A small value, such as 1, means to"},
         {14, 5, "accept only respondents closer than the average.  We suggest using the"},
         {15, 5, "default value of 3."},
         {17, 5, "A value of zero means to turn the outlier option off and classify all"},
         {18, 5, "respondents in clusters, no matter how dissimilar they may be."},
     }},
};

class EditorHelpTest : public ConsoleTest {};

TEST_F(EditorHelpTest, EveryTopicAtItsRowsInTheCurrentColour) {
  // Every help cell should carry this colour except row 24, which is reversed.
  screen_color = 30;
  for (const Topic& t : TOPICS) {
    SCOPED_TRACE(t.topic);
    // The pressed key closes the screen, and show_help returns it.
    keys().press('q');
    EXPECT_EQ(show_help(t.topic), 'q');
    const ScreenState& shown = keys().log().screens_at_key_waits.back();
    Rows rows = blank_rows();
    place(rows, 3, 20, "Explanation of SET CONTROL VALUES Menu");
    for (const HelpLineText& line : t.lines) {
      place(rows, line.row, 0, std::string(static_cast<std::size_t>(line.blanks), ' ') + line.text);
    }
    place(rows, 24, 28, "Press any key to continue.");
    expect_rows(shown, rows);
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      for (int column = 0; column < SCREEN_COLUMNS; ++column) {
        ASSERT_EQ(attribute(shown, row, column), row == 24 ? ATTRIBUTE_REVERSE : 30) << row << "," << column;
      }
    }
    // The cursor is hidden while help is shown.
    EXPECT_FALSE(shown.cursor_visible);
  }
}

// Topic 12 shows only the heading and the prompt. The screen is read from the console after
// show_help returns.
TEST_F(EditorHelpTest, TheColourFieldHasOnlyTheHeading) {
  keys().press(KEY_END);
  EXPECT_EQ(show_help(12), KEY_END);
  Rows rows = blank_rows();
  place(rows, 3, 20, "Explanation of SET CONTROL VALUES Menu");
  place(rows, 24, 28, "Press any key to continue.");
  expect_rows(console_state(), rows);
}

// The keys typed ahead exist before the screen appears. show_help must return the F1 pressed
// afterwards, and no keys may be left over.
TEST_F(EditorHelpTest, KeysTypedBeforeTheScreenDoNotCloseIt) {
  keys().type_ahead(KEY_ENTER);
  keys().type_ahead('a');
  keys().press(KEY_F1);
  EXPECT_EQ(show_help(HELP_MENU), KEY_F1);
  EXPECT_EQ(keys().keys_left(), 0u);
}

}  // namespace
}  // namespace korvan
