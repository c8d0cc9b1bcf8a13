// The field editors driven by key scripts: buffer, result, cells and cursor after each script.
#include "console/field_editors.h"

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// The text editor takes this row as the screen row itself: the checks read screen_row_text(ROW)
// and expect the cursor on ROW, unlike the number field below, whose row is 1-based.
constexpr int ROW = 5;
// Fills the whole row before each edit, so that the cells just outside the field can be checked as
// untouched afterwards.
constexpr char BACKGROUND = '#';

// One key script for the text editor: first and last are the field's inclusive columns, entry is
// the buffer's text on entry, and result is what the editor returns, which in every case here is
// the length of the text afterwards or TEXT_FIELD_END or TEXT_FIELD_HELP.
struct TextCase {
  const char* name;
  int first;
  int last;
  const char* entry;
  std::vector<std::uint16_t> keys;
  const char* buffer;  // the text afterwards
  int result;
  const char* shown;  // the field's cells afterwards
  int cursor;         // the cursor column at the last key wait
};

// Cursor columns are absolute screen columns. For example, "Backspace at the last column of a full
// field" uses columns 10 to 14 with "ABCDE": four Rights reach column 14, and Backspace leaves
// "ABC " with the cursor at 13.
const TextCase TEXT_CASES[] = {
    {"Right goes at most one past the text", 12, 71, "ABC",
     {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, "ABC", 3, "ABC", 15},
    {"typing one past the text appends", 12, 71, "ABC",
     {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'D', KEY_ENTER}, "ABCD", 4, "ABCD", 16},
    {"typing overwrites", 10, 14, "ABCD", {'x', 'y', KEY_ENTER}, "xyCD", 4, "xyCD ", 12},
    {"typing at the last column keeps overwriting it", 10, 12, "", {'A', 'B', 'C', 'D', 'E', KEY_ENTER},
     "ABE", 3, "ABE", 12},
    {"Backspace at the last column of a full field", 10, 14, "ABCDE",
     {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, KEY_ENTER}, "ABC ", 4, "ABC  ", 13},
    {"Backspace inside the text", 10, 14, "ABCD", {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, KEY_ENTER}, "ACD", 3,
     "ACD  ", 11},
    {"Backspace and Left at the first column do nothing", 10, 14, "AB", {KEY_BACKSPACE, KEY_LEFT, KEY_ENTER},
     "AB", 2, "AB   ", 10},
    {"Del takes the character under the cursor", 10, 14, "ABCD", {KEY_RIGHT, KEY_DEL, KEY_ENTER}, "ACD", 3,
     "ACD  ", 11},
    {"Del past the text does nothing", 10, 14, "AB", {KEY_RIGHT, KEY_RIGHT, KEY_DEL, KEY_ENTER}, "AB", 2,
     "AB   ", 12},
    {"Ins on the first character", 10, 14, "AB", {KEY_INS, KEY_ENTER}, " AB", 3, " AB  ", 11},
    {"Ins in a full field loses the last character", 10, 14, "ABCDE", {KEY_RIGHT, KEY_INS, KEY_ENTER}, "A BCD",
     5, "A BCD", 12},
    {"Ins at the last column blanks it", 10, 12, "ABC", {KEY_RIGHT, KEY_RIGHT, KEY_INS, KEY_ENTER}, "AB ", 3,
     "AB ", 12},
    {"Esc shows the entry text again and edits on", 10, 14, "ABC",
     {'X', 'Y', KEY_DEL, KEY_ESC, KEY_ENTER}, "ABC", 3, "ABC  ", 10},
    {"typing after Esc starts at the first column", 10, 14, "ABC", {KEY_RIGHT, 'X', KEY_ESC, 'Q', KEY_ENTER},
     "QBC", 3, "QBC  ", 11},
    {"End keeps the edits", 10, 14, "ABC", {'Q', KEY_END}, "QBC", TEXT_FIELD_END, "QBC  ", 11},
    {"F1 keeps the edits", 10, 14, "ABC", {'Q', KEY_F1}, "QBC", TEXT_FIELD_HELP, "QBC  ", 11},
    {"Down ends like Enter", 10, 14, "ABC", {KEY_DOWN}, "ABC", 3, "ABC  ", 10},
    {"other keys are ignored", 10, 14, "ABC", {KEY_UP, '\t', 1, 31, 127, 200, 0x3C00, KEY_ENTER}, "ABC", 3,
     "ABC  ", 10},
    // The bytes after the caller's terminator are garbage ('Z'); typing past the text must not
    // join them to it.
    {"bytes after the terminator stay out of the text", 10, 14, "AB", {KEY_RIGHT, KEY_RIGHT, 'C', KEY_ENTER},
     "ABC", 3, "ABC  ", 13},
    {"a text longer than the field is cut at its end", 10, 14, "ABCDEFG", {KEY_ENTER}, "ABCDE", 5, "ABCDE", 10},
    {"a field of the full width", 0, 79, "", {'A', KEY_ENTER}, "A", 1, "A", 1},
};

// Gives every case the console fixture's key script and screen.
class TextFieldTest : public ConsoleTest {};

TEST_F(TextFieldTest, KeyScripts) {
  // Every case shares one fixture, so each script must be read to its end (keys_left is 0);
  // otherwise its leftover keys would feed the next case.
  for (const TextCase& c : TEXT_CASES) {
    SCOPED_TRACE(c.name);
    // Pressed keys are queued for the editor to read, unlike type-ahead, which the editor discards
    // on entry.
    for (std::uint16_t key : c.keys) keys().press(key);
    set_cursor(ROW, 0);
    screen_printf("%s", std::string(SCREEN_COLUMNS, BACKGROUND).c_str());
    // The buffer is filled with 'Z' and then the entry and its terminator are copied in, so
    // garbage follows the text. 96 bytes hold the longest entry, "ABCDEFG", with room to spare.
    char buffer[96];
    std::memset(buffer, 'Z', sizeof buffer);
    std::memcpy(buffer, c.entry, std::strlen(c.entry) + 1);

    // Inclusive columns: 10 to 14 gives a width of 5.
    const int width = c.last - c.first + 1;
    EXPECT_EQ(edit_text_field(ROW, c.first, c.last, buffer), c.result);
    EXPECT_STREQ(buffer, c.buffer);
    const std::string row = screen_row_text(ROW);
    // The expected cells are padded with blanks to the field's width, so "ABC" in a field five
    // wide is checked as "ABC  ".
    std::string shown = c.shown;
    shown.resize(static_cast<std::size_t>(width), ' ');
    EXPECT_EQ(row.substr(static_cast<std::size_t>(c.first), shown.size()), shown);
    // The neighbouring cells are checked only where they exist; the full-width case, columns 0 to
    // 79, has none on either side.
    if (c.first > 0) {
      EXPECT_EQ(row[static_cast<std::size_t>(c.first - 1)], BACKGROUND);
    }
    if (c.last < SCREEN_COLUMNS - 1) {
      EXPECT_EQ(row[static_cast<std::size_t>(c.last + 1)], BACKGROUND);
    }
    // The cursor is taken at the last wait for a key, which is where it stood when the key that
    // ended the edit was read.
    const ScreenState& last_wait = keys().log().screens_at_key_waits.back();
    EXPECT_EQ(last_wait.cursor_row, ROW);
    EXPECT_EQ(last_wait.cursor_column, c.cursor);
    EXPECT_TRUE(console_state().cursor_visible);
    EXPECT_EQ(keys().keys_left(), 0u);
  }
  // No case beeps, not even for the ignored keys, and the count of beeps covers all the cases.
  EXPECT_EQ(keys().log().beeps, 0);
}

// Q and End are typed ahead and dropped on entry; otherwise the text would become "QBC" and the
// result would be TEXT_FIELD_END. Only the pressed Enter is read, so "ABC" comes back with 3.
TEST_F(TextFieldTest, KeysTypedBeforeTheEditAreDiscarded) {
  keys().type_ahead('Q');
  keys().type_ahead(KEY_END);
  keys().press(KEY_ENTER);
  char buffer[8] = "ABC";
  EXPECT_EQ(edit_text_field(ROW, 0, 6, buffer), 3);
  EXPECT_STREQ(buffer, "ABC");
}

// The result is the digits read as a 16-bit signed number, so it wraps. For example, 40000 gives
// 40000 - 65536 = -25536, and 65535 gives -1. Up is 1 when the editor set the caller's flag.
struct NumberCase {
  const char* name;
  int width;
  std::vector<std::uint16_t> keys;
  int result;
  int up;
  const char* shown;  // the five cells of the field afterwards
  int cursor;         // the cursor column at the last key wait
};

// Field at 1-based row 13, column 60: the cells of row 12 from column 59 on.
constexpr int NUMBER_ROW = 13;
// The field's position is 1-based, so column 60 is cell 59. The cursor sits there when nothing is
// typed, moves one cell on per digit, and stops on the last digit cell, 59 + width - 1. At width
// 2, "123" leaves "13" with the cursor at 60.
constexpr int NUMBER_COLUMN = 60;

// Once the field is full, each new digit overwrites its last cell. Width 9 is taken as five, so
// typing 1 to 7 keeps 1234, and then 5, 6 and 7 each replace the fifth cell, giving 12347.
const NumberCase NUMBER_CASES[] = {
    {"a third digit overwrites the last cell", 2, {'1', '2', '3', KEY_ENTER}, 13, 0, "13", 60},
    {"Backspace clears the whole field", 2, {'4', KEY_BACKSPACE, KEY_ENTER}, NUMBER_FIELD_EMPTY, 0, "", 59},
    {"digits after Backspace start afresh", 3, {'4', '5', KEY_BACKSPACE, '7', KEY_ENTER}, 7, 0, "7", 60},
    {"Up with nothing typed", 2, {KEY_UP}, NUMBER_FIELD_EMPTY, 1, "", 59},
    {"Up with a number", 2, {'7', KEY_UP}, 7, 1, "7", 60},
    {"Down with a number", 2, {'7', KEY_DOWN}, 7, 0, "7", 60},
    {"Enter with nothing typed", 3, {KEY_ENTER}, NUMBER_FIELD_EMPTY, 0, "", 59},
    {"a single-digit field", 1, {'3', '4', KEY_ENTER}, 4, 0, "4", 59},
    {"zero", 5, {'0', KEY_ENTER}, 0, 0, "0", 60},
    {"leading zeros", 5, {'0', '0', '0', '1', '2', KEY_ENTER}, 12, 0, "00012", 63},
    {"the largest positive number", 5, {'3', '2', '7', '6', '7', KEY_ENTER}, 32767, 0, "32767", 63},
    {"32768 wraps to negative", 5, {'3', '2', '7', '6', '8', KEY_ENTER}, -32768, 0, "32768", 63},
    {"40000 wraps", 5, {'4', '0', '0', '0', '0', KEY_ENTER}, 40000 - 65536, 0, "40000", 63},
    {"65535 reads as the X code", 5, {'6', '5', '5', '3', '5', KEY_ENTER}, -1, 0, "65535", 63},
    {"65532 reads as the F1 code", 5, {'6', '5', '5', '3', '2', KEY_ENTER}, -4, 0, "65532", 63},
    {"a sixth digit overwrites the fifth", 5, {'1', '2', '3', '4', '5', '6', KEY_ENTER}, 12346, 0, "12346", 63},
    {"X", 3, {'1', 'X'}, NUMBER_FIELD_ABANDON, 0, "1", 60},
    {"x", 3, {'x'}, NUMBER_FIELD_ABANDON, 0, "", 59},
    {"End", 3, {'1', KEY_END}, NUMBER_FIELD_END, 0, "1", 60},
    {"F1", 3, {KEY_F1}, NUMBER_FIELD_HELP, 0, "", 59},
    {"other keys are ignored", 3, {'a', KEY_LEFT, KEY_RIGHT, KEY_ESC, KEY_DEL, ' ', '5', KEY_ENTER}, 5, 0, "5",
     60},
    {"a width beyond five is taken as five", 9, {'1', '2', '3', '4', '5', '6', '7', KEY_ENTER}, 12347, 0,
     "12347", 63},
};

class NumberFieldTest : public ConsoleTest {};

TEST_F(NumberFieldTest, KeyScripts) {
  for (const NumberCase& c : NUMBER_CASES) {
    SCOPED_TRACE(c.name);
    for (std::uint16_t key : c.keys) keys().press(key);
    // The field never shows what stood there: a previous value is blanked five cells wide.
    set_cursor(NUMBER_ROW - 1, 0);
    screen_printf("%s", std::string(SCREEN_COLUMNS, BACKGROUND).c_str());
    set_cursor(NUMBER_ROW - 1, NUMBER_COLUMN - 1);
    screen_printf("99999");

    // Up starts false in every case. The last test shows that the editor clears the flag itself on
    // entry.
    bool up = false;
    EXPECT_EQ(edit_number_field(NUMBER_ROW, NUMBER_COLUMN, c.width, &up), c.result);
    EXPECT_EQ(up ? 1 : 0, c.up);
    std::string shown = c.shown;
    // The field always spans NUMBER_FIELD_CELLS cells, whatever its width, so a field two wide is
    // still compared over all five.
    shown.resize(NUMBER_FIELD_CELLS, ' ');
    const std::string row = screen_row_text(NUMBER_ROW - 1);
    EXPECT_EQ(row.substr(NUMBER_COLUMN - 1, NUMBER_FIELD_CELLS), shown);
    // The cells on either side stay background: the field writes exactly its five cells.
    EXPECT_EQ(row[NUMBER_COLUMN - 2], BACKGROUND);
    EXPECT_EQ(row[NUMBER_COLUMN - 1 + NUMBER_FIELD_CELLS], BACKGROUND);
    const ScreenState& last_wait = keys().log().screens_at_key_waits.back();
    // The cursor row is 0-based, one less than the row passed in.
    EXPECT_EQ(last_wait.cursor_row, NUMBER_ROW - 1);
    EXPECT_EQ(last_wait.cursor_column, c.cursor);
    EXPECT_TRUE(console_state().cursor_visible);
    EXPECT_EQ(keys().keys_left(), 0u);
  }
  EXPECT_EQ(keys().log().beeps, 0);
}

// The first call leaves up true. The second call must clear it on entry, and it must also drop the
// typed-ahead '9' and Up, or the result would be 91 or the flag would be set. Only the pressed '1'
// and Enter are read.
TEST_F(NumberFieldTest, UpFlagIsClearedOnEntryAndTypeAheadDiscarded) {
  bool up = false;
  keys().press(KEY_UP);
  EXPECT_EQ(edit_number_field(1, 1, 2, &up), NUMBER_FIELD_EMPTY);
  EXPECT_EQ(up, true);
  keys().type_ahead('9');
  keys().type_ahead(KEY_UP);
  keys().press('1');
  keys().press(KEY_ENTER);
  EXPECT_EQ(edit_number_field(1, 1, 2, &up), 1);
  EXPECT_EQ(up, false);
}

}  // namespace
}  // namespace korvan
