// clusprep's form, column picker and summary driven by key scripts, in-process.
#include <string>
#include <vector>

#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/form_state.h"
#include "prep/column_picker.h"
#include "prep/prep_form.h"
#include "prep_test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Tests built on this fixture queue the whole key script with press and type before the form runs,
// then read the screens afterwards. Those screens are captured while the form waits for keys, so
// one key too many or too few shifts every index used into screens().
class PrepForm : public testing::KeyScriptTest {};

// Three respondents with a text column, "name", between id and the questions. Tests that care
// little about the values use it.
const std::string SURVEY = "id,name,q1,q2,q3\n1,Ann,1,2,3\n2,Bob,2,4,3\n3,Cy,3,6,9\n";

TEST_F(PrepForm, FromTheFormThroughThePickerToTheSummary) {
  // The fourth column's name, in Japanese, leaves no letter or digit for its label.
  write_text("survey.csv", "id,name,q1,\xE5\xB9\xB4\xE9\xBD\xA2,q3\n1,Ann,1,2,3\n2,Bob,2,4,3\n3,Cy,3,6,9\n");
  // The folder holds one CSV, so the survey field is already filled in and Enter takes it.
  press({KEY_ENTER, '3', KEY_ENTER});  // the offered file; run 3
  type("id");
  press({KEY_ENTER, KEY_ENTER, '1', KEY_ENTER, '1', KEY_ENTER, KEY_END});  // no weight column; standardize, center
  // The picker opens with the bar on id, the first line. Two DOWNs reach q1, and the next DOWN
  // reaches the fourth column.
  press({KEY_DOWN, KEY_DOWN, ' ', KEY_DOWN, ' ', KEY_END});                // q1 and the fourth
  press({'x'});                                            // leaves the summary
  // ending_status runs the form and reports how it ended. The form is expected to end normally,
  // with 0, once 'x' leaves the summary.
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);

  const ScreenState& form = screens().front();
  EXPECT_EQ(trimmed_row(form, 1), std::string(30, ' ') + "PREPARE A DATA FILE");
  EXPECT_EQ(trimmed_row(form, 4), "   Survey file                  : survey.csv");
  // The first screen is drawn before any key, so it shows the defaults: run 1, and 0 for missing
  // values.
  EXPECT_EQ(trimmed_row(form, 6, 3), "Run number (1 - 20)          : 1");
  EXPECT_EQ(trimmed_row(form, 13, 3),
            "Missing values (0, 1, 2)     : 0     0 refuse the file, 1 drop respondents,");

  const ScreenState& picker = screen_showing("CHOOSE THE CLUSTERING VARIABLES");
  EXPECT_EQ(trimmed_row(picker, 2, 3), "survey.csv: 5 columns.");
  // The respondent column gets no [ ] box because it can never be chosen.
  EXPECT_EQ(trimmed_row(picker, 4, 5), "       1  id  (respondent numbers)");
  EXPECT_EQ(trimmed_row(picker, 5, 5), "[ ]    2  name");
  // cells is indexed by row, then column. The reversed line is the bar.
  EXPECT_EQ(picker.cells[4][5].attribute, ATTRIBUTE_REVERSE);  // the chosen line
  EXPECT_EQ(picker.cells[5][5].attribute, screen_color);

  const ScreenState& summary = screen_showing("Press any key to return to the Main Menu, or F1 for help.");
  // Two variables: q1 and the fourth column.
  EXPECT_EQ(trimmed_row(summary, 4, 5), "Wrote clusdat.03: 3 respondents, 2 variables.");
  // Standardizing centres too: the file and the summary say standardized only.
  EXPECT_EQ(trimmed_row(summary, 5, 5), "Preprocessing: standardized.");
  EXPECT_EQ(trimmed_row(summary, 6, 5), "Wrote labels.03: 2 labels, from the column names.");
  // The n in "Variable n" is the variable's place among the chosen columns, not its column number.
  // The fourth column is the 2nd chosen, so its label becomes "Variable 2", as labels.03 shows
  // below.
  EXPECT_EQ(trimmed_row(summary, 7, 5), "1 label had no letters or digits and is named \"Variable n\".");
  EXPECT_EQ(keys().log().video_resets, 1);

  EXPECT_EQ(read_file("labels.03"), "q1\r\nVariable 2\r\n");
  DataFile file;
  DataFileHeader header;
  // open(3) reads run 3's file, the clusdat.03 named on the summary.
  ASSERT_TRUE(file.open(3) && file.read_data_header(header));
  EXPECT_EQ(header.standardized, 1);
  EXPECT_EQ(header.centered, 0);
  EXPECT_EQ(header.file_variables, 2);
  float values[2];
  std::int32_t id = 0;
  // Respondent id 1 has q1 = 1 and fourth = 2. q1 runs 1,2,3 with mean 2, and its squared
  // deviations 1+0+1 divided by n-1 = 2 give sd 1, so (1-2)/1 = -1. The fourth column runs 2,4,6
  // with mean 4, and 8/2 = 4 gives sd 2, so (2-4)/2 = -1. Dividing by n instead of n-1 would give
  // about -1.22.
  ASSERT_EQ(file.read_respondent(2, values, id), 1);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(values[0], -1.0F);
  EXPECT_EQ(values[1], -1.0F);
}

