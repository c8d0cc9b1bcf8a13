// clusctl driven by key scripts through the console's test back end: its screens, its beeps,
// and the bytes of "control.00" and "colrfile" that each script leaves.
#include "control/control_editor.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/field_editors.h"
#include "control/color_chooser.h"
#include "formats/control_file.h"
#include "output/folder_lock.h"
#include "control/run_editor.h"
#include "screen_expectations.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

Rows menu_rows() {
  Rows rows = blank_rows();
  place(rows, 6, 31, "SET CONTROL VALUES");
  place(rows, 10, 14, "Press  1  to REVIEW, SET, or CHANGE values");
  place(rows, 12, 20, " 2  to DELETE values for one run");
  place(rows, 14, 20, " 3  to DELETE ALL values");
  place(rows, 17, 20, " F1 for Help");
  place(rows, 19, 20, "END to return to the Main Menu");
  return rows;
}

const std::array<const char*, 13> LABELS = {
    "Run number             (1 - 20):", "Number of respondents(1 - 32000):",
    "Number of variables   (1 - 300):", "Min number of clusters (2 - 10):",
    "Max number of clusters (2 - 10):", "Number of replications (1 - 10):",
    "Starting point strategy (1 - 5):", "Max iterations       (1 - 9999):",
    "Pause each screen? (1=yes,0=no):", "Minimum desired cluster size   :",
    "Lines per printer page         :", "Color                 (1 - 127):",
    "Outlier distance       (0 - 10):",
};

Rows edit_rows(const std::string& title, const std::array<int, 13>& values) {
  Rows rows = blank_rows();
  place(rows, 1, 31, "SET CONTROL VALUES");
  place(rows, 4, 5, "Title: " + title);
  place(rows, 5, 12, std::string(60, '-'));
  for (std::size_t k = 0; k < values.size(); ++k) {
    char value[8];
    std::snprintf(value, sizeof value, "%5d", values[k]);
    place(rows, 7 + static_cast<int>(k), 18, LABELS[k]);
    place(rows, 7 + static_cast<int>(k), 53, value);
  }
  place(rows, 23, 10, "Type each entry.  Use UP or DOWN arrows or ENTER to advance");
  place(rows, 24, 10, "the cursor.  Press F1 for help.  Press END when finished.");
  return rows;
}

constexpr std::array<int, 13> NEW_RUN_4 = {4, 0, 0, 2, 10, 5, 4, 100, 0, 1, 60, 31, 3};

// Three runs as a user of the editor leaves them.
const char* const THREE_RUNS =
    "First\r\n1 500 12 2 4 5 4 100 0 1 60 31 3 \r\n"
    "Second\r\n2 400 10 3 5 1 5 50 1 20 66 30 0 \r\n"
    "Third\r\n3 300 8 2 10 5 4 100 0 1 60 112 3 \r\n";

class EditorTest : public ConsoleTest {
 protected:
  void press(std::initializer_list<std::uint16_t> script) {
    for (std::uint16_t key : script) keys().press(key);
  }
  void type(const std::string& text) {
    for (char c : text) keys().press(static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
  }
  // A number typed into a field, then ENTER.
  void enter(const std::string& digits) {
    type(digits);
    keys().press(KEY_ENTER);
  }
  // From the menu to the edit screen of a run.
  void open_run(int run_number) {
    keys().press('1');
    enter(std::to_string(run_number));
  }
  // Runs clusctl until the script's last key, End at the menu, and expects status 0.
  void run_editor(bool with_arguments = false) {
    keys().press(KEY_END);
    EXPECT_EQ(ending_status([&] { control_values_editor(with_arguments); }), 0);
    EXPECT_EQ(keys().keys_left(), 0u);
  }
  const std::vector<ScreenState>& waits() { return keys().log().screens_at_key_waits; }
  // The first key wait whose screen shows the text, from the given wait on.
  std::size_t wait_showing(const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < waits().size(); ++i) {
      if (screen_text(waits()[i]).find(text) != std::string::npos) return i;
    }
    ADD_FAILURE() << "no screen showed: " << text;
    return 0;
  }
  int beeps() { return keys().log().beeps; }
  TempFolder folder_;
};

// ---- Start, menu and leaving -----------------------------------------------------------------

TEST_F(EditorTest, MenuInTheColourOfRunOne) {
  write_text("control.00", "Grey\r\n1 500 12 2 10 5 4 100 0 1 60 112 3 \r\n");
  for (std::uint16_t key :
       {std::uint16_t{'4'}, std::uint16_t{'0'}, KEY_ENTER, std::uint16_t{'x'}, KEY_DOWN}) {
    keys().press(key);
  }
  run_editor();
  ASSERT_EQ(waits().size(), 6u);
  for (const ScreenState& screen : waits()) {
    expect_rows(screen, menu_rows());
    expect_painted(screen, 0, 24, 112);
    EXPECT_FALSE(screen.cursor_visible);
  }
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(keys().log().video_resets, 1);
}

