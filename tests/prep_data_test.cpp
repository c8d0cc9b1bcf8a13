// Preparing a run's files from an export: the values the engine reads back after each kind of
// preprocessing, the labels, missing values, the respondent limit, and every refusal leaving
// no file behind.
#include <cmath>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "formats/engine_limits.h"
#include "formats/labels_file.h"
#include "prep/data_preparation.h"
#include "survey/prep_error.h"
#include "survey/column_labels.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// One respondent as read back: its number and its values, compared whole by the defaulted ==.
struct Record {
  std::int32_t id;
  std::vector<float> values;
  bool operator==(const Record&) const = default;
};

// A data file's header followed by every respondent, in file order.
struct ReadBack {
  DataFileHeader header;
  std::vector<Record> records;
};

// The data file as the engine reads it.
ReadBack read_data_file(int run_number) {
  ReadBack back;
  DataFile file;
  // If the file or its header cannot be read, a failure is recorded and the empty record list
  // returned.
  if (!file.open(run_number) || !file.read_data_header(back.header)) {
    ADD_FAILURE() << "no data file of run " << run_number;
    return back;
  }
  // One buffer sized from the header's file_variables is reused for every respondent and copied
  // into each record; reading stops at the first result other than 1.
  std::vector<float> values(static_cast<std::size_t>(back.header.file_variables));
  std::int32_t id = 0;
  while (file.read_respondent(back.header.file_variables, values.data(), id) == 1) back.records.push_back({id, values});
  return back;
}

// A request for run 3 (files clusdat.03 and labels.03) from survey.csv, with respondent numbers in
// column "id"; every other field keeps its default.
PrepRequest request_for(std::vector<std::string> variables) {
  PrepRequest request;
  request.csv_path = "survey.csv";
  request.run_number = 3;
  request.respondent_column = "id";
  request.variables = std::move(variables);
  return request;
}

// Returns the PrepError message of a refused preparation, or an empty string if the files were
// written; other exceptions pass on.
std::string refusal(const PrepRequest& request) {
  try {
    prepare_data(request);
  } catch (const PrepError& error) {
    return error.what();
  }
  return {};
}

// x has mean 2 and standard deviation 1, y mean 4 and deviation 2, so that every result is exact.
const std::string SMALL_SURVEY = "id,x,y,z\r\n11,1,2,0.1\r\n-5,2,4,2.5e-3\r\n7,3,6,-7\r\n";

