// The console pieces of the companion screens: the scrolling list, the key filter in front of
// get_key, pages shown over a screen, and the form fields that Esc leaves.
#include <new>
#include <string>
#include <vector>

#include "console/console_session.h"
#include "console/field_editors.h"
#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "console/scrolling_list.h"
#include "test_support.h"
#include "formats/control_file.h"

namespace korvan {
namespace {

using namespace testing;

TEST(ScrollingListTest, KeysMoveTheChosenLineAndTheWindowFollows) {
  struct Case {
    int count;
    std::vector<std::uint16_t> keys;
    int current;
    int top;
    const char* position;
  };
  const std::vector<Case> cases = {
      {150, {}, 0, 0, "1-19 of 150"},
      {150, {KEY_PGDN}, 19, 19, "20-38 of 150"},
      {150, {KEY_PGDN, KEY_UP}, 18, 18, "19-37 of 150"},
      {150, {KEY_PGDN, KEY_PGUP}, 0, 0, "1-19 of 150"},
      // Down past the window's last line brings one more line into view.
      {150, std::vector<std::uint16_t>(19, KEY_DOWN), 19, 1, "2-20 of 150"},
      // At the end the window stops with the last line at its bottom.
      {150, std::vector<std::uint16_t>(9, KEY_PGDN), 149, 131, "132-150 of 150"},
      {150, {KEY_PGDN, KEY_PGDN, KEY_HOME}, 0, 0, "1-19 of 150"},
      // Shorter than the window: nothing scrolls, and the chosen line stops at the last.
      {5, {KEY_PGDN, KEY_DOWN}, 4, 0, "1-5 of 5"},
      {0, {KEY_DOWN, KEY_PGDN, KEY_UP}, 0, 0, "0 of 0"},
  };
  for (const Case& c : cases) {
    ScrollingList list(4, 19);
    list.set_count(c.count);
    for (std::uint16_t key : c.keys) EXPECT_TRUE(list.move(key));
    EXPECT_EQ(list.current(), c.current) << c.position;
    EXPECT_EQ(list.top(), c.top) << c.position;
    EXPECT_EQ(list.position(), c.position);
    EXPECT_EQ(list.current_row(), 4 + c.current - c.top);
  }
  ScrollingList list(4, 19);
  list.set_count(10);
  EXPECT_FALSE(list.move(KEY_END));
  EXPECT_FALSE(list.move(' '));
}

class ConsolePieces : public ConsoleTest {};

TEST_F(ConsolePieces, TheListDrawsItsWindowAndPaintsTheChosenLine) {
  init_screen(read_screen_color());
  ScrollingList list(2, 3);
  list.set_count(4);
  list.move(KEY_DOWN);
  print_at(4, 0, "old text below the window's last line");
  list.draw([](int line) { return "line " + std::to_string(line + 1) + std::string(80, '.'); }, 5, 20);
  EXPECT_EQ(text_at(2, 0), "     line 1" + std::string(68, '.'));  // cut before the row's last cell
  EXPECT_EQ(text_at(3, 5).substr(0, 6), "line 2");
  EXPECT_EQ(attribute_at(3, 4), screen_color);
  EXPECT_EQ(attribute_at(3, 5), ATTRIBUTE_REVERSE);
  EXPECT_EQ(attribute_at(3, 20), ATTRIBUTE_REVERSE);
  EXPECT_EQ(attribute_at(3, 21), screen_color);
  EXPECT_EQ(attribute_at(2, 5), screen_color);
  list.set_count(2);
  list.draw([](int line) { return "line " + std::to_string(line + 1); }, 5, 20);
  EXPECT_EQ(text_at(4, 0), "");  // a row below the list's last line is blank
}

TEST_F(ConsolePieces, AKeyFilterSeesEveryKeyStepsAsideWhileItRunsAndIsGoneAfterwards) {
  keys().press('a');
  keys().press('b');
  keys().press('c');
  keys().press('x');
  std::vector<std::uint16_t> seen;
  {
    const ScopedKeyFilter filter([&](std::uint16_t key) -> std::uint16_t {
      seen.push_back(key);
      if (key == 'a') return 0;                   // swallowed
      if (key == 'b') return get_key() + 1;       // reads the next key itself, unfiltered
      return key;
    });
    EXPECT_EQ(get_key(), 'd');  // 'a' swallowed; 'b' read 'c' and gave 'c' + 1
  }
  EXPECT_EQ(get_key(), 'x');
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{'a', 'b'}));
}