TEST_F(EditorTest, RunOneGivesTheColourEvenWhenAnotherRunStandsFirst) {
  // A hand-made file: the first run gives the start-up colour, run 1 then takes over.
  write_text("control.00",
             "Two\r\n2 500 12 2 10 5 4 100 0 1 60 30 3 \r\nOne\r\n1 500 12 2 10 5 4 100 0 1 60 78 3 \r\n");
  run_editor();
  expect_painted(waits()[0], 0, 24, 78);
}

TEST_F(EditorTest, LeavingWithAnArgumentKeepsTheLastScreen) {
  run_editor(true);
  EXPECT_EQ(keys().log().video_resets, 0);
  expect_rows(console_state(), menu_rows());
  expect_painted(console_state(), 0, 24, DEFAULT_SCREEN_COLOR);
  EXPECT_FALSE(console_state().cursor_visible);
}

TEST_F(EditorTest, MenuHelpAndBack) {
  press({KEY_F1, KEY_END});
  run_editor();
  ASSERT_EQ(waits().size(), 3u);
  EXPECT_EQ(trimmed_row(waits()[1], 3, 20), "Explanation of SET CONTROL VALUES Menu");
  EXPECT_EQ(trimmed_row(waits()[1], 6, 5), "KORVAN can do a single clustering, or several in a batch.");
  expect_rows(waits()[2], menu_rows());
  EXPECT_EQ(keys().log().video_resets, 1);
}

// ---- Editing a run ---------------------------------------------------------------------------

TEST_F(EditorTest, NewRunOpensWithTheDefaultsAndEndStoresNothing) {
  open_run(4);
  keys().press(KEY_END);  // in the title field
  run_editor();
  const ScreenState& prompt = waits()[1];
  Rows rows = blank_rows();
  place(rows, 10, 10, "Review, Set, or Change values for which run?");
  place(rows, 12, 10, "Type that run number (1-20) and press ENTER.");
  place(rows, 14, 10, "Just press ENTER to review all titles.");
  place(rows, 20, 10, "Press END to return to the previous menu.");
  expect_rows(prompt, rows);
  EXPECT_TRUE(prompt.cursor_visible);
  EXPECT_EQ(prompt.cursor_row, 12);
  EXPECT_EQ(prompt.cursor_column, 59);

  const std::size_t edit = wait_showing("SET CONTROL VALUES", 2);
  const ScreenState& screen = waits()[edit];
  expect_rows(screen, edit_rows("", NEW_RUN_4));
  expect_painted(screen, 0, 22, DEFAULT_SCREEN_COLOR);
  expect_painted(screen, 23, 24, ATTRIBUTE_REVERSE);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 12);
  EXPECT_FALSE(file_exists("control.00"));
  EXPECT_FALSE(file_exists("colrfile"));
}

TEST_F(EditorTest, TitleThenEndSavesTheDefaults) {
  open_run(4);
  type("Survey");
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(read_file("control.00"), "Survey\r\n4 0 0 2 10 5 4 100 0 1 60 31 3 \r\n");
  EXPECT_EQ(read_file("colrfile"), "31");
  // Nothing but the two files and the folder's lock: the replacements leave no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
            3);
  EXPECT_TRUE(file_exists(FOLDER_LOCK_FILE_NAME));
}

TEST_F(EditorTest, EveryFieldInOrderWithEnterDownAndUp) {
  open_run(2);
  type("Eating out");
  keys().press(KEY_DOWN);
  keys().press(KEY_ENTER);  // run number 2 kept
  keys().press(KEY_ENTER);  // respondents 0: refused with a beep
  enter("450");
  enter("12");
  enter("3");
  type("6");
  keys().press(KEY_DOWN);
  keys().press(KEY_UP);  // back from replications to maximum clusters, nothing typed
  enter("7");            // maximum clusters 7
  enter("2");            // replications
  enter("1");            // start strategy
  enter("250");
  enter("1");
  enter("15");
  enter("66");
  enter("30");
  enter("10");
  keys().press(KEY_UP);
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(read_file("control.00"), "Eating out\r\n2 450 12 3 7 2 1 250 1 15 66 30 10 \r\n");
  EXPECT_EQ(read_file("colrfile"), "30");
  // After field 13 the title again, where UP did nothing. Every value shown, the entry area
  // wiped, rows 0 to 22 in the new colour and the two help rows still black on light grey.
  EXPECT_EQ(waits()[waits().size() - 3].cursor_row, 4);
  const ScreenState& last = waits()[waits().size() - 2];
  EXPECT_EQ(last.cursor_row, 4);
  EXPECT_EQ(last.cursor_column, 12);
  expect_rows(last, edit_rows("Eating out", {2, 450, 12, 3, 7, 2, 1, 250, 1, 15, 66, 30, 10}));
  expect_painted(last, 0, 22, 30);
  expect_painted(last, 23, 24, ATTRIBUTE_REVERSE);
  // Back at the menu the screen keeps the run's colour.
  expect_painted(waits().back(), 0, 24, 30);
}