// Each case gives the preprocessing asked for, the header flags and variable count expected, and
// the values expected for respondents 11, -5 and 7.
TEST(PrepareData, ValuesReadBackAfterEachPreprocessing) {
  TempFolder folder;
  write_text("survey.csv", SMALL_SURVEY);
  struct Case {
    const char* name;
    bool standardize;
    bool center;
    std::vector<double> weights;
    DataFileHeader header;
    std::vector<std::vector<float>> values;
  };
  // Worked: standardizing x (1, 2, 3) with mean 2 and deviation 1 gives -1, 0, 1, and y (2, 4, 6)
  // the same; weights 2 and 0.5 after that give -2, 0, 2 and -0.5, 0, 0.5; centering and then
  // weight 3 gives (x - 2)·3 = -3, 0, 3 and (y - 4)·3 = -6, 0, 6.
  const Case cases[] = {
      {"as they stand", false, false, {}, {0, 0, 0, 2}, {{1, 2}, {2, 4}, {3, 6}}},
      {"centered", false, true, {}, {0, 1, 0, 2}, {{-1, -2}, {0, 0}, {1, 2}}},
      {"standardized", true, false, {}, {1, 0, 0, 2}, {{-1, -1}, {0, 0}, {1, 1}}},
      // Standardizing centres already: asked for both, the file says standardized only.
      {"standardized and centered", true, true, {}, {1, 0, 0, 2}, {{-1, -1}, {0, 0}, {1, 1}}},
      {"one weight for all", false, false, {0.5}, {0, 0, 1, 2}, {{0.5, 1}, {1, 2}, {1.5, 3}}},
      {"a weight per variable", false, false, {2, 3}, {0, 0, 1, 2}, {{2, 6}, {4, 12}, {6, 18}}},
      {"weighting comes after standardizing", true, false, {2, 0.5}, {1, 0, 1, 2}, {{-2, -0.5}, {0, 0}, {2, 0.5}}},
      {"weighting comes after centering", false, true, {3}, {0, 1, 1, 2}, {{-3, -6}, {0, 0}, {3, 6}}},
  };
  for (const Case& c : cases) {
    PrepRequest request = request_for({"x", "y"});
    request.preprocessing = {c.standardize, c.center, c.weights};
    // Every case writes run 3 again; without replace the second case would be refused because
    // clusdat.03 is already there.
    request.replace = true;
    const PrepSummary summary = prepare_data(request);
    EXPECT_EQ(summary.respondents, 3) << c.name;
    const ReadBack back = read_data_file(3);
    EXPECT_EQ(back.header.standardized, c.header.standardized) << c.name;
    EXPECT_EQ(back.header.centered, c.header.centered) << c.name;
    EXPECT_EQ(back.header.weighted, c.header.weighted) << c.name;
    EXPECT_EQ(back.header.file_variables, c.header.file_variables) << c.name;
    // The summary reports standardizing and centering as the header records them, so when both are
    // asked for it says centered is false.
    EXPECT_EQ(summary.standardized, c.header.standardized == 1) << c.name;
    EXPECT_EQ(summary.centered, c.header.centered == 1) << c.name;
    // Respondents keep the export's order and their numbers, the negative -5 among them.
    const std::vector<Record> expected = {{11, c.values[0]}, {-5, c.values[1]}, {7, c.values[2]}};
    EXPECT_EQ(back.records, expected) << c.name;
  }
}

TEST(PrepareData, DecimalsBecomeTheNearest32BitFloats) {
  TempFolder folder;
  write_text("survey.csv", SMALL_SURVEY);
  // Variables are written in the order asked for, z before x, not in the order of the columns.
  prepare_data(request_for({"z", "x"}));
  // Each decimal must come back equal to its float literal, the nearest 32-bit float.
  const std::vector<Record> expected = {
      {11, {0.1F, 1.0F}}, {-5, {2.5e-3F, 2.0F}}, {7, {-7.0F, 3.0F}}};
  EXPECT_EQ(read_data_file(3).records, expected);
  // Expected size: 8 bytes, then 12 per respondent, so 44 for these three respondents with two
  // variables.
  EXPECT_EQ(read_file("clusdat.03").size(), 8u + 3u * 12u);
}

TEST(PrepareData, ValuesUpToTheEnginesLimitAreWritten) {
  TempFolder folder;
  // 1e17 either way is the largest magnitude the refusals' messages allow, and 1.2e-38 lies just
  // above the smallest nonzero magnitude they allow.
  write_text("survey.csv", "id,x\n1,1e17\n2,-1e17\n3,1.2e-38\n4,0\n");
  prepare_data(request_for({"x"}));
  const ReadBack back = read_data_file(3);
  ASSERT_EQ(back.records.size(), 4u);
  // 1e17 is expected back as DATA_VALUE_LIMIT.
  EXPECT_EQ(back.records[0].values[0], DATA_VALUE_LIMIT);
  EXPECT_EQ(back.records[1].values[0], -DATA_VALUE_LIMIT);
  EXPECT_EQ(back.records[2].values[0], 1.2e-38f);
  EXPECT_EQ(back.records[3].values[0], 0.0f);
}

TEST(PrepareData, StandardizesWithTheSampleDeviation) {
  TempFolder folder;
  write_text("survey.csv", "id,v\n1,1\n2,2\n3,4\n4,9\n");
  PrepRequest request = request_for({"v"});
  request.preprocessing.standardize = true;
  prepare_data(request);
  // Mean 4, squared deviations 9 + 4 + 0 + 25 = 38 over n - 1 = 3.
  const double deviation = std::sqrt(38.0 / 3.0);
  std::vector<float> values;
  for (const Record& record : read_data_file(3).records) values.push_back(record.values[0]);
  // The deviations from the mean 4 are -3, -2, 0 and 5; each quotient is expected as the float of
  // a division done in double.
  const std::vector<float> expected = {static_cast<float>(-3 / deviation), static_cast<float>(-2 / deviation), 0.0F,
                                       static_cast<float>(5 / deviation)};
  EXPECT_EQ(values, expected);
}

