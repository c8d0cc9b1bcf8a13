// cluslab driven by key scripts, in-process: where the labels come from, moving through a long
// list, editing a label, and saving or leaving.
#include <string>
#include <vector>

#include "console/field_editors.h"
#include "formats/data_file.h"
#include "formats/labels_file.h"
#include "prep/labels_editor.h"
#include "prep_test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Each test queues its whole key script with press and type before calling edit_labels, which then
// reads those keys in order; the screens it left are checked afterwards.
class LabelsEditor : public testing::KeyScriptTest {
 protected:
  // Empties the label field from its first cell on.
  void clear_field() {
    // One DEL per cell of LABEL_WIDTH, so even a label that fills the whole field is removed.
    for (int i = 0; i < LABEL_WIDTH; ++i) keys().press(KEY_DEL);
  }
};

// Writes one respondent whose values are all 1.0, so the editor learns only the variable count
// from the header; run 4 with 25 variables gives clusdat.04.
void write_data_file(int run_number, int variables) {
  std::vector<RespondentRecord> records = {{1, std::vector<float>(static_cast<std::size_t>(variables), 1.0F)}};
  write_file("clusdat.0" + std::to_string(run_number), data_file_bytes(plain_data_header(variables), records));
}

// The default labels the editor is expected to write, each line ended by CRLF: a count of 3 gives
// "Variable 1\r\nVariable 2\r\nVariable 3\r\n".
std::string numbered_labels(int count) {
  std::string text;
  for (int v = 1; v <= count; ++v) text += "Variable " + std::to_string(v) + "\r\n";
  return text;
}

TEST_F(LabelsEditor, NewLabelsSizedByTheDataFileEditedAndSaved) {
  write_data_file(4, 25);
  press({'4', KEY_ENTER});
  press({KEY_PGDN, KEY_DOWN, KEY_ENTER});  // variable 20
  clear_field();
  type("Price matters most");
  // ENTER ends the edit, PgUp goes back a window of 18 labels (20 to 2), and END saves and leaves.
  press({KEY_ENTER, KEY_PGUP, KEY_END});
  EXPECT_EQ(ending_status([] { edit_labels(0); }), 0);

  const ScreenState& question = screens().front();
  EXPECT_EQ(trimmed_row(question, 1, 28), "PREPARE VARIABLE LABELS");
  EXPECT_EQ(trimmed_row(question, 4, 3), "Run number (1 - 20)          :");
  const ScreenState& list = screen_showing("Label 1 of 25.");
  EXPECT_EQ(trimmed_row(list, 2, 3), "Run 4.  New labels for the 25 variables of clusdat.04.");
  // The list shows 18 labels at a time, in rows 4 to 21.
  EXPECT_EQ(trimmed_row(list, 4, 8), "  1   Variable 1");
  EXPECT_EQ(trimmed_row(list, 21, 8), " 18   Variable 18");
  EXPECT_EQ(trimmed_row(list, 22, 3), "Label 1 of 25.                                            Labels 1-18 of 25");
  EXPECT_EQ(list.cells[4][8].attribute, ATTRIBUTE_REVERSE);
  EXPECT_EQ(list.cells[5][8].attribute, screen_color);
  // The window stops at the last label, so it starts at 25 - 18 + 1 = 8 rather than at 19.
  const ScreenState& paged = screen_showing("Label 19 of 25.");  // after PgDn: label 19, the window ends at 25
  EXPECT_EQ(trimmed_row(paged, 4, 8), "  8   Variable 8");
  EXPECT_EQ(trimmed_row(paged, 21, 8), " 25   Variable 25");
  EXPECT_EQ(trimmed_row(paged, 22, 3), "Label 19 of 25.                                           Labels 8-25 of 25");
  EXPECT_EQ(trimmed_row(screens().back(), 22, 3), "Label 2 of 25.                                            Labels 1-18 of 25");  // PgUp from 20

  std::string expected = numbered_labels(25);
  // Only the 11 characters of "Variable 20" are replaced, so the edited label keeps its CRLF.
  expected.replace(expected.find("Variable 20\r\n"), 11, "Price matters most");
  EXPECT_EQ(read_file("labels.04"), expected);
  EXPECT_EQ(count_labels(4), 25);
  EXPECT_EQ(keys().log().video_resets, 1);
}

TEST_F(LabelsEditor, ExistingLabelsEscLeavesThemUnchanged) {
  // The second label is longer than the list column, so the first screen shows it cut short.
  const std::string labels = "Price\r\nTaste, with a label far longer than thirty\r\nService\r\n";
  write_text("labels.02", labels);
  press({KEY_DOWN, KEY_ENTER});
  clear_field();
  type("changed");
  press({KEY_ENTER, KEY_ESC});
  EXPECT_EQ(ending_status([] { edit_labels(2); }), 0);
  EXPECT_EQ(trimmed_row(screens().front(), 2, 3), "Run 2.  From labels.02.");
  EXPECT_EQ(trimmed_row(screens().front(), 5, 8), "  2   Taste, with a label far longer");
  // The edit is on the last screen, yet ESC leaves the file as it was.
  EXPECT_EQ(trimmed_row(screens().back(), 5, 8), "  2   changed");
  EXPECT_EQ(read_file("labels.02"), labels);
}

TEST_F(LabelsEditor, EndWhileEditingSavesTheEdit) {
  write_text("labels.02", "Price\r\nTaste\r\n");
  press({KEY_ENTER});
  // The trailing space is kept in the saved label.
  type("Cost ");
  press({KEY_END});
  EXPECT_EQ(ending_status([] { edit_labels(2); }), 0);
  EXPECT_EQ(read_file("labels.02"), "Cost \r\nTaste\r\n");
}