TEST_F(EditorTest, EmptyRespondentsFieldBeepsAndStaysPut) {
  open_run(1);
  type("T");
  press({KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_UP, KEY_END});
  run_editor();
  EXPECT_EQ(beeps(), 2);  // ENTER and UP on the empty field
  const ScreenState& after = waits()[waits().size() - 2];
  EXPECT_EQ(after.cursor_row, 8);
  EXPECT_EQ(after.cursor_column, 60);
  EXPECT_EQ(read_file("control.00"), "T\r\n1 0 0 2 10 5 4 100 0 1 60 31 3 \r\n");
}

TEST_F(EditorTest, RefusedValuesBeepAndKeepTheField) {
  struct Case {
    int field;
    const char* typed;
  };
  const std::vector<Case> cases = {
      {1, "0"},   {1, "21"},  {2, "32001"}, {2, "40000"}, {3, "0"},    {3, "301"},  {4, "1"},
      {4, "11"},  {5, "1"},   {5, "11"},    {6, "0"},     {6, "11"},   {7, "0"},    {7, "6"},
      {8, "0"},   {9, "2"},   {11, "0"},    {12, "0"},    {12, "17"},  {12, "34"},  {12, "51"},
      {12, "68"}, {12, "85"}, {12, "102"},  {12, "119"},  {12, "128"}, {12, "999"}, {13, "11"},
  };
  write_text("control.00", THREE_RUNS);
  const std::string before = read_file("control.00");
  for (const Case& c : cases) {
    open_run(1);
    keys().press(KEY_ENTER);
    for (int k = 1; k < c.field; ++k) keys().press(KEY_ENTER);
    enter(c.typed);
    keys().press('X');  // refused with a beep too: the field never stores a code
    keys().press(KEY_END);
  }
  run_editor();
  EXPECT_EQ(beeps(), 2 * static_cast<int>(cases.size()));
  // Run 1 was stored again unchanged each time.
  EXPECT_EQ(read_file("control.00"), before);
}

TEST_F(EditorTest, ZeroWithUpKeepsTheValueZeroWithEnterStoresIt) {
  write_text("control.00", THREE_RUNS);
  open_run(2);
  keys().press(KEY_ENTER);
  for (int k = 1; k < 9; ++k) keys().press(KEY_ENTER);
  type("0");
  keys().press(KEY_UP);     // pause stays 1, back to field 8
  keys().press(KEY_ENTER);  // field 8 kept
  keys().press(KEY_ENTER);  // pause 1 kept
  type("0");
  keys().press(KEY_UP);  // minimum cluster size 20 kept
  enter("0");            // pause 0
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(read_file("control.00"),
            "First\r\n1 500 12 2 4 5 4 100 0 1 60 31 3 \r\n"
            "Second\r\n2 400 10 3 5 1 5 50 0 20 66 30 0 \r\n"
            "Third\r\n3 300 8 2 10 5 4 100 0 1 60 112 3 \r\n");
}

TEST_F(EditorTest, MaximumBelowMinimumIsRefusedSilently) {
  open_run(1);
  type("T");
  press({KEY_ENTER, KEY_ENTER});
  enter("100");
  enter("5");
  enter("5");  // minimum 5
  enter("3");  // maximum 3: refused without a beep
  enter("6");  // maximum 6
  keys().press(KEY_UP);
  keys().press(KEY_UP);
  enter("8");  // minimum 8 after maximum 6: accepted
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(read_file("control.00"), "T\r\n1 100 5 8 6 5 4 100 0 1 60 31 3 \r\n");
}

TEST_F(EditorTest, KeepingTheOwnRunNumberBringsNoPrompt) {
  write_text("control.00", THREE_RUNS);
  open_run(3);
  press({KEY_ENTER});
  enter("3");
  keys().press(KEY_UP);
  keys().press(KEY_ENTER);
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(read_file("control.00"), THREE_RUNS);
}

TEST_F(EditorTest, ANewRunNumberMovesTheRun) {
  write_text("control.00", THREE_RUNS);
  open_run(3);
  keys().press(KEY_ENTER);
  enter("7");
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(read_file("control.00"),
            "First\r\n1 500 12 2 4 5 4 100 0 1 60 31 3 \r\n"
            "Second\r\n2 400 10 3 5 1 5 50 1 20 66 30 0 \r\n"
            "Third\r\n7 300 8 2 10 5 4 100 0 1 60 112 3 \r\n");
}