TEST_F(ConsolePieces, EscThrowsAndF1ShowsTheHelpOverTheScreenWhileEscapeLeavesIsAlive) {
  print_at(3, 3, "the screen");
  for (std::uint16_t key : {KEY_F1, std::uint16_t{'x'}, std::uint16_t{'y'}, KEY_ESC, std::uint16_t{'z'}}) keys().press(key);
  int helps = 0;
  {
    const EscapeLeaves escape([&] {
      ++helps;
      clear_screen();
      print_at(1, 1, "HELP");
      get_key();
    });
    EXPECT_EQ(get_key(), 'y');  // F1 and the key that closed the help are not delivered
    EXPECT_EQ(text_at(3, 3), "the screen");
    EXPECT_THROW(get_key(), EscapePressed);
  }
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(get_key(), 'z');  // the filter went with the guard
}

TEST_F(ConsolePieces, FormFieldsAreLeftWithEscTheSystemsFieldsAreNot) {
  std::array<char, 12> buffer{};
  set_text_field(buffer.data(), 10, "abc");
  for (std::uint16_t key : {std::uint16_t{'X'}, KEY_ESC}) keys().press(key);
  EXPECT_EQ(edit_form_text_field(2, 5, 14, buffer.data()), FIELD_LEAVE);
  EXPECT_STREQ(buffer.data(), "Xbc");  // the edit stays; the form decides what to keep
  // PgDn ends a form field only where it offers a list.
  for (std::uint16_t key : {KEY_PGDN, KEY_ENTER, KEY_PGDN}) keys().press(key);
  EXPECT_EQ(edit_form_text_field(2, 5, 14, buffer.data()), 3);
  EXPECT_EQ(edit_form_text_field(2, 5, 14, buffer.data(), true), FIELD_LIST);
  for (std::uint16_t key : {std::uint16_t{'4'}, KEY_ESC}) keys().press(key);
  EXPECT_EQ(edit_form_number_field(3, 6, 2), FIELD_LEAVE);
  // The control values editor's fields keep their own Esc: the text comes back, the number
  // field ignores it.
  for (std::uint16_t key : {std::uint16_t{'Q'}, KEY_ESC, KEY_ENTER, std::uint16_t{'4'}, KEY_ESC, KEY_ENTER}) keys().press(key);
  EXPECT_EQ(edit_text_field(2, 5, 14, buffer.data()), 3);
  EXPECT_STREQ(buffer.data(), "Xbc");
  EXPECT_EQ(edit_number_field(3, 6, 2), 4);
}

// Memory running out ends a program through its one ending path: on the screen until a key, then
// on standard error, with status 1 whatever status other errors take; outside the screen's
// body, on standard error alone.
TEST_F(ConsolePieces, MemoryRunningOutEndsWithTheMessageAndStatus1) {
  const auto log = keys().shared_log();
  keys().press(' ');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_program("clusprep", 2, []() -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "clusprep: Not enough memory to go on; the program stops here.\n");
  ASSERT_EQ(log->screens_at_key_waits.size(), 1u);
  EXPECT_EQ(trimmed_row(log->screens_at_key_waits[0], 11, 2),
            "clusprep: Not enough memory to go on; the program stops here.");
  EXPECT_EQ(trimmed_row(log->screens_at_key_waits[0], 13, 2), "Press any key to end.");
  EXPECT_TRUE(log->shut_down);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_within_memory("clusreport", []() -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "clusreport: Not enough memory to go on; the program stops here.\n");
  EXPECT_EQ(run_within_memory("clusreport", [] { return 3; }), 3);
}

}  // namespace
}  // namespace korvan
