// clustype: the typing tool of a small study from the command line, its record read back and
// refused when damaged, the same bytes at 1 and 8 threads, candidates from a survey, and key T on
// clustab's table screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/clustab_form.h"
#include "analysis/clustype_command_line.h"
#include "analysis/survey_scoring.h"
#include "analysis/typing_tool.h"
#include "formats/prep_record.h"
#include "results/analysis_error.h"
#include "analysis/typing_screen.h"
#include "formats/typing_record.h"
#include "statistics/typing_rule.h"
#include "test_support.h"
#include "typing_fixture.h"

namespace korvan {
namespace {

using namespace testing;

// Puts the program name in front so the list reads like a real argv, then passes pointers into the
// strings' own buffers. Since `arguments` is taken by value, those pointers stay valid for the
// whole call. The return is the exit status: the tests expect 0 on success, 1 when the analysis is
// refused, and 2 when a needed option is missing.
int clustype(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "clustype");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return run_clustype_command_line(static_cast<int>(argv.size()), argv.data());
}

// Members are built in declaration order, so the temporary folder exists before write_typing_study
// writes the study. The tests then read and write files by bare names such as typing.01.json.
class ClustypeTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  // Holds each respondent's number, variable values and segment, which the tests below use to
  // build surveys and expected answers.
  TypingStudy study_ = write_typing_study();
};

// Runs 3 clusters on one thread and checks the record's fields. It then checks that re-serializing
// the parsed record gives the same text, that 8 threads give byte-identical JSON and workbook, and
// that --questions overrides the chosen count.
TEST_F(ClustypeTest, TheTwoSeparatingQuestionsTypeEveryoneAndTheFilesSayIt) {
  ASSERT_EQ(clustype({"--run", "1", "--clusters", "3", "--threads", "1"}), 0);
  const std::string text = read_file("typing.01.json");
  // rfind with position 0 is a prefix test: the file must start with a brace, a newline, a
  // one-space indent and the questions key. The message shows the first 40 characters.
  EXPECT_EQ(text.rfind("{\n \"questions\": [", 0), 0u) << text.substr(0, 40);
  const TypingRecord record = parse_typing_record(text);
  ASSERT_EQ(record.questions.size(), 2u);
  // The test does not fix the order of the two chosen questions, so v2_first finds where each one
  // sits before the names and label are checked.
  const bool v2_first = record.questions[0].name == "v2";
  EXPECT_EQ(record.questions[v2_first ? 0 : 1].name, "v2");
  EXPECT_EQ(record.questions[v2_first ? 1 : 0].name, "v4");
  EXPECT_EQ(record.questions[v2_first ? 0 : 1].label, "Brand loyal");
  EXPECT_EQ(record.steps[1].accuracy.accuracy, 100.0);
  EXPECT_FALSE(record.chosen_by_user);
  EXPECT_EQ(record.respondents, 120);
  // 120 typed plus 6 outliers gives the study's 126 respondents.
  EXPECT_EQ(record.outliers, 6);
  EXPECT_EQ(record.steps.size(), 5u);  // all five candidates, fewer than ten
  // Only the diagonal holds counts, 40 per segment: 3 × 40 = 120, the same as respondents.
  EXPECT_EQ(record.confusion, (std::vector<std::vector<int>>{{40, 0, 0}, {0, 40, 0}, {0, 0, 40}}));
  EXPECT_EQ(record.seed, DEFAULT_TYPING_SEED);
  // All three priors are one third; EXPECT_DOUBLE_EQ tolerates the last-bit rounding of 1.0 / 3.0.
  for (const double prior : record.priors) EXPECT_DOUBLE_EQ(prior, 1.0 / 3.0);
  EXPECT_EQ(record.reference_accuracy.accuracy, 100.0);
  EXPECT_TRUE(file_exists("typing.01.xlsx"));
  // Read back, the same bytes.
  EXPECT_EQ(typing_record_text(record), text);
  // At eight threads, the same bytes in both files.
  const std::string workbook = read_file("typing.01.xlsx");
  // Comparing the rerun's files with the saved bytes shows the result does not depend on the
  // thread count.
  ASSERT_EQ(clustype({"--run", "1", "--clusters", "3", "--threads", "8"}), 0);
  EXPECT_EQ(read_file("typing.01.json"), text);
  EXPECT_EQ(read_file("typing.01.xlsx"), workbook);
  // The user's number of questions.
  ASSERT_EQ(clustype({"--run", "1", "--clusters", "3", "--questions", "3"}), 0);
  // Dereferenced without a check; the asserted status 0 is taken to mean run 1's record exists.
  const TypingRecord three = *read_typing_record(1);
  EXPECT_EQ(three.questions.size(), 3u);
  EXPECT_TRUE(three.chosen_by_user);
}