// The respondent weight column by name: kept out of the picker's choice, its weights written and
// summed on the summary; a column of that name missing is refused at its field.
TEST_F(PrepForm, TheRespondentWeightColumnWeighsThePreparedRespondents) {
  // Weights of 2, blank, 0.5 and 1.5. The blank row is dropped, which leaves weights 2, 0.5 and
  // 1.5, summing to 4.
  write_text("survey.csv", "id,q1,wt\n1,1,2\n2,2,\n3,3,0.5\n4,1,1.5\n");
  press({KEY_ENTER, '3', KEY_ENTER});
  type("id");
  press({KEY_ENTER});
  type("weight");
  // END on a weight column that names no column is refused, and the form stays on that field with
  // the text kept.
  press({KEY_ENTER, KEY_END});  // no column "weight": the field is offered again
  press({KEY_HOME});
  // Six DELs from HOME remove the six letters of "weight".
  for (int i = 0; i < 6; ++i) press({KEY_DEL});
  type("wt");
  press({KEY_ENTER, KEY_END});
  // The weight column never becomes a choice, so one DOWN from id lands on q1.
  press({KEY_DOWN, ' ', KEY_END, 'x'});
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);
  EXPECT_EQ(trimmed_row(screens().front(), 8, 3), "Respondent weight column     :");
  EXPECT_EQ(trimmed_row(screens().front(), 11, 3), "Variable weights             :");
  const ScreenState& refused = screen_showing("No column is named \"weight\".");
  EXPECT_EQ(trimmed_row(refused, 8, 3), "Respondent weight column     : weight");
  const ScreenState& summary = screen_showing("Press any key to return to the Main Menu, or F1 for help.");
  EXPECT_EQ(trimmed_row(summary, 4, 5), "Wrote clusdat.03: 3 respondents, 1 variable.");
  EXPECT_EQ(trimmed_row(summary, 7, 5), "Left out 1 respondent without a usable weight:");
  EXPECT_EQ(trimmed_row(summary, 8, 5), "  1 missing.");
  EXPECT_EQ(trimmed_row(summary, 9, 5), "Weighted by wt: sum of weights 4,");
  // Kish's size is (sum w)^2 / sum w^2 = 16 / (4 + 0.25 + 2.25) = 16 / 6.5, about 2.46, which
  // shows as 2.5.
  EXPECT_EQ(trimmed_row(summary, 10, 5), "  effective sample size (Kish) 2.5.");
  EXPECT_TRUE(file_exists("weights.03"));
}

