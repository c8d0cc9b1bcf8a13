// The keys that every screen of clusprep, cluslab, clustab, clusprof and clustype shares, screen by screen:
// F1 shows the screen's help and a key brings the screen back as it was; Esc leaves the screen,
// back to the one the user came from, and from a program's first screen to the Main Menu.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/clusprof_form.h"
#include "analysis/clustab_form.h"
#include "analysis/typing_screen.h"
#include "formats/control_file.h"
#include "formats/run_control.h"
#include "formats/run_record.h"
#include "prep/labels_editor.h"
#include "prep/prep_form.h"
#include "prep_test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Solutions of 2 and 3 clusters of eight respondents, and the survey they come from.
constexpr const char* RESPID =
    "    11  1  1\r\n    12  1  2\r\n    13  2  3\r\n    14  2  3\r\n"
    "    15  1  1\r\n    16  1  1\r\n    17  2  2\r\n    18  2  2\r\n";
constexpr const char* SURVEY = "id,gender,spend\n11,f,10\n12,m,20\n13,f,30\n14,m,40\n15,f,50\n16,m,60\n17,f,70\n18,m,80\n";
constexpr const char* LABELS = "Price\r\nTaste\r\n";

constexpr std::uint16_t ENTER = KEY_ENTER;
constexpr std::uint16_t END = KEY_END;
constexpr std::uint16_t SPACE = ' ';

struct ScreenCase {
  const char* name;
  void (*program)();
  std::vector<std::uint16_t> reach;  // the keys from the program's start to the screen
  const char* shows;                 // a text of the screen
  const char* help;                  // a text of its help page
  const char* back;                  // a text of the screen Esc goes back to; nullptr: the program ends
};

// Test names and messages name a case by its name.
void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

void prep_program() { prepare_data_form(); }
void labels_program() { edit_labels(0); }
void tabulation_program() { tabulate_solutions_form(); }
void profile_program() { profile_clusters_form(); }
void typing_program() { typing_tool_form(); }