TEST_F(EditorTest, TheOverwritePromptCancelledThenAccepted) {
  write_text("control.00", THREE_RUNS);
  open_run(3);
  keys().press(KEY_ENTER);
  enter("2");
  keys().press('n');  // cancel: back on the run number field
  enter("2");
  keys().press(KEY_ENTER);  // overwrite run 2
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(beeps(), 2);
  const std::size_t prompt = wait_showing("Run 2 already exists.");
  EXPECT_EQ(trimmed_row(waits()[prompt], 22),
            "        Run 2 already exists.  Press ENTER to overwrite it, or any");
  EXPECT_EQ(trimmed_row(waits()[prompt], 23), "        other key to cancel.");
  EXPECT_EQ(trimmed_row(waits()[prompt], 24, 10),
            "the cursor.  Press F1 for help.  Press END when finished.");
  // After the prompt, whatever the answer: the run number field again, with the new texts.
  const ScreenState& after = waits()[prompt + 1];
  EXPECT_EQ(trimmed_row(after, 22),
            "        Type each entry.  Use the arrows or ENTER to advance the cursor.");
  EXPECT_EQ(trimmed_row(after, 23), "        Press END when finished.");
  EXPECT_EQ(trimmed_row(after, 24, 10), "the cursor.  Press F1 for help.  Press END when finished.");
  EXPECT_EQ(after.cursor_row, 7);
  EXPECT_EQ(after.cursor_column, 60);
  EXPECT_EQ(trimmed_row(after, 7, 53), "    3");
  EXPECT_EQ(read_file("control.00"),
            "First\r\n1 500 12 2 4 5 4 100 0 1 60 31 3 \r\n"
            "Third\r\n2 300 8 2 10 5 4 100 0 1 60 112 3 \r\n");
}

TEST_F(EditorTest, ARunWithATitleIsSavedEvenUnchanged) {
  // A hand-made file with extra blanks and lone line feeds comes back in the editor's form.
  write_text("control.00", "Only\n  5   10 2 2 3 1 1 9 0 0 60 30 0\n");
  open_run(5);
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(read_file("control.00"), "Only\r\n5 10 2 2 3 1 1 9 0 0 60 30 0 \r\n");
  EXPECT_EQ(read_file("colrfile"), "30");
}

TEST_F(EditorTest, RunsWithoutATitleAreStoredAsNoTitle) {
  // An empty title with values accepted, and a title of blanks alone: a blank title line would
  // be skipped as white space when the file is read again, taking the run's values with it.
  open_run(3);
  press({KEY_ENTER, KEY_ENTER});
  enter("100");
  keys().press(KEY_END);
  open_run(6);
  type("   ");
  keys().press(KEY_END);
  run_editor();
  const std::string expected =
      "NO TITLE\r\n3 100 0 2 10 5 4 100 0 1 60 31 3 \r\n"
      "NO TITLE\r\n6 0 0 2 10 5 4 100 0 1 60 31 3 \r\n";
  EXPECT_EQ(read_file("control.00"), expected);
  RunTable table;
  load_control_file(table);
  EXPECT_EQ(table[2].run_number, 3);
  EXPECT_EQ(table[5].run_number, 6);
}

TEST_F(EditorTest, HelpFromTheTitleAndAFieldInTheRunsColour) {
  write_text("control.00", THREE_RUNS);
  open_run(2);
  keys().press(KEY_F1);
  keys().press('a');  // leaves the help
  keys().press(KEY_ENTER);
  keys().press(KEY_ENTER);
  keys().press(KEY_ENTER);
  keys().press(KEY_F1);  // on field 3
  keys().press('b');
  keys().press(KEY_END);
  run_editor();
  const std::size_t title_help = wait_showing("Run Name:");
  EXPECT_EQ(trimmed_row(waits()[title_help], 6), std::string(35, ' ') + "Run Name:");
  expect_painted(waits()[title_help], 0, 23, 30);
  expect_painted(waits()[title_help], 24, 24, ATTRIBUTE_REVERSE);
  // Back on the title field with the screen redrawn.
  EXPECT_EQ(trimmed_row(waits()[title_help + 1], 4, 5), "Title: Second");
  EXPECT_EQ(waits()[title_help + 1].cursor_row, 4);

  const std::size_t field_help = wait_showing("Number of variables:", title_help + 1);
  EXPECT_EQ(trimmed_row(waits()[field_help], 6), std::string(30, ' ') + "Number of variables:");
  expect_painted(waits()[field_help], 0, 23, 30);
  const ScreenState& back = waits()[field_help + 1];
  expect_rows(back, edit_rows("Second", {2, 400, 10, 3, 5, 1, 5, 50, 1, 20, 66, 30, 0}));
  EXPECT_EQ(back.cursor_row, 9);
  EXPECT_EQ(back.cursor_column, 60);
}