TEST_F(PrepForm, ASampleFromTheFormAndTheRunFilledInInControl) {
  std::string survey = "id,q1\n";
  // Twelve respondents numbered 1 to 12, with q1 = r % 4, so the values cycle 1,2,3,0.
  for (int r = 1; r <= 12; ++r) survey += std::to_string(r) + "," + std::to_string(r % 4) + "\n";
  write_text("survey.csv", survey);
  press({KEY_ENTER, '3', KEY_ENTER});
  type("id");
  // These Enters accept each field's default up to the random sample field.
  press({KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER});  // on to the sample
  // A sample of 5, then seed 7.
  press({'5', KEY_ENTER, '7', KEY_ENTER, KEY_END});
  press({KEY_DOWN, ' ', KEY_END, 'x'});
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);
  EXPECT_EQ(trimmed_row(screens().front(), 16, 3),
            "Random sample (0 = all)      : 0      seed: 1     (a few hundred do)");
  const ScreenState& summary = screen_showing("Press any key to return to the Main Menu, or F1 for help.");
  EXPECT_EQ(trimmed_row(summary, 7, 5), "Drew a random sample of 5 of the 12 respondents (seed 7).");
  EXPECT_EQ(trimmed_row(summary, 9, 3), "control.00: run 3 now has 5 respondents and 1 variable");
  RunTable table;
  load_control_file(table);
  // RunTable is indexed from 0, so run 3 is table[2]. The run's title is the survey file's name.
  EXPECT_EQ(table[2].title, "survey.csv");
  EXPECT_EQ(table[2].respondents, 5);
  EXPECT_EQ(table[2].variables, 1);
}

// A header of 30 columns, id and c2 to c30, over a single row of ones.
TEST_F(PrepForm, PickerScrollsRefusesTheRespondentColumnAndKeepsTheChoice) {
  std::string header = "id";
  std::string row = "1";
  for (int c = 2; c <= 30; ++c) {
    header += ",c" + std::to_string(c);
    row += ",1";
  }
  write_text("survey.csv", header + "\n" + row + "\n");
  press({KEY_END});                             // the respondent column left blank is the first
  // PgDn moves the bar 17 lines, from column 1 to 18. SPACE chooses c18. HOME returns to id, where
  // SPACE is refused with a beep. ESC goes back to the form and keeps the choice.
  press({KEY_PGDN, ' ', KEY_HOME, ' ', KEY_ESC});  // c18 chosen; the respondent column cannot be
  press({KEY_ENTER, 'x'});                      // from the file name to the run number, and leave
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);

  const auto& waits = screens();
  // waits[0] is the form and waits[1] the picker as it opens, so each key after that adds one
  // screen.
  const ScreenState& paged = waits[2];  // after PgDn
  // The list shows 17 lines, rows 4 to 20. PgDn stops the view at the last full page, so column 30
  // sits on the bottom row and the top is 30 - 17 + 1 = 14. The bar on c18 is therefore on row 8.
  EXPECT_EQ(trimmed_row(paged, 4, 5), "[ ]   14  c14");
  EXPECT_EQ(trimmed_row(paged, 20, 5), "[ ]   30  c30");
  EXPECT_EQ(paged.cells[8][5].attribute, ATTRIBUTE_REVERSE);  // c18
  EXPECT_EQ(trimmed_row(waits[3], 8, 5), "[x]   18  c18");
  EXPECT_EQ(trimmed_row(waits[3], 22, 3),
            "1 of at most 300 variables chosen.                      Columns 14-30 of 30");
  EXPECT_EQ(keys().log().beeps, 1);
  // waits[4] follows HOME and waits[5] the refused SPACE, so waits[6] is the form again after ESC.
  // The blank respondent field now names the first column.
  const ScreenState& back = waits[6];
  EXPECT_EQ(trimmed_row(back, 7, 3), "Respondent number column     : id");
  EXPECT_EQ(trimmed_row(back, 17, 3), "Clustering variables: 1 chosen.");
  // The form was left without preparing, so run 1's data file was never written.
  EXPECT_FALSE(file_exists("clusdat.01"));
}