// The files never exist in this test, so checking after each case shows that none of the refusals
// wrote either output.
TEST_F(ClustypeTest, RefusalsLeaveNoFiles) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {{"--run", "1", "--clusters", "3", "--questions", "6"}, 1},  // five candidates
      {{"--run", "1", "--clusters", "4"}, 1},                      // no such solution
      {{"--run", "1", "--clusters", "3", "--candidates", "a"}, 2},  // no survey named
  };
  for (const Case& c : cases) {
    // The last argument is streamed as the failure message to tell the cases apart.
    EXPECT_EQ(clustype(c.arguments), c.status) << c.arguments.back();
    EXPECT_FALSE(file_exists("typing.01.json"));
    EXPECT_FALSE(file_exists("typing.01.xlsx"));
  }
}

TEST_F(ClustypeTest, CandidatesFromTheSurveyJoinedByRespondentNumber) {
  // a copies v2 with two answers missing, c copies v4, b is noise; respondent 1126 has no row.
  std::string survey = "id,a,b,c\r\n";
  // The loop stops one short, so the last respondent gets no row. That is without_row 1, and 126 −
  // 6 outliers − 1 = 119 respondents.
  for (std::size_t i = 0; i + 1 < study_.numbers.size(); ++i) {
    // Respondents 10 and 11 leave column a blank, so every step using a leaves 2 out.
    const bool missing = i == 10 || i == 11;
    survey += std::to_string(study_.numbers[i]) + "," + (missing ? std::string() : std::to_string(study_.values[i][1])) +
              "," + std::to_string(static_cast<int>(i % 7)) + "," + std::to_string(study_.values[i][3]) + "\r\n";
  }
  write_text("survey.csv", survey);
  // The range a-c takes the columns from a through c as candidates, and -i names the column that
  // joins rows to respondent numbers.
  ASSERT_EQ(clustype({"--run", "1", "--clusters", "3", "--candidates", "a-c", "--survey", "survey.csv", "-i", "id"}), 0);
  const TypingRecord record = *read_typing_record(1);
  EXPECT_EQ(record.candidates, "survey.csv");
  EXPECT_EQ(record.without_row, 1);
  EXPECT_EQ(record.outliers, 6);
  EXPECT_EQ(record.respondents, 119);
  // One step per candidate: a, b and c.
  ASSERT_EQ(record.steps.size(), 3u);
  ASSERT_EQ(record.questions.size(), 2u);
  EXPECT_EQ(record.steps[1].accuracy.accuracy, 100.0);
  for (const TypingRecordStep& step : record.steps) {
    const bool with_a = std::find(step.questions.begin(), step.questions.end(), "a") != step.questions.end();
    // Steps without a lose nobody, since b and c are filled in every row.
    EXPECT_EQ(step.left_out, with_a ? 2 : 0);
  }
  // A candidate that holds text is refused.
  write_text("survey.csv", survey.replace(survey.find("\n1003,") + 6, 1, "x"));
  ::testing::internal::CaptureStderr();
  // The earlier replace also changed `survey` itself. It found the row through its preceding
  // newline, and +6 skips "\n1003," to land on the first character of column a.
  EXPECT_EQ(clustype({"--run", "1", "--clusters", "3", "--candidates", "a-c", "--survey", "survey.csv", "-i", "id"}), 1);
  // Only a prefix is checked, so the message may go on after the quoted value's first character.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("clustype: line 4 of \"survey.csv\": column \"a\" holds \"x", 0), 0u);
}