// From clusprof's form: every field passed with ENTER, "spend" to profile, and END.
std::vector<std::uint16_t> to_the_join(std::vector<std::uint16_t> then = {}) {
  std::vector<std::uint16_t> keys = {ENTER, ENTER, ENTER, ENTER, 's', 'p', 'e', 'n', 'd', END};
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

const std::vector<ScreenCase> SCREENS = {
    // clusprep: the form (in a text field with a letter typed, and in a number field, which
    // opens blank again after the help), the column chooser and the summary of the files written.
    {"prep form, typing the file name", prep_program, {'s'}, "PREPARE A DATA FILE", "PREPARING A DATA FILE: HELP",
     nullptr},
    {"prep form, run number", prep_program, {ENTER}, "Run number (1 - 20)", "PREPARING A DATA FILE: HELP", nullptr},
    {"column chooser", prep_program, {END}, "CHOOSE THE CLUSTERING VARIABLES", "CHOOSING THE CLUSTERING VARIABLES: HELP",
     "Survey file"},
    {"prep summary", prep_program, {ENTER, '2', ENTER, END, KEY_DOWN, KEY_DOWN, SPACE, END}, "Wrote clusdat.02", "THE PREPARED FILES: HELP",
     nullptr},
    // cluslab: its two questions and the list, also while a label is being changed.
    {"labels: run number", labels_program, {}, "Run number (1 - 20)", "PREPARING VARIABLE LABELS: HELP", nullptr},
    {"labels: number of variables", labels_program, {'5', ENTER}, "Number of variables", "PREPARING VARIABLE LABELS: HELP",
     nullptr},
    {"labels list", labels_program, {'1', ENTER}, "From labels.01.", "CHANGING VARIABLE LABELS: HELP", nullptr},
    {"labels list, changing a label", labels_program, {'1', ENTER, ENTER, 'Z'}, "From labels.01.",
     "CHANGING VARIABLE LABELS: HELP", nullptr},
    // clustab: the form, a table, the solutions side by side, the merge's entries and its question.
    {"tabulation form", tabulation_program, {}, "TABULATE SOLUTIONS AGAINST EACH OTHER", "TABULATING SOLUTIONS: HELP",
     nullptr},
    {"table", tabulation_program, {END}, "TABULATION OF 2 GROUP vs 3 GROUP", "A TABLE OF TWO SOLUTIONS: HELP",
     "TABULATE SOLUTIONS AGAINST EACH OTHER"},
    {"which number of clusters", tabulation_program, {END, 'w'}, "Which number of clusters: run 1",
     "WHICH NUMBER OF CLUSTERS: HELP", "TABULATION OF"},
    {"merge entries, typing", tabulation_program, {END, 'm', 'x'}, "MERGE THE SOLUTIONS INTO THE SURVEY",
     "MERGING THE SOLUTIONS INTO THE SURVEY: HELP", "TABULATION OF"},
    {"merge question", tabulation_program, {END, 'm', END}, "Merge into survey.csv and write",
     "MERGING THE SOLUTIONS INTO THE SURVEY: HELP", "TABULATION OF"},
    // The typing tool from the table, and clustype's own first form.
    {"typing form", tabulation_program, {END, 't'}, "TYPING TOOL: A FEW QUESTIONS", "THE TYPING TOOL: HELP",
     "TABULATION OF"},
    {"clustype form", typing_program, {}, "TYPING TOOL: A FEW QUESTIONS", "THE TYPING TOOL: HELP", nullptr},
    // clusprof: the form, the list of columns, the join, the engine's screens, the tests, the
    // end, and the CSV screen over the engine's screens and over the end.
    {"profile form", profile_program, {}, "Variables to profile", "PROFILING CLUSTERS ON OTHER VARIABLES: HELP", nullptr},
    {"profile columns", profile_program, {ENTER, ENTER, ENTER, ENTER, KEY_PGDN}, "CHOOSE THE COLUMNS TO PROFILE",
     "CHOOSING THE COLUMNS TO PROFILE: HELP", "Variables to profile"},
    {"join", profile_program, to_the_join(), "Profiled:", "THE PROFILE OF A SOLUTION: HELP", "Variables to profile"},
    {"engine's means", profile_program, to_the_join({SPACE}), "Cluster Means and F Ratios",
     "THE PROFILE OF A SOLUTION: HELP", "Variables to profile"},
    {"engine's cluster screen", profile_program, to_the_join({SPACE, SPACE, SPACE}), "Cluster 1 Contains",
     "THE PROFILE OF A SOLUTION: HELP", "Variables to profile"},
    {"tests of the variables", profile_program, to_the_join({SPACE, SPACE, SPACE, SPACE, SPACE}),
     "Significance of the Numeric Variables", "THE PROFILE OF A SOLUTION: HELP", "Variables to profile"},
    {"profile's end", profile_program, to_the_join({SPACE, SPACE, SPACE, SPACE, SPACE, SPACE}),
     "The profile is appended to profile.01", "THE PROFILE OF A SOLUTION: HELP", "Variables to profile"},
    {"CSV over the means", profile_program, to_the_join({SPACE, 'c'}), "WRITE THE PROFILE AS CSV",
     "WRITING THE PROFILE AS CSV: HELP", "Cluster Means and F Ratios"},
    {"CSV at the end", profile_program, to_the_join({SPACE, SPACE, SPACE, SPACE, SPACE, SPACE, 'C'}),
     "WRITE THE PROFILE AS CSV", "WRITING THE PROFILE AS CSV: HELP", "The profile is appended to profile.01"},
};

class CompanionKeys : public KeyScriptTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  CompanionKeys() {
    write_text("survey.csv", SURVEY);
    write_text("respid.01", RESPID);
    write_text("labels.01", LABELS);
    RunControl run = default_run(1, "Shoppers", 8, 2);
    run.min_clusters = 2;
    run.max_clusters = 3;
    write_text("control.00", control_file_text({run}));
    write_text("solutions.01.json", read_file(KORVAN_FIXTURES "/engine_batch/expected/solutions.01.json"));
  }
};

TEST_P(CompanionKeys, F1HelpsAndEscLeaves) {
  const ScreenCase& screen = GetParam();
  {
    press(screen.reach);
    press({KEY_F1, SPACE, KEY_ESC});
    // Esc from any screen further on leads back to the first screen and out.
    press({KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC});
    EXPECT_EQ(ending_status(screen.program), 0);
    const auto& waits = screens();
    const std::size_t at = screen.reach.size();
    ASSERT_GT(waits.size(), at + 2);
    const std::string shown = screen_text(waits[at]);
    EXPECT_NE(shown.find(screen.shows), std::string::npos) << shown;
    const std::string help = screen_text(waits[at + 1]);
    EXPECT_NE(help.find(screen.help), std::string::npos) << help;
    EXPECT_EQ(help.find(screen.shows), std::string::npos) << help;
    // After the help the screen is as it was, and the key that closed the help did nothing.
    EXPECT_EQ(screen_text(waits[at + 2]), shown);
    if (screen.back == nullptr) {
      EXPECT_EQ(waits.size(), at + 3) << "Esc should have left the program";
    } else {
      ASSERT_GT(waits.size(), at + 3);
      const std::string back = screen_text(waits[at + 3]);
      EXPECT_NE(back.find(screen.back), std::string::npos) << back;
    }
    // Nothing that Esc left was saved.
    EXPECT_EQ(read_file("labels.01"), LABELS);
  }
}