TEST_F(PrepForm, PickerChoosesAllAndRangesWithoutTheRespondentColumn) {
  const std::vector<std::string> names = {"id", "q1", "q2", "q3", "q4", "q5"};
  std::vector<bool> chosen;
  // A all; A again none; R on q2, R on q4: q2 to q4; SPACE on q4 drops it and the bar stays.
  press({'a', 'A', KEY_DOWN, KEY_DOWN, 'r', KEY_DOWN, KEY_DOWN, 'R', ' ', KEY_DOWN, KEY_END});
  // Column 0 is passed as the respondent column. That is why 'a' counts 5 of the 6 columns and
  // chosen[0] stays false.
  ASSERT_TRUE(pick_columns("survey.csv", names, 0, chosen));
  // chosen is indexed by column from 0. The range chose q2 to q4, indices 2 to 4, and SPACE then
  // dropped q4.
  EXPECT_EQ(chosen, (std::vector<bool>{false, false, true, true, false, false}));
  EXPECT_EQ(trimmed_row(screens()[1], 22, 3).substr(0, 34), "5 of at most 300 variables chosen.");
  EXPECT_EQ(trimmed_row(screens()[2], 22, 3).substr(0, 34), "0 of at most 300 variables chosen.");
  // screens()[5] follows the first 'r', on q2, which is column 3 counted from 1.
  EXPECT_EQ(trimmed_row(screens()[5], 22, 3).substr(0, 44), "A range from column 3: R on its last column.");
  EXPECT_EQ(trimmed_row(screens()[8], 7, 5), "[x]    4  q3");
  EXPECT_EQ(trimmed_row(screens()[8], 8, 5), "[x]    5  q4");
  EXPECT_EQ(trimmed_row(screens()[9], 8, 5), "[ ]    5  q4");
  EXPECT_EQ(screens()[9].cells[8][5].attribute, ATTRIBUTE_REVERSE);
  EXPECT_NE(screen_text(screens()[0]).find("A all; R...R a range."), std::string::npos);
}

TEST_F(PrepForm, TheFormOffersItsLastEntriesAndChoiceInThisFolder) {
  write_text("a.csv", SURVEY);
  write_text("b.csv", "code,q1,q2,q3\n7,1,2,3\n8,2,4,3\n9,3,6,9\n");
  // Two surveys: nothing offered. b.csv, run 4, its first column, centred, q2 and q3.
  type("b.csv");
  // The Enter after run 4 leaves the respondent field blank, which takes the first column, "code".
  // '1' sets the centre field.
  press({KEY_ENTER, '4', KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, '1', KEY_ENTER, KEY_END});
  // DOWN, DOWN reaches q2; 'r' there and 'r' again on q3 chooses q2 to q3.
  press({KEY_DOWN, KEY_DOWN, 'r', KEY_DOWN, 'r', KEY_END, 'x'});
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);
  EXPECT_EQ(trimmed_row(screens().front(), 4), "   Survey file                  :");
  ASSERT_TRUE(file_exists("clusdat.04"));

  // The next time the form opens with them, and the list with the same columns chosen.
  const std::size_t before = screens().size();
  // END shows the picker with the remembered choice, the first ESC returns to the form and the
  // second leaves it. Nothing is prepared, so the saved state stays as it was.
  press({KEY_END, KEY_ESC, KEY_ESC});
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);
  const ScreenState& form = screens()[before];
  EXPECT_EQ(trimmed_row(form, 4), "   Survey file                  : b.csv");
  EXPECT_EQ(trimmed_row(form, 6, 3), "Run number (1 - 20)          : 4");
  // The blank entry was saved as the column's name, not as a blank.
  EXPECT_EQ(trimmed_row(form, 7, 3), "Respondent number column     : code");
  EXPECT_EQ(trimmed_row(form, 10, 3), "Center (1=yes, 0=no)         : 1");
  const ScreenState& picker = screens()[before + 1];
  EXPECT_EQ(trimmed_row(picker, 5, 5), "[ ]    2  q1");
  EXPECT_EQ(trimmed_row(picker, 6, 5), "[x]    3  q2");
  EXPECT_EQ(trimmed_row(picker, 7, 5), "[x]    4  q3");

  // A damaged state file, or one naming a survey that has gone, offers nothing and stops nothing.
  for (const std::string& kept : {std::string("{\"format\": \"korvan form state\", \"version\": 1, \"forms\": {"),
                                   form_state_text({{"clusprep", {{"survey", "gone.csv"}, {"run", "7"}}}})}) {
    write_text(FORM_STATE_FILE_NAME, kept);
    const std::size_t start = screens().size();
    press({KEY_ESC});
    EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);
    EXPECT_EQ(trimmed_row(screens()[start], 4), "   Survey file                  :") << kept;
    EXPECT_EQ(trimmed_row(screens()[start], 6, 3), "Run number (1 - 20)          : 1") << kept;
  }
}