// With the run's preparation on record (standardized, weighted), the rule takes the survey's own
// answers under their column names: typed from those answers, by clusscore --typing from a bundle
// carrying the rule, every respondent gets clustype's segment, which is the study's own. The SQL
// names the questions' columns quoted.
TEST_F(ClustypeTest, APreparedRunsRuleTakesTheSurveysAnswersAndTypesFilesAsClustypeDoes) {
  // The second name holds a double quote, a semicolon and a comment marker; the SQL check at the
  // end looks for it as one quoted identifier with the quote doubled.
  const std::vector<std::string> columns = {"price", "a\"; DROP TABLE t; --", "online", "new", "age"};
  // Survey answers are value × deviation + mean, column by column.
  const double mean[] = {2.0, 30.0, -1.0, 4.0, 40.0};
  const double deviation[] = {0.5, 8.0, 2.0, 0.25, 12.0};
  PrepDetails details;
  details.survey_name = "survey.csv";
  details.survey_format = "csv";
  details.respondent_column = "id";
  details.respondent_position = 1;
  details.preprocessing = "standardize";
  for (std::size_t v = 0; v < columns.size(); ++v) {
    // Each variable sits at survey column v + 2, after the id. Only the second has a label, and
    // the fourth gets 1.5, used below as its weight.
    details.variables.push_back({columns[v], static_cast<int>(v) + 2, v == 1 ? "Loyal to the brand" : "", {}, std::nullopt,
                                 mean[v], deviation[v], v == 3 ? std::optional<double>(1.5) : std::nullopt});
  }
  // The preparation record is written before clustype runs, so run 1 counts as standardized and
  // weighted.
  write_text("prep.01.json", prep_record_text(PrepRecord{1, FileIdentity{"/x/survey.csv", 1, 2, 3, 4, 5}, std::nullopt, details}));
  ASSERT_EQ(clustype({"--run", "1", "--clusters", "3", "--threads", "2"}), 0);
  const TypingRecord record = *read_typing_record(1);
  EXPECT_TRUE(record.survey_answers);
  ASSERT_EQ(record.questions.size(), 2u);
  for (const TypingQuestion& question : record.questions) {
    EXPECT_TRUE(question.name == columns[1] || question.name == columns[3]) << question.name;
    if (question.name == columns[1]) {
      EXPECT_EQ(question.label, "Loyal to the brand");
      // The data file's -0.5 to 10.5, on the survey's scale.
      EXPECT_NEAR(question.lowest, 30.0 - 0.5 * 8.0, 0.5 * 8.0);
      EXPECT_NEAR(question.highest, 30.0 + 10.5 * 8.0, 0.5 * 8.0);
    }
  }

  // The survey: each respondent's answers as the data file's values unprepared; one without an answer.
  std::string survey = "id";
  // The header quotes every name and doubles the embedded quote, as CSV requires.
  for (const std::string& column : columns) survey += ",\"" + std::string(column == columns[1] ? "a\"\"; DROP TABLE t; --" : column) + "\"";
  survey += "\r\n";
  std::vector<std::vector<double>> answers;
  // to_chars writes the shortest text that reads back as the same double, so the file holds
  // exactly the values kept in `answers`.
  const auto number = [](double x) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, x);
    return std::string(text, result.ptr);
  };
  for (std::size_t i = 0; i < study_.numbers.size(); ++i) {
    std::vector<double> row;
    survey += std::to_string(study_.numbers[i]);
    for (std::size_t v = 0; v < columns.size(); ++v) {
      const double weight = v == 3 ? 1.5 : 1.0;
      // Undoes the preparation: divide by the weight, scale by the deviation, add the mean. For
      // example, a prepared value of 2 in the fourth column becomes 2 / 1.5 × 0.25 + 4 ≈ 4.33.
      row.push_back(study_.values[i][v] / weight * deviation[v] + mean[v]);
      // Respondent 20's second-column answer is left empty; this is the single missing count
      // checked below.
      survey += "," + (i == 20 && v == 1 ? std::string() : number(row.back()));
    }
    survey += "\r\n";
    answers.push_back(row);
  }
  write_text("survey.csv", survey);
  ScoringBundle bundle;
  bundle.run_number = 1;
  bundle.preparation = details;
  bundle.clusters = 3;
  // Zero centres stand in the bundle, but no typing rule does yet.
  bundle.centres.assign(3, std::vector<float>(columns.size(), 0.0f));
  bundle.segments = {{1, "Segment 1", 40}, {2, "Segment 2", 40}, {3, "Segment 3", 40}};
  bundle.study_respondents = 126;
  const ScoreRequest request{"survey.csv", "id", "typed.csv", 2, true};
  // Without a rule, scoring must throw and write nothing; ADD_FAILURE fires if it returns.
  try {
    score_survey(bundle, request);
    ADD_FAILURE() << "typed without a rule";
  } catch (const AnalysisError& error) {
    EXPECT_STREQ(error.what(), "The bundle of run 1 carries no typing rule: make one with clustype --run 1 --clusters 3, "
                               "then write the bundle again. Nothing is written.");
  }
  EXPECT_FALSE(file_exists("typed.csv"));
  // The rule is attached and then round-tripped through text, so scoring uses the bundle as read
  // back.
  bundle.typing = bundle_typing_rule(record);
  const ScoringBundle read = parse_scoring_bundle(scoring_bundle_text(bundle));
  ASSERT_TRUE(read.typing.has_value());
  EXPECT_EQ(read.typing->coefficients, record.coefficients);
  EXPECT_EQ(read.typing->constants, record.constants);
  const ScoreCounts counts = score_survey(read, request);
  EXPECT_EQ(counts.missing, 1);
  // Rebuilds the record's rule locally. Its questions index 0..n−1 into x in record order, while
  // `order` maps each question to its survey column.
  DiscriminantRule rule;
  rule.coefficients = record.coefficients;
  rule.constants = record.constants;
  std::vector<std::size_t> order;
  for (const TypingQuestion& question : record.questions) {
    rule.questions.push_back(static_cast<int>(order.size()));
    order.push_back(static_cast<std::size_t>(std::find(columns.begin(), columns.end(), question.name) - columns.begin()));
  }
  const std::string typed = read_file("typed.csv");
  // Skips the header line.
  std::size_t at = typed.find("\r\n") + 2;
  for (std::size_t i = 0; i < study_.numbers.size(); ++i) {
    const std::size_t end = typed.find("\r\n", at);
    const std::string line = typed.substr(at, end - at);
    at = end + 2;
    // The segment is the second-to-last comma-separated field of each line.
    const std::size_t last = line.rfind(',');
    const std::size_t before = line.rfind(',', last - 1);
    const std::string segment = line.substr(before + 1, last - before - 1);
    // The respondent with the missing answer gets an empty segment.
    if (i == 20) {
      EXPECT_EQ(segment, "") << line;
      continue;
    }
    std::vector<double> x;
    for (const std::size_t v : order) x.push_back(answers[i][v]);
    const int expected = rule.classify(x.data());
    EXPECT_EQ(segment, std::to_string(expected)) << line;
    // Only respondents with a segment above zero in the study are compared with it.
    if (study_.segments[i] > 0) {
      EXPECT_EQ(expected, study_.segments[i]) << line;
    }
  }

  // The SQL: one statement, the questions' columns quoted.
  ::testing::internal::CaptureStdout();
  // The SQL goes to standard output; --respondent names the id column.
  ASSERT_EQ(clustype({"--run", "1", "--clusters", "3", "--sql", "--table", "t", "--respondent", "id"}), 0);
  const std::string sql = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sql.rfind("SELECT ", 0), 0u);
  EXPECT_TRUE(sql.ends_with(";\n")) << sql;
  EXPECT_NE(sql.find("\"a\"\"; DROP TABLE t; --\" IS NULL"), std::string::npos) << sql;
  // Without --respondent the command line is refused with status 2.
  EXPECT_EQ(clustype({"--run", "1", "--clusters", "3", "--sql", "--table", "t"}), 2);
}