TEST_F(LabelsEditor, AShorterLabelTypedOverKeepsNothingOfTheOld) {
  write_text("labels.02", "Compare prices before buying\r\nBuy store brands\r\nUse coupons and offers\r\n");
  press({KEY_ENTER});
  type("Prices");  // the first character clears the old text's tail
  // Four RIGHTs pass "Buy ", so "own" replaces "store brands".
  press({KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT});
  type("own");  // its start kept, the rest replaced
  // Three RIGHTs pass "Use", and clear-to-end drops " coupons and offers".
  press({KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_CLEAR_TO_END, KEY_ENTER, KEY_END});
  EXPECT_EQ(ending_status([] { edit_labels(2); }), 0);
  EXPECT_EQ(read_file("labels.02"), "Prices\r\nBuy own\r\nUse\r\n");
  // The screen shows no trace of the old text while the label is typed.
  EXPECT_EQ(trimmed_row(screens()[2], 4, 8), "  1   P");
}

TEST_F(LabelsEditor, WithoutFilesTheNumberOfVariablesIsAsked) {
  // Run 12 has no files, so the editor asks for the count; 350 is refused and 3 is accepted.
  press({'1', '2', KEY_ENTER, '3', '5', '0', KEY_ENTER, '3', KEY_ENTER, KEY_END});
  EXPECT_EQ(ending_status([] { edit_labels(0); }), 0);
  EXPECT_EQ(trimmed_row(screen_showing("Number of variables"), 6, 3), "Number of variables (1 - 300):");
  EXPECT_EQ(keys().log().beeps, 1);  // 350 is too many
  EXPECT_EQ(read_file("labels.12"), numbered_labels(3));
}

TEST_F(LabelsEditor, LabelsResizedToTheDataFile) {
  write_data_file(1, 3);
  // Two labels for three variables: the third is filled with its default name.
  write_text("labels.01", "a\r\nb\r\n");
  press({KEY_END});
  EXPECT_EQ(ending_status([] { edit_labels(1); }), 0);
  EXPECT_EQ(trimmed_row(screens().front(), 2, 3), "Run 1.  labels.01 held 2 labels; clusdat.01 has 3 variables.");
  EXPECT_EQ(read_file("labels.01"), "a\r\nb\r\nVariable 3\r\n");
}

TEST_F(LabelsEditor, CountsOfOneInTheSingular) {
  write_data_file(1, 2);
  write_text("labels.01", "a\r\n");
  write_data_file(2, 1);
  // END saves run 1 and END saves run 2; run 3 has no files, so '1' ENTER answers its count
  // question before END.
  press({KEY_END, KEY_END, '1', KEY_ENTER, KEY_END});
  EXPECT_EQ(ending_status([] { edit_labels(1); }), 0);
  EXPECT_EQ(ending_status([] { edit_labels(2); }), 0);
  EXPECT_EQ(ending_status([] { edit_labels(3); }), 0);
  const auto& waits = screens();
  // Runs 1 and 2 each wait once, and run 3 waits three times, its list being the last of these.
  ASSERT_EQ(waits.size(), 5u);
  EXPECT_EQ(trimmed_row(waits[0], 2, 3), "Run 1.  labels.01 held 1 label; clusdat.01 has 2 variables.");
  EXPECT_EQ(trimmed_row(waits[1], 2, 3), "Run 2.  New labels for the 1 variable of clusdat.02.");
  EXPECT_EQ(trimmed_row(waits[4], 2, 3), "Run 3.  New labels for 1 variable.");
}

TEST_F(LabelsEditor, XOnTheRunNumberLeavesWithoutAFile) {
  // X on the run-number question leaves before any file is written.
  press({'x'});
  EXPECT_EQ(ending_status([] { edit_labels(0); }), 0);
  EXPECT_FALSE(file_exists("labels.01"));
}

TEST_F(LabelsEditor, ASaveIntoAReadOnlyFolderSaysWhyAndEndsWithStatusOne) {
  const std::string labels = "Price\r\nTaste\r\n";
  // The checks run as an unprivileged user, so the 0555 mode on the folder really refuses the
  // save.
  as_unprivileged(folder_, [&] {
    write_text("labels.02", labels);
    ::chmod(".", 0555);
    press({KEY_ENTER});
    type("Cost ");
    // END's save fails, the space dismisses the message, and ESC leaves unsaved; the failed save
    // makes the status 1.
    press({KEY_END, ' ', KEY_ESC});
    EXPECT_EQ(ending_status([] { edit_labels(2); }), 1);
    ::chmod(".", 0755);
    const ScreenState& message = screen_showing("Cannot save");
    // The message is given in reverse video on the bottom row.
    EXPECT_EQ(trimmed_row(message, 24), "Cannot save \"labels.02\": Permission denied.  Press any key.");
    EXPECT_EQ(message.cells[24][0].attribute, ATTRIBUTE_REVERSE);
    // After the message the list and its instructions are back.
    EXPECT_EQ(trimmed_row(screens().back(), 5, 8), "  2   Taste");
    EXPECT_EQ(trimmed_row(screens().back(), 24, 1), "Press END to save the labels and leave, F1 for help, or ESC to leave unsaved.");
    EXPECT_EQ(read_file("labels.02"), labels);
  });
}

}  // namespace
}  // namespace korvan