TEST_F(EditorTest, TheColourTableFromTheColourField) {
  write_text("control.00", THREE_RUNS);
  open_run(2);
  for (int k = 0; k < 12; ++k) keys().press(KEY_ENTER);
  keys().press(KEY_F1);  // on the colour field
  enter("112");
  keys().press(KEY_ENTER);  // the colour field shows 112 and takes it
  keys().press(KEY_END);
  run_editor();
  const std::size_t table = wait_showing("These are the combinations");
  // Its texts and empty cells in light cyan on black, whatever the run's colour.
  const ScreenState& shown = waits()[table];
  expect_painted(shown, 0, 4, COLOR_TABLE_ATTRIBUTE);
  expect_painted(shown, 21, 24, COLOR_TABLE_ATTRIBUTE);
  EXPECT_EQ(attribute(shown, 19, 0), 112);
  EXPECT_EQ(read_file("colrfile"), "112");
  const ScreenState& back = waits()[wait_showing("SET CONTROL VALUES", table)];
  EXPECT_EQ(trimmed_row(back, 18, 53), "  112");
  expect_painted(back, 0, 22, 112);
  expect_painted(back, 23, 24, ATTRIBUTE_REVERSE);
  EXPECT_EQ(back.cursor_row, 18);
  EXPECT_EQ(read_file("control.00"),
            "First\r\n1 500 12 2 4 5 4 100 0 1 60 31 3 \r\n"
            "Second\r\n2 400 10 3 5 1 5 50 1 20 66 112 0 \r\n"
            "Third\r\n3 300 8 2 10 5 4 100 0 1 60 112 3 \r\n");
}

TEST_F(EditorTest, AColourTableLeftWithoutAChoiceStillCountsAsAChange) {
  // An empty title would not be saved unless something changed; closing the table is a change.
  open_run(1);
  press({KEY_ENTER, KEY_ENTER});
  enter("10");
  enter("2");
  for (int k = 4; k < 12; ++k) keys().press(KEY_ENTER);
  keys().press(KEY_F1);
  enter("34");  // a multiple of 17: no choice
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(read_file("colrfile"), "31");
  EXPECT_EQ(read_file("control.00"), "NO TITLE\r\n1 10 2 2 10 5 4 100 0 1 60 31 3 \r\n");
}

// ---- Timed waits and files changing under the editor -------------------------------------------

// The test back end, with the screen kept at each timed wait, keys typed during it, and an
// action at a chosen key wait.
class WatchingBackend final : public ConsoleBackend {
 public:
  explicit WatchingBackend(TestBackend& keys) : keys_(keys) {}
  std::vector<ScreenState> screens_at_waits;
  std::vector<std::uint16_t> typed_during_waits;
  std::function<void(int)> at_key_wait = [](int) {};

  bool has_terminal() const override { return true; }
  void present(const ScreenState& screen) override { keys_.present(screen); }
  std::uint16_t read_key(const ScreenState& screen) override {
    at_key_wait(keys_.log().key_waits);
    return keys_.read_key(screen);
  }
  bool key_waiting(const ScreenState& screen) override { return keys_.key_waiting(screen); }
  void beep() override { keys_.beep(); }
  void restore_video_mode() override { keys_.restore_video_mode(); }
  void shut_down() override {}
  void wait_milliseconds(int milliseconds) override {
    screens_at_waits.push_back(console_state());
    for (std::uint16_t key : typed_during_waits) keys_.type_ahead(key);
    keys_.wait_milliseconds(milliseconds);
  }

 private:
  TestBackend& keys_;
};

class WatchedEditorTest : public ::testing::Test {
 protected:
  WatchedEditorTest() {
    auto watcher = std::make_unique<WatchingBackend>(keys_);
    watcher_ = watcher.get();
    install_console_backend(std::move(watcher));
  }
  ~WatchedEditorTest() override { install_console_backend(nullptr); }
  void type(const std::string& text) {
    for (char c : text) keys_.press(static_cast<std::uint16_t>(c));
  }
  void enter(const std::string& digits) {
    type(digits);
    keys_.press(KEY_ENTER);
  }
  void run_editor() {
    keys_.press(KEY_END);
    EXPECT_EQ(ending_status([] { control_values_editor(false); }), 0);
    EXPECT_EQ(keys_.keys_left(), 0u);
  }
  TempFolder folder_;
  TestBackend keys_;
  WatchingBackend* watcher_;
};

