// The form toolkit's navigation loop, driven by key scripts against a form of three fields: a
// number, a text and a text with a list.
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "console/form.h"
#include "console/screen.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

constexpr int COUNT_ROW = 2;
constexpr int NAME_ROW = 3;
constexpr int CODES_ROW = 4;
constexpr int ENTRY_COLUMN = 12;

// A form that the keys of one case fill in: its values, and how often help and the list showed.
struct Sample {
  int count = 3;
  std::array<char, 10 + 2> name{};
  std::array<char, 10 + 2> codes{};
  int helps = 0;
  int lists = 0;
  Form form;

  Sample() {
    form.fields = {number_field("Count", {COUNT_ROW, 2, ENTRY_COLUMN}, 2, count, 1, 20),
                   text_field("Name", {NAME_ROW, 2, ENTRY_COLUMN}, 10, name.data()),
                   list_field("Codes", {CODES_ROW, 2, ENTRY_COLUMN}, 10, codes.data(), [this] { ++lists; })};
    form.help = [this] { ++helps; };
    // END closes the form once it has a name; until then it goes to the name.
    form.finish = [this](int) { return name[0] == '\0' ? 1 : FORM_CLOSES; };
  }
};

struct NavigationCase {
  const char* name;
  std::vector<std::uint16_t> keys;
  const char* fields_read;  // the field each key was read in: C count, N name, L codes
  FormEnd end;
  int count;
  const char* name_typed;
  int beeps;
  int helps;
  int lists;
};

void PrintTo(const NavigationCase& c, std::ostream* out) { *out << c.name; }

class FormNavigation : public ConsoleTest, public ::testing::WithParamInterface<NavigationCase> {};

char field_at(const ScreenState& screen) {
  switch (screen.cursor_row) {
    case COUNT_ROW: return 'C';
    case NAME_ROW: return 'N';
    case CODES_ROW: return 'L';
    default: return '?';
  }
}

TEST_P(FormNavigation, KeysMoveBetweenTheFields) {
  const NavigationCase& c = GetParam();
  Sample sample;
  for (std::uint16_t key : c.keys) keys().press(key);
  EXPECT_EQ(run_form(sample.form), c.end);
  std::string read;
  for (const ScreenState& screen : keys().log().screens_at_key_waits) read.push_back(field_at(screen));
  EXPECT_EQ(read, c.fields_read);
  EXPECT_EQ(sample.count, c.count);
  EXPECT_STREQ(sample.name.data(), c.name_typed);
  EXPECT_EQ(keys().log().beeps, c.beeps);
  EXPECT_EQ(sample.helps, c.helps);
  EXPECT_EQ(sample.lists, c.lists);
}

constexpr std::uint16_t ENTER = KEY_ENTER;

const std::vector<NavigationCase> CASES = {
    {"EnterAndDownMoveOnAndTheLastFieldLeadsToTheFirst",
     {ENTER, KEY_DOWN, ENTER, KEY_ESC}, "CNLC", FormEnd::LEFT, 3, "", 0, 0, 0},
    // UP moves back only from a number field; in a text it does nothing.
    {"UpInANumberGoesBackAcrossTheFirstField", {KEY_UP, KEY_UP, KEY_ESC}, "CLL", FormEnd::LEFT, 3, "", 0, 0, 0},
    {"UpInATextStays", {ENTER, KEY_UP, KEY_ESC}, "CNN", FormEnd::LEFT, 3, "", 0, 0, 0},
    {"ANumberInRangeIsTaken", {'7', ENTER, KEY_ESC}, "CCN", FormEnd::LEFT, 7, "", 0, 0, 0},
    {"ANumberOutOfRangeBeepsAndStays",
     {'2', '5', ENTER, '9', KEY_UP, KEY_ESC}, "CCCCCL", FormEnd::LEFT, 9, "", 1, 0, 0},
    {"UpWithNothingTypedKeepsTheValue", {KEY_UP, KEY_ESC}, "CL", FormEnd::LEFT, 3, "", 0, 0, 0},
    {"F1ShowsTheHelpAndComesBackToTheField",
     {ENTER, KEY_F1, 'a', ENTER, KEY_ESC}, "CNNNL", FormEnd::LEFT, 3, "a", 0, 1, 0},
    // PGDN shows the list only from a field that has one.
    {"PgDnShowsTheListOfAListField",
     {ENTER, KEY_PGDN, ENTER, KEY_PGDN, KEY_ESC}, "CNNLL", FormEnd::LEFT, 3, "", 0, 0, 1},
    {"XInANumberLeaves", {'5', 'x'}, "CC", FormEnd::LEFT, 3, "", 0, 0, 0},
    // END drops a number typed but not entered, and the form says where to go on.
    {"EndFinishesAndTheFormSaysWhereToGoOn", {'5', KEY_END, 'b', KEY_END}, "CCNN", FormEnd::CLOSED, 3, "b", 0, 0, 0},
    {"EscInATextLeavesWithWhatWasTyped", {ENTER, 'z', KEY_ESC}, "CNN", FormEnd::LEFT, 3, "z", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Keys, FormNavigation, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<NavigationCase>& param) { return std::string(param.param.name); });

class FormHooks : public ConsoleTest {};

TEST_F(FormHooks, EditedTurnsAnExitIntoAnotherAndTheFieldsDrawAsTheyStand) {
  // A form that keeps the cursor in an empty name, and draws its fields as they stand.
  Sample sample;
  sample.form.edited = [&](int field, FieldExit exit) {
    return field == 1 && exit == FieldExit::NEXT && sample.name[0] == '\0' ? FieldExit::STAY : exit;
  };
  for (std::uint16_t key : {ENTER, ENTER, static_cast<std::uint16_t>('q'), ENTER, KEY_ESC}) keys().press(key);
  EXPECT_EQ(run_form(sample.form), FormEnd::LEFT);
  std::string read;
  for (const ScreenState& screen : keys().log().screens_at_key_waits) read.push_back(field_at(screen));
  EXPECT_EQ(read, "CNNNL");

  draw_fields(sample.form);
  EXPECT_EQ(text_at(COUNT_ROW, 2), "Count   : 3");
  EXPECT_EQ(text_at(NAME_ROW, 2), "Name    : q");
  // A number field that shows 0 as empty.
  sample.count = 0;
  sample.form.fields[0].zero_blank = true;
  draw_fields(sample.form);
  EXPECT_EQ(text_at(COUNT_ROW, 2), "Count   :");
}

}  // namespace
}  // namespace korvan