TEST_F(PrepForm, RefusalsShowOnTheFormAndWriteNothing) {
  write_text("other.csv", "id,q1\n1,4\n2,NA\n");
  write_text("survey.csv", SURVEY);  // two exports: none is offered
  // END is pressed with a file that does not exist, which is refused on the form.
  type("nofile.csv");
  press({KEY_END});
  // Ten DELs, one for each character of "nofile.csv".
  for (int i = 0; i < 10; ++i) press({KEY_DEL});
  type("other.csv");
  // '2','5' makes run 25, outside 1 - 20, and Enter refuses it. '2' then gives run 2.
  press({KEY_ENTER, '2', '5', KEY_ENTER, '2', KEY_ENTER, KEY_ENTER});  // run 25 is refused; run 2
  press({KEY_END, KEY_DOWN, ' ', KEY_END});
  press({KEY_ENTER, 'x'});
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);

  const auto& waits = screens();
  EXPECT_EQ(trimmed_row(waits.front(), 4), "   Survey file                  :");
  const ScreenState& missing = screen_showing("nofile.csv\"");
  EXPECT_EQ(trimmed_row(missing, 19, 3), "Cannot open \"nofile.csv\": No such file or directory.");
  const ScreenState& refused = screen_showing("is not a number");
  EXPECT_EQ(trimmed_row(refused, 19, 3), "\"other.csv\", line 3, column \"q1\": \"NA\" is not a number.");
  EXPECT_EQ(trimmed_row(refused, 6, 3), "Run number (1 - 20)          : 2");
  // Three refusals: the missing file, run 25 and the "NA" cell.
  EXPECT_EQ(keys().log().beeps, 3);
  EXPECT_FALSE(file_exists("clusdat.02") || file_exists("labels.02"));
}

TEST_F(PrepForm, HelpAndBackToTheForm) {
  write_text("survey.csv", SURVEY);
  // F1 shows the help. Any key, here SPACE, returns to the form, where Enter and 'x' follow.
  press({KEY_F1, ' ', KEY_ENTER, 'x'});
  EXPECT_EQ(ending_status([] { prepare_data_form(); }), 0);
  const auto& waits = screens();
  EXPECT_EQ(trimmed_row(waits[1], 1, 25), "PREPARING A DATA FILE: HELP");
  EXPECT_EQ(trimmed_row(waits[1], 3), "  The survey file is a CSV export (a header row, then a row per respondent) or");
  EXPECT_EQ(trimmed_row(waits[1], 19), "  you keep the first 32000.  A random sample of a few hundred respondents (the");
  EXPECT_EQ(trimmed_row(waits[1], 22), "  END goes on to the variables; ESC leaves the form for the Main Menu.");
  EXPECT_EQ(trimmed_row(waits[1], 24, 1), "Press any key to return to the form.");
  EXPECT_EQ(trimmed_row(waits[2], 1, 30), "PREPARE A DATA FILE");
}

}  // namespace
}  // namespace korvan