// Builds a 2-cluster, one-question record, checks that it round-trips (NaN included), then checks
// that each damaged copy is refused with its exact message.
TEST(TypingRecord, DamagedRecordsAreRefused) {
  TypingRecord record;
  record.run_number = 1;
  record.clusters = 2;
  record.questions = {{"q1", "First", 1.0, 5.0}};
  record.coefficients = {{1.5}, {-0.5}};
  record.constants = {-2.0, 0.25};
  record.priors = {0.25, 0.75};
  record.steps = {{{"q1"}, {90.0, 80.0, 100.0, {85.0, std::nan("")}}, 0}};
  record.reference_accuracy = {95.0, 90.0, 100.0, {95.0, 95.0}};
  record.confusion = {{3, 1}, {0, 4}};
  record.seed = 7;
  record.folds = 10;
  record.candidates = "clustering variables";
  const std::string text = typing_record_text(record);
  const TypingRecord back = parse_typing_record(text);
  EXPECT_EQ(typing_record_text(back), text);
  EXPECT_TRUE(std::isnan(back.steps[0].accuracy.segment_accuracy[1]));
  // Replaces only the first occurrence. EXPECT_NE flags a case whose snippet no longer appears in
  // the text.
  const auto damaged = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    const std::size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return changed.replace(at, from.size(), to);
  };
  const struct {
    std::string text;
    const char* said;
  } cases[] = {
      {"{", "it is not JSON"},
      {damaged("\"korvan typing record\"", "\"other\""), "it is not a typing record"},
      {damaged("0.75", "0.5"), "\"priors\" do not add up to 1"},
      {damaged("\"clusters\": 2", "\"clusters\": 3"), "\"coefficients\" is not a list of 3"},
      {damaged("\"accuracy\": 90.0", "\"accuracy\": 190.0"), "\"accuracy\" is not a percentage"},
      {damaged("\"lowest\": 1.0", "\"lowest\": 9.0"), "\"q1\" has its range upside down"},
  };
  // Each damage is meant to fail in its own way: priors 0.25 + 0.5 = 0.75, 3 clusters against 2
  // coefficient rows, accuracy 190 above 100, lowest 9 above highest 5.
  for (const auto& c : cases) {
    try {
      parse_typing_record(c.text);
      ADD_FAILURE() << c.said;
    } catch (const TypingRecordError& error) {
      EXPECT_STREQ(error.what(), c.said);
    }
  }
}