TEST_F(WatchedEditorTest, AFailedSaveKeepsTheRunForTheNextSave) {
  // A folder in the way of "control.00" while run 1 is saved: the save fails and says why, the
  // table keeps the run, and the save of run 2 writes both; the table ended saved, so status 0.
  watcher_->at_key_wait = [](int wait) {
    if (wait == 2) std::filesystem::create_directory("control.00");
    if (wait == 7) std::filesystem::remove("control.00");
  };
  keys_.press('1');      // wait 0: the menu
  enter("1");            // waits 1 and 2: the run number prompt
  type("A");             // wait 3: the title
  keys_.press(KEY_END);  // wait 4: saved into nothing
  keys_.press(' ');      // wait 5: the message
  keys_.press('1');      // wait 6: the menu
  enter("2");            // waits 7 and 8
  type("B");
  keys_.press(KEY_END);
  run_editor();
  const ScreenState& message = keys_.log().screens_at_key_waits.at(5);
  EXPECT_EQ(trimmed_row(message, 24), "Cannot save \"control.00\": Is a directory.  Press any key.");
  EXPECT_EQ(message.cells[24][0].attribute, ATTRIBUTE_REVERSE);
  EXPECT_EQ(keys_.log().beeps, 1);
  EXPECT_EQ(read_file("control.00"),
            "A\r\n1 0 0 2 10 5 4 100 0 1 60 31 3 \r\n"
            "B\r\n2 0 0 2 10 5 4 100 0 1 60 31 3 \r\n");
}

TEST_F(WatchedEditorTest, ReplicationWarningBothWaysRound) {
  keys_.press('1');
  enter("1");
  keys_.press('W');
  keys_.press(KEY_ENTER);
  keys_.press(KEY_ENTER);  // run 1
  enter("100");
  enter("5");
  keys_.press(KEY_ENTER);
  keys_.press(KEY_ENTER);
  enter("3");           // replications 3
  enter("5");           // start from a file: warned and refused
  keys_.press(KEY_UP);  // strategy 4 kept, back to replications
  enter("1");
  enter("5");           // start from a file with one replication: accepted
  keys_.press(KEY_UP);  // iterations kept, back to the strategy
  keys_.press(KEY_UP);  // strategy 5 kept, back to replications
  enter("3");           // warned and refused
  enter("1");
  keys_.press(KEY_END);
  watcher_->typed_during_waits = {'9', KEY_END};  // impatient keys during the warnings
  run_editor();

  ASSERT_EQ(keys_.log().waits_ms, (std::vector<int>{2000, 2000}));
  EXPECT_EQ(keys_.log().beeps, 2);
  ASSERT_EQ(watcher_->screens_at_waits.size(), 2u);
  EXPECT_EQ(trimmed_row(watcher_->screens_at_waits[0], 12, 53), "    3  only 1 replication");
  EXPECT_EQ(trimmed_row(watcher_->screens_at_waits[0], 13, 53), "    4  for start option 5");
  EXPECT_EQ(trimmed_row(watcher_->screens_at_waits[1], 12, 53), "    1  only 1 replication");
  EXPECT_EQ(trimmed_row(watcher_->screens_at_waits[1], 13, 53), "    5  for start option 5");
  // The texts are wiped afterwards; the '9' and End typed during the waits never reached a
  // field, or the run would have ended early with other values.
  const auto& waits = keys_.log().screens_at_key_waits;
  const ScreenState& last_edit = waits[waits.size() - 2];
  EXPECT_EQ(trimmed_row(last_edit, 12, 58), "");
  EXPECT_EQ(trimmed_row(last_edit, 13, 58), "");
  EXPECT_EQ(read_file("control.00"), "W\r\n1 100 5 2 10 1 5 100 0 1 60 31 3 \r\n");
}

// ---- Review, delete one, delete all ----------------------------------------------------------

TEST_F(EditorTest, ReviewListsRunsInRunNumberOrder) {
  write_text("control.00",
             "Eleven\r\n11 1 1 2 2 1 1 1 0 0 1 31 0 \r\n"
             "Five\r\n5 1 1 2 2 1 1 1 0 0 1 31 0 \r\n"
             "Two\r\n2 1 1 2 2 1 1 1 0 0 1 31 0 \r\n");
  keys().press('1');
  keys().press(KEY_ENTER);
  keys().press(' ');
  keys().press(KEY_END);
  run_editor();
  const std::size_t list = wait_showing("RUNS SPECIFIED:");
  Rows rows = blank_rows();
  place(rows, 1, 2, "RUNS SPECIFIED:");
  place(rows, 2, 0, "       2 Two");
  place(rows, 3, 0, "       5 Five");
  place(rows, 4, 0, "      11 Eleven");
  place(rows, 6, 0, "  Press any key to continue.");
  expect_rows(waits()[list], rows);
  EXPECT_FALSE(waits()[list].cursor_visible);
  // Then the prompt again.
  EXPECT_EQ(trimmed_row(waits()[list + 1], 10, 10), "Review, Set, or Change values for which run?");
}