// The same screens with the longest texts they show: a run title of 60 characters, labels of 30,
// long column names, a long survey file name. No screen may cut a word: no text runs into the
// last column of a row (where it would be cut at the edge or wrap), and no long text shows
// cut inside a word. Help pages check their own lines' width as they are shown.
constexpr const char* LONG_TITLE = "Grocery shoppers of the 2026 panel, wave three: the segments";
constexpr const char* LONG_SURVEY_NAME = "zq3_panel_survey_2026_final_export_v2.csv";
constexpr const char* LONG_RESPONDENT = "panel_member_number_2026";
constexpr const char* LONG_GENDER = "stated_gender_of_the_member";
constexpr const char* LONG_LABELS = "Price matters most when buying\r\nTaste of the ready-made dishes\r\n";

class CompanionTexts : public KeyScriptTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  CompanionTexts() {
    std::string survey = SURVEY;
    survey.replace(0, std::string("id,gender").size(), std::string(LONG_RESPONDENT) + "," + LONG_GENDER);
    write_text(LONG_SURVEY_NAME, survey);
    write_text("respid.01", RESPID);
    write_text("labels.01", LONG_LABELS);
    RunControl run = default_run(1, LONG_TITLE, 8, 2);
    run.min_clusters = 2;
    run.max_clusters = 3;
    write_text("control.00", control_file_text({run}));
    RunRecord record = parse_run_record(read_file(KORVAN_FIXTURES "/engine_batch/expected/solutions.01.json"));
    record.run.title = LONG_TITLE;
    write_text("solutions.01.json", run_record_text(record));
  }
};

// Where a row shows a long text cut inside a word: its first n characters (n at least 2, the
// text going on without a blank), starting a word of the row, followed by a blank or the row's
// end rather than by the rest. The long texts share no start with a word the screens show.
std::string cut_word_in(const std::string& row, const std::string& text) {
  const auto in_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t n = text.size() - 1; n >= 2; --n) {
    if (text[n] == ' ' || text[n - 1] == ' ') continue;
    const std::string start = text.substr(0, n);
    for (std::size_t at = row.find(start); at != std::string::npos; at = row.find(start, at + 1)) {
      const std::size_t after = at + n;
      const bool starts = at == 0 || !in_word(row[at - 1]);
      const bool ends = after == row.size() || row[after] == ' ';
      if (starts && ends) return start;
    }
  }
  return {};
}

TEST_P(CompanionTexts, NoWordIsCutAtTheScreensEdgeOrShort) {
  const ScreenCase& screen = GetParam();
  press(screen.reach);
  press({KEY_F1, SPACE, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC});
  ending_status(screen.program);
  const auto& waits = screens();
  ASSERT_GT(waits.size(), screen.reach.size() + 1);
  const std::vector<std::string> long_texts = {LONG_TITLE,
                                               LONG_SURVEY_NAME,
                                               "zq3_panel_survey_2026_final_export_v2-segments.csv",
                                               LONG_RESPONDENT,
                                               LONG_GENDER,
                                               "Price matters most when buying",
                                               "Taste of the ready-made dishes"};
  // The screen reached and its help page.
  for (const std::size_t wait : {screen.reach.size(), screen.reach.size() + 1}) {
    const ScreenState& shown = waits[wait];
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      const std::string text = screen_row_text(shown, row);
      EXPECT_EQ(text.back(), ' ') << "row " << row << " runs to the edge:\n" << screen_text(shown);
      for (const std::string& long_text : long_texts) {
        const std::string cut = cut_word_in(text, long_text);
        EXPECT_EQ(cut, "") << "row " << row << " cuts \"" << long_text << "\":\n" << screen_text(shown);
      }
    }
    // A sentence that names the respondent column names it whole, on its row or the next.
    const std::string all = screen_text(shown);
    if (all.find("respondent numbers in") != std::string::npos) {
      EXPECT_NE(all.find(std::string("\"") + LONG_RESPONDENT + "\"."), std::string::npos) << all;
    }
  }
}

std::string case_name(const ::testing::TestParamInfo<ScreenCase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, CompanionKeys, ::testing::ValuesIn(SCREENS), case_name);
INSTANTIATE_TEST_SUITE_P(EveryScreen, CompanionTexts, ::testing::ValuesIn(SCREENS), case_name);

}  // namespace
}  // namespace korvan