TEST(PrepareData, LabelsComeFromTheHeaderOnePerVariable) {
  TempFolder folder;
  write_text("survey.csv",
             "id,\"Two\r\nlines\",Caf\xC3\xA9 visits,  A name far longer than thirty characters,\"\",x\ty\n"
             "1,1,2,3,4,5\n2,2,3,4,5,6\n");
  const PrepSummary summary = prepare_data(request_for({"2-6"}));
  EXPECT_EQ(summary.labels_file, "labels.03");
  // Each of the carriage return and the line feed becomes a space, the accent drops, padding is
  // trimmed and the name cut to 30, the empty name becomes "Variable 4" as the fourth variable,
  // and the tab becomes a space; every line ends in CRLF.
  EXPECT_EQ(read_file("labels.03"),
            "Two  lines\r\nCafe visits\r\nA name far longer than thirty\r\nVariable 4\r\nx y\r\n");
  // The engine counts exactly one label per variable and keeps them whole.
  EXPECT_EQ(count_labels(3), 5);
  LabelTable table;
  ASSERT_EQ(read_labels(3, table), 5);
  // The third label comes back whole, at its 30 characters.
  EXPECT_EQ(table[2], "A name far longer than thirty");
}

TEST(PrepareData, LabelsAreMadeSafeForTheLabelsFile) {
  struct Case {
    std::string name;
    std::string label;
  };
  const Case cases[] = {
      {"Price", "Price"},
      {"  padded  ", "padded"},
      {"a\rb\nc\x7F" "d\ttab", "a b c d tab"},
      // Accented Latin, German, Scandinavian, Polish, Czech, Croatian, Icelandic, Spanish.
      {"na\xC3\xAFve caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "naive cafe creme brulee"},
      {"Gr\xC3\xB6\xC3\x9F" "e \xC3\x9C" "ber", "Grosse Uber"},
      {"\xC3\x86r\xC3\xB8 \xC3\xA6\xC3\xB8\xC3\xA5 \xC3\x85", "AEro aeoa A"},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x99\xC3\xAD\xC4\x8D" "ka \xC4\x91" "ak", "Lodz ricka dak"},
      {"\xC3\x9Emorn \xC3\xBE \xC3\xB0 \xC5\x93uvre \xC3\xB1\xC3\xA7", "THmorn th d oeuvre nc"},
      // Typography: curly quotes, dashes, a non-breaking space, the euro, an ellipsis.
      {"\xE2\x80\x9C" "Best\xE2\x80\x9D \xE2\x80\x93 it\xE2\x80\x99s\xC2\xA0\xE2\x82\xAC" "5\xE2\x80\xA6",
       "\"Best\" - it's EUR5..."},
      {"e\xCC\x81t\xC3\xA9", "ete"},  // a combining accent after its letter
      {"Q\xEF\xBC\x91", "Q1"},        // a full-width digit
      // No letter or digit: Chinese, Japanese, Arabic, punctuation alone, nothing.
      {"\xE5\xB9\xB4\xE9\xBD\xA2", "Variable 7"},
      {"\xE6\x80\xA7\xE5\x88\xAB", "Variable 7"},
      {"\xD8\xA7\xD9\x84\xD8\xB9\xD9\x85\xD8\xB1", "Variable 7"},
      {"\xE2\x80\x94 % \xE2\x80\x94", "Variable 7"},
      {"   ", "Variable 7"},
      {"", "Variable 7"},
      // One '?' per character that has no ASCII form, not one per byte.
      {"Q1 \xE5\xB9\xB4\xE9\xBD\xA2", "Q1 ??"},
      {"\xF0\x9F\x98\x80 smile", "? smile"},
      // Invalid UTF-8: each byte a '?' (a stray continuation, a cut sequence, an overlong form,
      // a surrogate, a byte that never starts one).
      {"\x80stray", "?stray"},
      {"cut \xE5\xB9", "cut ??"},
      {"over\xC0\xAFlong", "over??long"},
      {"sur\xED\xA0\x80rogate", "sur???rogate"},
      {"\xFFx", "?x"},
      // The cut counts the characters written: 32 accented letters become 30 plain ones.
      {std::string(31, 'x'), std::string(30, 'x')},
      {[] {
         std::string name;
         // Sixteen characters that each become two letters make 32, which the cut brings down to
         // 30.
         for (int i = 0; i < 16; ++i) name += "\xC3\x9F";  // each becomes ss
         return name;
       }(),
       std::string(30, 's')},
      {"\xC3\xA9t\xC3\xA9 " + std::string(40, 'y'), "ete " + std::string(26, 'y')},
  };
  // 7 is the number used in "Variable 7" when no letter or digit is left, and 30 the longest label
  // kept; in the last case "ete " and 26 y make 30.
  for (const Case& c : cases) EXPECT_EQ(label_from_name(c.name, 7, 30), c.label) << c.name;
}

// Each count of one must be worded in the singular and each count of two in the plural.
TEST(PrepareData, SummaryCountsOneInTheSingular) {
  PrepSummary summary;
  summary.data_file = "clusdat.03";
  summary.labels_file = "labels.03";
  for (const int n : {1, 2}) {
    // The chained assignment sets all five counts to n at once.
    summary.respondents = summary.variables = summary.dropped = summary.filled = summary.numbered_labels = n;
    const std::vector<std::string> one = {
        "Wrote clusdat.03: 1 respondent, 1 variable.",
        "Preprocessing: none.",
        "Wrote labels.03: 1 label, from the column names.",
        "1 label had no letters or digits and is named \"Variable n\".",
        "Left out 1 respondent with a missing value.",
        "Filled 1 missing value with the variable's mean.",
    };
    const std::vector<std::string> two = {
        "Wrote clusdat.03: 2 respondents, 2 variables.",
        "Preprocessing: none.",
        "Wrote labels.03: 2 labels, from the column names.",
        "2 labels had no letters or digits and are named \"Variable n\".",
        "Left out 2 respondents with a missing value.",
        "Filled 2 missing values with the variable's mean.",
    };
    EXPECT_EQ(summary_lines(summary), n == 1 ? one : two);
  }
  // None replaced: nothing said.
  summary.numbered_labels = 0;
  // The line about labels named "Variable n" appears only while numbered_labels is nonzero.
  for (const std::string& line : summary_lines(summary)) EXPECT_EQ(line.find("Variable n"), std::string::npos);
}

TEST(PrepareData, MissingValuesDroppedOrFilled) {
  TempFolder folder;
  // Respondent 1 has NA for y, 2 an empty x, and 4 the text x for y: three respondents with one
  // missing value each.
  write_text("survey.csv", "id,x,y\n1,1,NA\n2,,4\n3,3,6\n4,5,x\n5,4,2\n");

  PrepRequest drop = request_for({"x", "y"});
  drop.missing = MissingValues::DROP_RESPONDENT;
  // Dropping leaves respondents 3 and 5.
  const PrepSummary dropped = prepare_data(drop);
  EXPECT_EQ(dropped.dropped, 3);
  EXPECT_EQ(dropped.filled, 0);
  EXPECT_EQ(read_data_file(3).records, (std::vector<Record>{{3, {3, 6}}, {5, {4, 2}}}));

  PrepRequest fill = request_for({"x", "y"});
  fill.missing = MissingValues::FILL_WITH_MEAN;
  // The drop above has already written run 3, so the fill must replace it.
  fill.replace = true;
  const PrepSummary filled = prepare_data(fill);
  EXPECT_EQ(filled.filled, 3);
  EXPECT_EQ(filled.respondents, 5);
  // x: mean of 1, 3, 5, 4 is 3.25; y: mean of 4, 6, 2 is 4.
  EXPECT_EQ(read_data_file(3).records,
            (std::vector<Record>{{1, {1, 4}}, {2, {3.25, 4}}, {3, {3, 6}}, {4, {5, 4}}, {5, {4, 2}}}));
  // Only lines with a nonzero count appear: none for dropped respondents or for numbered labels.
  const std::vector<std::string> lines = summary_lines(filled);
  EXPECT_EQ(lines, (std::vector<std::string>{"Wrote clusdat.03: 5 respondents, 2 variables.", "Preprocessing: none.",
                                             "Wrote labels.03: 2 labels, from the column names.",
                                             "Filled 3 missing values with the variable's mean."}));
}

// An export of count respondents numbered from 1, each with the value r % 7.
std::string many_respondents(int count) {
  std::string text = "id,v\n";
  for (int r = 1; r <= count; ++r) text += std::to_string(r) + "," + std::to_string(r % 7) + "\n";
  return text;
}

TEST(PrepareData, AtMost32000RespondentsUnlessTheFirstAreKept) {
  TempFolder folder;
  write_text("survey.csv", many_respondents(32000));
  // Exactly 32,000 respondents are taken as they are.
  EXPECT_EQ(prepare_data(request_for({"v"})).respondents, 32000);

  write_text("survey.csv", many_respondents(32003));
  PrepRequest request = request_for({"v"});
  request.replace = true;
  EXPECT_EQ(refusal(request),
            "\"survey.csv\" holds more than 32,000 respondents, more than the engine takes; ask to keep the first 32,000.");
  // With keep_first, 32,000 respondents are written and the other three counted as left out; the
  // last record's number, 32000, shows that the first ones were kept.
  request.keep_first = true;
  const PrepSummary summary = prepare_data(request);
  EXPECT_EQ(summary.respondents, 32000);
  EXPECT_EQ(summary.left_out, 3);
  const ReadBack back = read_data_file(3);
  ASSERT_EQ(back.records.size(), 32000u);
  EXPECT_EQ(back.records.back().id, 32000);
}

TEST(PrepareData, ReplacesExistingFilesOnlyWhenAsked) {
  TempFolder folder;
  write_text("survey.csv", SMALL_SURVEY);
  // An existing clusdat.03 makes the run refused unless replace is set, leaving the old bytes in
  // place and creating no labels file.
  write_text("clusdat.03", "old data");
  PrepRequest request = request_for({"x"});
  EXPECT_EQ(refusal(request),
            "clusdat.03 is already there; ask to replace the files of run 3, or choose another run number.");
  EXPECT_EQ(read_file("clusdat.03"), "old data");
  EXPECT_FALSE(file_exists("labels.03"));
  request.replace = true;
  prepare_data(request);
  EXPECT_EQ(read_data_file(3).records.size(), 3u);
  EXPECT_EQ(read_file("labels.03"), "x\r\n");
}

TEST(PrepareData, BadInputEndsWithAMessageAndNoFile) {
  TempFolder folder;
  std::string wide_header = "id";
  std::string wide_row = "1";
  // 301 columns, v1 to v301, after id, so "2-302" chooses one more variable than the engine takes.
  for (int v = 1; v <= 301; ++v) {
    wide_header += ",v" + std::to_string(v);
    wide_row += ",1";
  }
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> variables;
    std::string message;
    // By default a case changes nothing in the request.
    void (*change)(PrepRequest&) = [](PrepRequest&) {};
  };
  // Without a missing-value choice, NA, an empty cell and other text are refused, unlike in the
  // drop-and-fill test; weight 10 turns 2e16 into 2e17, over the limit; run 21 is one past the
  // allowed range, which is why its files are checked too; the missing-file case writes an empty
  // survey.csv but points the request at absent.csv.
  const Case cases[] = {
      {"missing file", "", {"x"}, "Cannot open \"absent.csv\": No such file or directory.",
       [](PrepRequest& r) { r.csv_path = "absent.csv"; }},
      {"bad quoting", "id,x\n1,\"2\"3\n", {"x"},
       "\"survey.csv\", line 2: bad quoting (a quote inside an unquoted cell, or text after a closing quote)."},
      {"ragged row", "id,x\n1,2\n2,3,4\n", {"x"}, "\"survey.csv\", line 3: 3 cells where the header has 2 (a ragged row)."},
      {"duplicate respondent", "id,x\n8,1\n9,2\n8,3\n", {"x"},
       "\"survey.csv\": respondent number 8 is on line 2 and again on line 4."},
      {"non-numeric respondent", "id,x\n8,1\nR9,2\n", {"x"},
       "\"survey.csv\", line 3, column \"id\": \"R9\" is not a respondent number (a whole number from -2147483648 "
       "to 2147483647)."},
      {"respondent number too large", "id,x\n3000000000,1\n", {"x"},
       "\"survey.csv\", line 2, column \"id\": \"3000000000\" is not a respondent number (a whole number from "
       "-2147483648 to 2147483647)."},
      {"missing respondent number", "id,x\n1,1\n ,2\n", {"x"},
       "\"survey.csv\", line 3, column \"id\": the respondent number is missing."},
      {"missing value", "id,x,y\n1,1,2\n2,3,\n", {"x", "y"}, "\"survey.csv\", line 3, column \"y\": the value is missing."},
      {"NA", "id,x,y\n1,1,2\n2,NA,3\n", {"x", "y"}, "\"survey.csv\", line 3, column \"x\": \"NA\" is not a number."},
      {"non-numeric text", "id,x\n1,very much\n", {"x"},
       "\"survey.csv\", line 2, column \"x\": \"very much\" is not a number."},
      {"unknown variable", "id,x\n1,1\n", {"x", "q7"}, "No column is named \"q7\"."},
      {"more than 300 variables", wide_header + "\n" + wide_row + "\n", {"2-302"},
       "301 clustering variables are chosen; the engine takes at most 300."},
      {"unknown respondent column", "id,x\n1,1\n", {"x"}, "No column is named \"resp\".",
       [](PrepRequest& r) { r.respondent_column = "resp"; }},
      {"no spread when standardizing", "id,x,y\n1,1,5\n2,2,5\n", {"x", "y"},
       "Every respondent has the same value in column \"y\": with no spread it cannot be standardized.",
       [](PrepRequest& r) { r.preprocessing.standardize = true; }},
      {"one respondent to standardize", "id,x\n1,1\n", {"x"}, "Standardizing needs at least two respondents.",
       [](PrepRequest& r) { r.preprocessing.standardize = true; }},
      {"weights for the wrong count", "id,x,y\n1,1,2\n", {"x", "y"},
       "3 weights are given for 2 variables; give one for all, or one per variable.",
       [](PrepRequest& r) { r.preprocessing.weights = {1, 2, 3}; }},
      {"a weight that is not positive", "id,x,y\n1,1,2\n", {"x", "y"},
       "Weight 2 is 0; a weight must be a positive number.",
       [](PrepRequest& r) { r.preprocessing.weights = {1, 0}; }},
      {"a value too large for a float", "id,x\n1,1e39\n", {"x"},
       "\"survey.csv\", line 2, column \"x\": the value 1e+39 is too large for the engine's sums "
       "(at most 1e+17 either way)."},
      {"a value too large for the engine's sums", "id,x\n1,2\n2,-1e34\n", {"x"},
       "\"survey.csv\", line 3, column \"x\": the value -1e+34 is too large for the engine's sums "
       "(at most 1e+17 either way)."},
      {"a weight that pushes a value over", "id,x\n1,2e16\n", {"x"},
       "\"survey.csv\", line 2, column \"x\": the value 2e+17 after preprocessing is too large for the "
       "engine's sums (at most 1e+17 either way).",
       [](PrepRequest& r) { r.preprocessing.weights = {10}; }},
      {"a value that would be written as 0", "id,x\n1,1e-50\n", {"x"},
       "\"survey.csv\", line 2, column \"x\": the value 1e-50 is too close to 0 for a 32-bit float "
       "(0, or at least 1.1754944e-38 either way)."},
      {"no respondents", "id,x\n", {"x"}, "\"survey.csv\" holds no respondents, only a header row."},
      {"everybody dropped", "id,x\n1,NA\n2,\n", {"x"},
       "Every respondent of \"survey.csv\" has a missing value; none is left.",
       [](PrepRequest& r) { r.missing = MissingValues::DROP_RESPONDENT; }},
      {"nothing to take a mean from", "id,x,y\n1,1,NA\n2,2,\n", {"x", "y"},
       "There is no value at all in column \"y\" to take a mean from.",
       [](PrepRequest& r) { r.missing = MissingValues::FILL_WITH_MEAN; }},
      {"run number out of range", "id,x\n1,1\n", {"x"}, "The run number must be from 1 to 20.",
       [](PrepRequest& r) { r.run_number = 21; }},
      // Control characters in a header name or a cell are written as escapes: the message stays on
      // its line.
      {"a line break in a quoted header", "id,\"Two\r\nlines\"\n1,NA\n", {"2"},
       "\"survey.csv\", line 3, column \"Two\\r\\nlines\": \"NA\" is not a number."},
      {"a tab and a carriage return in a cell", "id,x\n1,\"a\tb\rc\"\n", {"x"},
       "\"survey.csv\", line 2, column \"x\": \"a\\tb\\rc\" is not a number."},
      {"other control bytes", "id,\"a\x01" "b\x7F\"\n1,1\n", {"2", "2"},
       "column 2 (\"a\\x01b\\x7F\") is chosen twice as a clustering variable."},
      {"a typed name with a line break", "id,x\n1,1\n", {"x\ny"}, "No column is named \"x\\ny\"."},
      // Counts of one.
      {"one column only", "id\n1\n", {"3"}, "There is no column 3: the file has 1 column."},
      {"weights for one variable", "id,x\n1,1\n", {"x"},
       "2 weights are given for 1 variable; give one for all, or one per variable.",
       [](PrepRequest& r) { r.preprocessing.weights = {1, 2}; }},
  };
  // Each case rewrites survey.csv, applies its change to the run-3 request, and must be refused
  // with exactly its message.
  for (const Case& c : cases) {
    write_text("survey.csv", c.csv);
    PrepRequest request = request_for(c.variables);
    c.change(request);
    const std::string message = refusal(request);
    EXPECT_EQ(message, c.message) << c.name;
    // Control characters in names or cells are written as escapes, so no message may hold a tab or
    // a line break.
    EXPECT_EQ(message.find_first_of("\r\n\t"), std::string::npos) << c.name;
    // Neither run 3's files nor run 21's may exist after a refusal.
    EXPECT_FALSE(file_exists("clusdat.03") || file_exists("clusdat.21")) << c.name;
    EXPECT_FALSE(file_exists("labels.03") || file_exists("labels.21")) << c.name;
  }
  // Nor any temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename(), "survey.csv");
  }
}

// ConsoleTest with nothing added, so that the engine's checks run under the console test fixture.
class PreparedForTheEngine : public ConsoleTest {};

TEST_F(PreparedForTheEngine, PassesTheEngineRunChecks) {
  TempFolder folder;
  // Cells separated by semicolons, respondent numbers in column resp, and "a-c" choosing the
  // columns by their names.
  write_text("survey.csv", "resp;a;b;c\n101;1;2;3\n102;2;3;5\n103;4;4;4\n104;3;1;2\n");
  PrepRequest request = request_for({"a-c"});
  request.respondent_column = "resp";
  request.preprocessing.center = true;
  prepare_data(request);
  DataFileHeader header;
  // check_data_file is expected to find the four respondents and to read the centered flag into
  // header.
  EXPECT_EQ(check_data_file(3, 3, 32000, 2, header), 4);
  EXPECT_EQ(header.centered, 1);
  // The labels file of the same run goes through check_labels_file as well.
  check_labels_file(3, 3);
}

}  // namespace
}  // namespace korvan