TEST_F(EditorTest, RunNumberPromptsRefuseWhatIsNoRunNumber) {
  write_text("control.00", THREE_RUNS);
  keys().press('1');
  enter("0");
  enter("21");
  keys().press('X');
  keys().press(KEY_F1);
  keys().press(KEY_END);
  keys().press('2');
  enter("0");
  keys().press(KEY_ENTER);
  keys().press('x');
  keys().press(KEY_F1);
  keys().press(KEY_END);
  run_editor();
  EXPECT_EQ(beeps(), 8);
  EXPECT_EQ(read_file("control.00"), THREE_RUNS);
}

TEST_F(EditorTest, AnEmptyTableSaysSoForEveryOption) {
  keys().press('1');
  keys().press(KEY_ENTER);
  keys().press('a');  // leaves the message, back to the menu
  keys().press('2');
  keys().press('b');
  keys().press('3');
  keys().press('c');
  run_editor();
  Rows rows = blank_rows();
  place(rows, 10, 25, "The control file is empty.");
  place(rows, 12, 25, "Press any key to continue.");
  ASSERT_EQ(waits().size(), 8u);
  for (std::size_t i : {2u, 4u, 6u}) expect_rows(waits()[i], rows);
  for (std::size_t i : {3u, 5u, 7u}) expect_rows(waits()[i], menu_rows());
  EXPECT_FALSE(file_exists("control.00"));
}

TEST_F(EditorTest, DeletingOneRunKeepsTheOthersNumbers) {
  write_text("control.00", THREE_RUNS);
  keys().press('2');
  enter("2");
  keys().press('2');
  enter("9");
  keys().press(' ');
  run_editor();
  const std::size_t prompt = wait_showing("Delete values for which run?");
  Rows rows = blank_rows();
  place(rows, 10, 10, "Delete values for which run?");
  place(rows, 12, 10, "Type that run number (1-20) and press ENTER.");
  place(rows, 15, 10, "Press END to return to the previous menu.");
  expect_rows(waits()[prompt], rows);
  EXPECT_EQ(waits()[prompt].cursor_row, 10);
  EXPECT_EQ(waits()[prompt].cursor_column, 59);
  const std::size_t missing = wait_showing("not found");
  EXPECT_EQ(trimmed_row(waits()[missing], 10), "          Control values for run # 9 not found.");
  EXPECT_EQ(trimmed_row(waits()[missing], 12), "          Press any key to continue.");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(read_file("control.00"),
            "First\r\n1 500 12 2 4 5 4 100 0 1 60 31 3 \r\n"
            "Third\r\n3 300 8 2 10 5 4 100 0 1 60 112 3 \r\n");
}

TEST_F(EditorTest, DeletingEveryRunSinglyLeavesAnEmptyFile) {
  write_text("control.00", "Only\r\n4 1 1 2 2 1 1 1 0 0 1 31 0 \r\n");
  keys().press('2');
  enter("4");
  run_editor();
  EXPECT_TRUE(file_exists("control.00"));
  EXPECT_EQ(read_file("control.00"), "");
}

TEST_F(EditorTest, DeleteAllAsksThenRemovesTheControlFile) {
  write_text("control.00", THREE_RUNS);
  write_text("colrfile", "30");
  keys().press('3');
  keys().press('x');
  keys().press(KEY_END);  // cancelled
  keys().press('3');
  keys().press(KEY_DOWN);
  keys().press(KEY_ENTER);
  keys().press('1');
  keys().press(KEY_ENTER);  // review: nothing left
  keys().press(' ');
  run_editor();
  Rows rows = blank_rows();
  place(rows, 10, 10, "You are about to delete control values for all runs.");
  place(rows, 12, 10, "Press ENTER to continue, or END to cancel.");
  expect_rows(waits()[1], rows);
  expect_rows(waits()[2], rows);
  expect_rows(waits()[3], menu_rows());
  EXPECT_EQ(beeps(), 2);
  EXPECT_FALSE(file_exists("control.00"));
  EXPECT_EQ(read_file("colrfile"), "30");
  EXPECT_EQ(trimmed_row(waits()[waits().size() - 2], 10, 25), "The control file is empty.");
}