class TypingScreenTest : public ConsoleTest {
 protected:
  // Runs the clustab form until it ends and returns its exit status.
  int run_form() { return ending_status([] { tabulate_solutions_form(); }); }
  // at() throws if the form waited for fewer than i + 1 keys.
  const ScreenState& wait(std::size_t i) { return keys().log().screens_at_key_waits.at(i); }
  TempFolder folder_;
  TypingStudy study_ = write_typing_study();
};

// Key waits in order: 0 form, 1 table, 2 typing form, 3 result, 4 help, 5 result again, 6 table, 7
// form. That is why waits 2 to 6 are inspected.
TEST_F(TypingScreenTest, KeyTOnTheTableMakesTheToolAndShowsItsCurve) {
  // The form (run 1 stands), the table of 2 against 3, T, the typing form (3 clusters offered),
  // END makes the tool; ESC back to the table, ESC to the form, ESC to the Main Menu.
  // F1 on the result shows its help, and a key brings the result back.
  for (std::uint16_t key : {KEY_END, std::uint16_t{'t'}, KEY_END, KEY_F1, std::uint16_t{' '}, KEY_ESC, KEY_ESC, KEY_ESC}) {
    keys().press(key);
  }
  EXPECT_EQ(run_form(), 0);
  const ScreenState& form = wait(2);
  EXPECT_EQ(trimmed_row(form, 1, 13), "TYPING TOOL: A FEW QUESTIONS THAT TYPE NEW RESPONDENTS");
  EXPECT_EQ(trimmed_row(form, 3, 3), "respid.01: 126 respondents, the solutions of 2 to 3 clusters.");
  EXPECT_EQ(trimmed_row(form, 6, 3), "Questions (empty: chosen)      :");
  const ScreenState& result = wait(3);
  EXPECT_EQ(trimmed_row(result, 1, 25), "TYPING TOOL: RUN 1, 3 SEGMENTS");
  const TypingRecord record = *read_typing_record(1);
  const std::vector<std::string> lines = typing_result_lines(record);
  // Rows 2 through 22 must equal typing_result_lines one to one, so at least 21 lines are needed.
  for (int row = 2; row <= 22; ++row) EXPECT_EQ(trimmed_row(result, row), lines[static_cast<std::size_t>(row - 2)]) << row;
  // One question mixes two segments; two type everyone, as the nearest centre does ('|').
  EXPECT_EQ(trimmed_row(result, 5), "  1   67.5 ##############     |          1 v4 Tries new things");
  EXPECT_EQ(trimmed_row(result, 6), "> 2  100.0 ###################|          2 v2 Brand loyal");
  EXPECT_EQ(trimmed_row(result, 22, 1), "Wrote typing.01.json and typing.01.xlsx.");
  EXPECT_NE(screen_text(wait(4)).find("THE TYPING TOOL'S ACCURACY: HELP"), std::string::npos);
  EXPECT_EQ(screen_text(wait(5)), screen_text(result));
  // The first ESC on the result brings back the tabulation of 2 against 3.
  EXPECT_EQ(trimmed_row(wait(6), 2), "         TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS   (Cluster 0 = outliers)");
}

}  // namespace
}  // namespace korvan