// While a batch runs in the folder nothing is written: each save or deletion says so on the
// bottom row, and the table keeps the change for a later save.
TEST_F(EditorTest, ABatchRunningInTheFolderKeepsEveryFileAsItIs) {
  write_text("control.00", THREE_RUNS);
  write_text("colrfile", "30");
  const FolderLock batch = FolderLock::try_lock();
  ASSERT_EQ(batch.state(), FolderLock::State::HELD);
  open_run(4);
  type("Survey");
  keys().press(KEY_END);
  keys().press(' ');  // the message of colrfile
  keys().press(' ');  // the message of control.00
  keys().press('2');
  enter("2");
  keys().press(' ');  // the message
  keys().press('3');
  keys().press(KEY_ENTER);
  keys().press(' ');  // the message
  keys().press('1');
  keys().press(KEY_ENTER);  // review: run 2 deleted, run 4 added, in the table only
  keys().press(' ');
  keys().press(KEY_END);
  keys().press(KEY_END);
  // Nothing of the session reached the disk: the editor ends with status 1.
  EXPECT_EQ(ending_status([&] { control_values_editor(false); }), 1);
  EXPECT_EQ(keys().keys_left(), 0u);
  const std::size_t saved = wait_showing("Cannot save \"control.00\"");
  EXPECT_EQ(trimmed_row(waits()[saved], 24), "Cannot save \"control.00\": a batch is running in this folder.  Press any key.");
  EXPECT_EQ(trimmed_row(waits()[saved], 4, 5), "Title: Survey");
  const std::size_t deleted_one = wait_showing("Cannot save \"control.00\"", saved + 1);
  const std::size_t deleted_all = wait_showing("Cannot delete \"control.00\"", deleted_one + 1);
  EXPECT_EQ(trimmed_row(waits()[deleted_all], 24),
            "Cannot delete \"control.00\": a batch is running in this folder.  Press any key.");
  const ScreenState& review = waits()[wait_showing("RUNS SPECIFIED:", deleted_all)];
  EXPECT_EQ(trimmed_row(review, 2, 0), "       1 First");
  EXPECT_EQ(trimmed_row(review, 3, 0), "       3 Third");
  EXPECT_EQ(trimmed_row(review, 4, 0), "       4 Survey");
  EXPECT_EQ(read_file("control.00"), THREE_RUNS);
  EXPECT_EQ(read_file("colrfile"), "30");
}

// ---- Files that cannot be written ----------------------------------------------------------

TEST_F(EditorTest, ASaveIntoAReadOnlyFolderSaysWhyKeepsTheRunAndEndsWithStatusOne) {
  as_unprivileged(folder_, [&] {
    ::chmod(".", 0555);
    open_run(3);
    type("Wave 3");
    press({KEY_END, ' ', ' '});           // saved: the messages of colrfile and control.00
    press({'1', KEY_ENTER, ' ', KEY_END});  // the review still lists the run
    keys().press(KEY_END);
    EXPECT_EQ(ending_status([] { control_values_editor(false); }), 1);
    EXPECT_EQ(keys().keys_left(), 0u);
    ::chmod(".", 0755);
    const ScreenState& colour = waits()[wait_showing("Cannot save \"colrfile\"")];
    EXPECT_EQ(trimmed_row(colour, 24), "Cannot save \"colrfile\": Permission denied.  Press any key.");
    EXPECT_EQ(colour.cells[24][79].attribute, ATTRIBUTE_REVERSE);
    EXPECT_EQ(trimmed_row(waits()[wait_showing("Cannot save \"control.00\"")], 24),
              "Cannot save \"control.00\": Permission denied.  Press any key.");
    EXPECT_EQ(trimmed_row(waits()[wait_showing("RUNS SPECIFIED:")], 2), "       3 Wave 3");
    EXPECT_EQ(beeps(), 2);
    EXPECT_FALSE(file_exists("control.00"));
    EXPECT_FALSE(file_exists("colrfile"));
  });
}

TEST_F(EditorTest, DeletingFromAReadOnlyControlFileSaysWhyAndEndsWithStatusOne) {
  as_unprivileged(folder_, [&] {
    write_text("control.00", THREE_RUNS);
    ::chmod("control.00", 0444);
    ::chmod(".", 0555);
    keys().press('2');
    enter("2");
    keys().press(' ');
    press({'3', KEY_ENTER, ' '});
    keys().press(KEY_END);
    EXPECT_EQ(ending_status([] { control_values_editor(false); }), 1);
    EXPECT_EQ(keys().keys_left(), 0u);
    ::chmod(".", 0755);
    EXPECT_EQ(trimmed_row(waits()[wait_showing("Cannot save")], 24),
              "Cannot save \"control.00\": Permission denied.  Press any key.");
    EXPECT_EQ(trimmed_row(waits()[wait_showing("Cannot delete")], 24),
              "Cannot delete \"control.00\": Permission denied.  Press any key.");
    EXPECT_EQ(read_file("control.00"), THREE_RUNS);
  });
}

}  // namespace
}  // namespace korvan
