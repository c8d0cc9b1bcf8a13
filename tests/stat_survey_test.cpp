// Survey files of SPSS, Stata and SAS: the committed fixtures read value by value, missing values
// of every kind, what clusprep writes from them, clusprof's categorical tables with value
// labels, the merge into CSV, the refusals, and the column picker showing variable labels.
#include <gtest/gtest.h>

#include <readstat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "results/analysis_error.h"
#include "analysis/cluster_profile_record.h"
#include "analysis/other_variables.h"
#include "analysis/profile_csv.h"
#include "analysis/profile_column_list.h"
#include "analysis/survey_merge.h"
#include "formats/engine_limits.h"
#include "output/text_format.h"
#include "prep/column_picker.h"
#include "prep/data_preparation.h"
#include "survey/prep_error.h"
#include "survey/stat_survey.h"
#include "survey/stat_survey_writing.h"
#include "survey/survey_file.h"
#include "prep_test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Fixture directory, built from the KORVAN_FIXTURES path with the stat subdirectory appended;
// every reading test opens its files from here.
const std::string FIXTURES = std::string(KORVAN_FIXTURES) + "/stat/";

// Copies a fixture into the working directory under the same name, overwriting any copy an earlier
// test left, so the programs under test can open it by its bare name.
void copy_fixture(const std::string& name) {
  std::filesystem::copy_file(FIXTURES + name, name, std::filesystem::copy_options::overwrite_existing);
}

// Builds a numeric cell with the given missing kind; the text flag and tag keep their defaults,
// which the tests use for a plain untagged number.
StatValue number(double value, StatMissing missing = StatMissing::NONE) {
  StatValue cell;
  cell.number = value;
  cell.missing = missing;
  return cell;
}

// Compares a read cell with an expected one field by field, and tags each failure with where.
// System and tagged missing cells are only checked to be NaN, because NaN never equals itself. A
// defined missing value keeps its number, so it is compared exactly: 98 must stay 98.
void expect_cell(const StatValue& cell, const StatValue& expected, const std::string& where) {
  EXPECT_EQ(cell.missing, expected.missing) << where;
  EXPECT_EQ(cell.is_text, expected.is_text) << where;
  EXPECT_EQ(cell.tag, expected.tag) << where;
  if (expected.is_text) {
    EXPECT_EQ(cell.text, expected.text) << where;
  } else if (expected.missing == StatMissing::SYSTEM || expected.missing == StatMissing::TAGGED) {
    EXPECT_TRUE(std::isnan(cell.number)) << where;
  } else {
    EXPECT_EQ(cell.number, expected.number) << where;
  }
}

// Collects the label texts of a variable's label set in stored order, and gives an empty list when
// label_set_of finds no set for the variable.
std::vector<std::string> labels_of(const StatSurvey& survey, const StatVariable& variable) {
  std::vector<std::string> labels;
  if (const StatLabelSet* set = survey.label_set_of(variable)) {
    for (const StatValueLabel& entry : set->labels) labels.push_back(entry.label);
  }
  return labels;
}

// The message of the PrepError that the code throws; empty when it throws none.
std::string prep_error_of(const std::function<void()>& code) {
  // Only a PrepError is caught here; any other exception passes through to the test. A call that
  // throws nothing gives the empty string, which EXPECT_NE checks can tell apart from a message.
  try {
    code();
  } catch (const PrepError& error) {
    return error.what();
  }
  return {};
}

// Finds a variable's position by exact name. An unknown name records a failure but still returns
// 0, so the calling test goes on using the first column and does not read out of range.
int variable_index(const StatSurvey& survey, const std::string& name) {
  for (std::size_t v = 0; v < survey.variables.size(); ++v) {
    if (survey.variables[v].name == name) return static_cast<int>(v);
  }
  ADD_FAILURE() << "no variable " << name;
  return 0;
}

// Checks the SPSS fixture's header, labels, missing-value definitions, kinds, and chosen cells
// with their missing kinds.
TEST(StatSurveyReading, TheSpssFixtureVariableByVariable) {
  const StatSurvey survey = read_stat_survey(FIXTURES + "survey.sav");
  EXPECT_EQ(survey.format, StatFormat::SAV);
  EXPECT_EQ(survey.file_label, "Service study 2024");
  ASSERT_EQ(survey.row_count, 40u);
  std::vector<std::string> names;
  for (const StatVariable& variable : survey.variables) names.push_back(variable.name);
  EXPECT_EQ(names, (std::vector<std::string>{"respid", "gender", "region", "q1", "q2", "q3", "q4", "city", "visit"}));

  const StatVariable& gender = survey.variables[1];
  EXPECT_EQ(gender.label, "What is your gender?");
  EXPECT_EQ(gender.measure, StatMeasure::NOMINAL);
  EXPECT_EQ(labels_of(survey, gender), (std::vector<std::string>{"Female", "Male"}));
  // Written West first: kept in code order.
  EXPECT_EQ(labels_of(survey, survey.variables[2]), (std::vector<std::string>{"North", "South", "East", "West"}));
  const StatVariable& q1 = survey.variables[3];
  EXPECT_EQ(q1.label, "How satisfied are you with our service overall?");
  EXPECT_EQ(labels_of(survey, q1), (std::vector<std::string>{"Very poor", "Excellent", "Don't know", "Refused"}));
  // A single discrete missing value is held as a range whose low and high are equal, here 98 to
  // 98, and 99 follows as a second entry.
  ASSERT_EQ(q1.missing_ranges.size(), 2u);
  EXPECT_EQ(q1.missing_ranges[0].low.number, 98);
  EXPECT_EQ(q1.missing_ranges[0].high.number, 98);
  EXPECT_EQ(q1.missing_ranges[1].low.number, 99);
  const StatVariable& q2 = survey.variables[4];
  EXPECT_EQ(q2.label, "Qualit\xc3\xa4t der Beratung");
  // q2 mixes a true range, 97 to 99, with the discrete value -1 in the second entry.
  ASSERT_EQ(q2.missing_ranges.size(), 2u);
  EXPECT_EQ(q2.missing_ranges[0].low.number, 97);
  EXPECT_EQ(q2.missing_ranges[0].high.number, 99);
  EXPECT_EQ(q2.missing_ranges[1].low.number, -1);
  EXPECT_EQ(q2.decimals, 1);
  // Index 6 is q4, the one question stored with no variable label; the clusprep test relies on
  // this when it counts only three labels.
  EXPECT_EQ(survey.variables[6].label, "");
  EXPECT_EQ(survey.variables[7].kind, StatKind::TEXT);
  EXPECT_EQ(survey.variables[7].storage, StatStorage::STRING);
  EXPECT_EQ(survey.variables[8].kind, StatKind::DATE);
  // The first seven variables, respid through q4, are all plain numbers.
  for (int v = 0; v < 7; ++v) EXPECT_EQ(survey.variables[static_cast<std::size_t>(v)].kind, StatKind::NUMBER) << v;

  struct Case {
    int row;
    const char* variable;
    StatValue cell;
  };
  // A default text cell with an empty string stands for a blank answer. Its missing kind stays
  // NONE, so the reader must not mark an empty string as missing.
  StatValue empty_city;
  empty_city.is_text = true;
  StatValue cork;
  cork.is_text = true;
  cork.text = "Cork";
  // Rows are zero-based, so row 3 is respondent 1004. Row 5's 97.5 is no whole code, yet it counts
  // as missing because it falls inside q2's 97-to-99 range.
  const Case cases[] = {
      {0, "respid", number(1001)},
      {39, "respid", number(1040)},
      {1, "gender", number(2)},
      {3, "region", number(4)},
      {0, "q1", number(2)},
      {21, "q1", number(7)},
      {3, "q1", number(98, StatMissing::DEFINED)},   // don't know
      {7, "q1", number(99, StatMissing::DEFINED)},   // refused
      {11, "q1", number(NAN, StatMissing::SYSTEM)},  // no answer at all
      {1, "q2", number(3.5)},
      {5, "q2", number(97.5, StatMissing::DEFINED)},  // in the range 97 to 99
      {9, "q2", number(-1, StatMissing::DEFINED)},
      {2, "city", empty_city},
      {7, "city", cork},
  };
  for (const Case& c : cases) {
    const auto v = static_cast<std::size_t>(variable_index(survey, c.variable));
    expect_cell(survey.cell(static_cast<std::size_t>(c.row), v), c.cell,
                std::string(c.variable) + " of row " + std::to_string(c.row));
  }
  // The cells as the column model reads them: missing ones empty, dates as calendar dates.
  EXPECT_EQ(stat_cell_text(survey.format, survey.variables[3], survey.cell(3, 3)), "");
  EXPECT_EQ(stat_cell_text(survey.format, survey.variables[4], survey.cell(1, 4)), "3.5");
  EXPECT_EQ(stat_cell_text(survey.format, survey.variables[8], survey.cell(0, 8)), "2024-01-01");
  EXPECT_EQ(stat_cell_text(survey.format, survey.variables[8], survey.cell(13, 8)), "2024-02-14");
}

// In the Stata fixture, .a, .b and plain . must stay apart. The tag is kept on the cell, and the
// number is NaN.
TEST(StatSurveyReading, StataExtendedMissingValuesKeepTheirTags) {
  const StatSurvey survey = read_stat_survey(FIXTURES + "survey.dta");
  EXPECT_EQ(survey.format, StatFormat::DTA);
  EXPECT_EQ(survey.file_label, "Firms 2024");
  ASSERT_EQ(survey.row_count, 8u);
  EXPECT_EQ(survey.variables[1].label, "Turnover growth");
  StatValue tag_a = number(NAN, StatMissing::TAGGED);
  tag_a.tag = 'a';
  StatValue tag_b = tag_a;
  tag_b.tag = 'b';
  expect_cell(survey.cell(2, 1), tag_a, "score1 .a");
  expect_cell(survey.cell(6, 1), number(NAN, StatMissing::SYSTEM), "score1 .");
  expect_cell(survey.cell(5, 2), tag_b, "score2 .b");
  expect_cell(survey.cell(4, 3), tag_a, "sector .a");
  // A present score of 0.25 next to the tagged cells shows that the tagging does not spill into
  // ordinary values.
  expect_cell(survey.cell(3, 1), number(0.25), "score1");
  expect_cell(survey.cell(1, 3), number(2), "sector");
  // The tagged label after the codes.
  EXPECT_EQ(labels_of(survey, survey.variables[3]), (std::vector<std::string>{"Public", "Private", "Not asked"}));
  // value_label returns a pointer that is dereferenced here, so both lookups must find a label.
  // The tagged .a cell of sector gets its own label, just as the code 1 in row 0 does.
  EXPECT_EQ(*survey.value_label(survey.variables[3], survey.cell(4, 3)), "Not asked");
  EXPECT_EQ(*survey.value_label(survey.variables[3], survey.cell(0, 3)), "Public");
}

// Reads the same five firms from four more formats and checks that names, labels, kinds and cells
// agree.
TEST(StatSurveyReading, EveryFormatGivesTheSameFirms) {
  struct Case {
    const char* file;
    StatFormat format;
    bool special_missing;  // SAS's .A in the fourth firm's score
  };
  const Case cases[] = {
      {"firms.zsav", StatFormat::ZSAV, false},
      {"firms.por", StatFormat::POR, false},
      {"firms.xpt", StatFormat::XPORT, true},
      {"firms.sas7bdat", StatFormat::SAS7BDAT, true},
  };
  // The SPSS formats hold 1.5 in the fourth firm's score, while the SAS formats hold the special
  // missing .A there. Each case's flag picks which of the two cells is expected.
  for (const Case& c : cases) {
    const StatSurvey survey = read_stat_survey(FIXTURES + c.file);
    EXPECT_EQ(survey.format, c.format) << c.file;
    ASSERT_EQ(survey.variables.size(), 3u) << c.file;
    ASSERT_EQ(survey.row_count, 5u) << c.file;
    EXPECT_EQ(survey.variables[1].name, "SCORE") << c.file;
    EXPECT_EQ(survey.variables[1].label, "Growth score") << c.file;
    EXPECT_EQ(survey.variables[2].kind, StatKind::TEXT) << c.file;
    const std::string where = std::string(c.file) + " row ";
    expect_cell(survey.cell(0, 0), number(21), where + "1");
    expect_cell(survey.cell(2, 1), number(1), where + "3");
    expect_cell(survey.cell(1, 1), number(NAN, StatMissing::SYSTEM), where + "2");
    StatValue special = number(NAN, StatMissing::TAGGED);
    special.tag = 'A';
    expect_cell(survey.cell(3, 1), c.special_missing ? special : number(1.5), where + "4");
    EXPECT_EQ(survey.cell(4, 2).text, "Echo") << c.file;
  }
}

// A reading keeps only the variables asked for, every one of the others empty; a header read
// keeps no cell. Every fixture format, the cells kept the same as in a whole reading.
TEST(StatSurveyReading, OnlyTheVariablesAskedForAreKept) {
  // Each fixture is read three times: whole, header only, and with only the first and last
  // variables wanted. The whole reading is the reference for the other two.
  for (const char* file : {"survey.sav", "survey.dta", "firms.zsav", "firms.por", "firms.xpt", "firms.sas7bdat"}) {
    const StatSurvey whole = read_stat_survey(FIXTURES + file);
    // With cells turned off, the variables and label sets are still read, but no row is counted
    // and no column gets entries.
    const StatSurvey header = read_stat_survey(FIXTURES + file, StatReadChoice{.cells = false, .variables = {}});
    EXPECT_EQ(header.row_count, 0u) << file;
    ASSERT_EQ(header.variables.size(), whole.variables.size()) << file;
    EXPECT_EQ(header.label_sets.size(), whole.label_sets.size()) << file;
    // A column keeps one entry per row. Numbers go to numbers, and text cells go to text_ends, so
    // empty columns have both vectors empty.
    for (const StatColumn& column : header.columns) EXPECT_TRUE(column.numbers.empty() && column.text_ends.empty()) << file;

    const std::size_t last = whole.variables.size() - 1;  // a text variable in the firms
    std::vector<bool> wanted(whole.variables.size(), false);
    wanted[0] = wanted[last] = true;
    const StatSurvey part = read_stat_survey(FIXTURES + file, StatReadChoice{.cells = true, .variables = wanted});
    ASSERT_EQ(part.row_count, whole.row_count) << file;
    for (std::size_t v = 0; v < whole.variables.size(); ++v) {
      const StatColumn& column = part.columns[v];
      const bool kept = v == 0 || v == last;
      // For kept columns, the two vectors together must hold exactly row_count entries; for the
      // others, none. Taking the sum means the check does not depend on which kind each variable
      // is.
      EXPECT_EQ(column.numbers.size() + column.text_ends.size(), kept ? whole.row_count : 0u) << file << " " << v;
      if (!kept) continue;
      for (std::size_t r = 0; r < whole.row_count; ++r) {
        expect_cell(part.cell(r, v), whole.cell(r, v), std::string(file) + " variable " + std::to_string(v));
      }
    }
  }
}

// A file whose header declares more rows than the kept cells may fill is refused before a cell
// is kept, the limit and the size named; the same file read for its header only is not.
TEST(StatSurveyReading, AFileTooLargeForMemoryIsRefusedBeforeItsCells) {
  // Builds a two-variable, three-row survey in memory and serializes it as SAV bytes, so the
  // header can be altered without any fixture on disk.
  StatSurvey small;
  small.format = StatFormat::SAV;
  for (const char* name : {"id", "score"}) {
    StatVariable variable;
    variable.name = name;
    variable.format = "F8.2";
    small.variables.push_back(variable);
  }
  small.columns.resize(2);
  for (int r = 0; r < 3; ++r) {
    small.columns[0].numbers.push_back(r + 1);
    small.columns[1].numbers.push_back(r * 0.5);
  }
  small.row_count = 3;
  std::string bytes = sav_file_bytes(small, 0);
  const std::int32_t declared = 2000000000;  // the case count of the header, at byte 80
  // Overwrites the header's case count with two billion while the file still holds three rows. Any
  // refusal must then come from the declared size alone, before any cells are read.
  std::memcpy(bytes.data() + 80, &declared, sizeof declared);

  // Two billion rows times two variables is four billion cells. At eight bytes each, that gives
  // the 32.0 GB named in the message, which is more than the 4.0 GB limit.
  EXPECT_EQ(prep_error_of([&] { parse_stat_survey(bytes, StatFormat::SAV, "huge.sav"); }),
            "\"huge.sav\" is too large to read: its 2000000000 rows of 2 "
            "variables would take 32.0 GB of memory, more than the 4.0 GB a survey may take.");
  // One variable of the two halves the size; a header needs none.
  EXPECT_NE(prep_error_of([&] {
              // Wanting only the first variable halves the estimate to 16.0 GB, which is still
              // over the limit, so the message changes only in its numbers and the singular
              // "variable".
              parse_stat_survey(bytes, StatFormat::SAV, "huge.sav", StatReadChoice{.cells = true, .variables = {true}});
            }).find("rows of 1 variable would take 16.0 GB"),
            std::string::npos);
  // A header-only reading keeps no cells, so the declared row count costs no memory and both
  // variables come back.
  EXPECT_EQ(parse_stat_survey(bytes, StatFormat::SAV, "huge.sav", StatReadChoice{.cells = false, .variables = {}})
                .variables.size(),
            2u);
}

// The start of a file decides its format before its name does. A .csv name holding SAV content is
// read as SAV, and the extension is used only when the content matches nothing.
TEST(StatSurveyReading, FormatByContentThenByExtension) {
  struct Case {
    const char* path;
    std::string start;
    std::optional<StatFormat> format;
  };
  const Case cases[] = {
      {"export.csv", "$FL2@(#) IBM", StatFormat::SAV},
      {"export.dat", "$FL3@(#)", StatFormat::ZSAV},
      {"export", "<stata_dta><header>", StatFormat::DTA},
      {"old.bin", std::string("\x72\x02\x01\x00", 4), StatFormat::DTA},
      {"x", "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!", StatFormat::XPORT},
      {"x", std::string(200, ' ') + std::string(256, '0') + "SPSSPORT", StatFormat::POR},
      {"survey.SAV", "id,q1\n", StatFormat::SAV},
      {"survey.sas7bdat", "", StatFormat::SAS7BDAT},
      {"dir.v2/survey.xpt", "", StatFormat::XPORT},
      {"survey.csv", "id,q1\n1,2\n", std::nullopt},
      {"dir.sav/survey", "id\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stat_format_of(c.path, c.start), c.format) << c.path;
}

class StatSurveyPrograms : public KeyScriptTest {
 protected:
  // Each test gets fresh copies of both fixtures in its working directory, so outputs written by
  // one test cannot change what the next one reads.
  void SetUp() override {
    copy_fixture("survey.sav");
    copy_fixture("survey.dta");
  }
};

// One record of clusdat.NN: a four-byte respondent number followed by one four-byte float per
// clustering variable.
struct Record {
  std::int32_t respondent;
  std::vector<float> values;
};

// Parses clusdat.01 by skipping its first 8 bytes and then cutting fixed-size records. With 4
// variables each record is 4 + 16 = 20 bytes. The loop stops before a trailing part that cannot
// hold a whole record.
std::vector<Record> records_of_run(int variables) {
  const std::string bytes = read_file("clusdat.01");
  std::vector<Record> records;
  const std::size_t size = 4 + 4 * static_cast<std::size_t>(variables);
  for (std::size_t at = 8; at + size <= bytes.size(); at += size) {
    Record record{};
    std::memcpy(&record.respondent, bytes.data() + at, 4);
    record.values.resize(static_cast<std::size_t>(variables));
    std::memcpy(record.values.data(), bytes.data() + at + 4, 4 * record.values.size());
    records.push_back(record);
  }
  return records;
}

// Dropping respondents must catch every missing kind: defined codes, a value inside a range, -1,
// and system-missing. Forty rows less five dropped leaves 35 records.
TEST_F(StatSurveyPrograms, ClusprepDropsEveryKindOfMissingValueAndLabelsByQuestionText) {
  PrepRequest request;
  request.csv_path = "survey.sav";
  request.run_number = 1;
  request.respondent_column = "respid";
  request.variables = {"q1-q4"};
  request.missing = MissingValues::DROP_RESPONDENT;
  const PrepSummary summary = prepare_data(request);
  // 1004 and 1008 (98, 99), 1012 (system-missing), 1006 (in 97 to 99) and 1010 (-1).
  EXPECT_EQ(summary.dropped, 5);
  EXPECT_EQ(summary.respondents, 35);
  EXPECT_EQ(summary.variable_labels, 3);
  const std::vector<Record> records = records_of_run(4);
  ASSERT_EQ(records.size(), 35u);
  // Record positions move past the dropped rows. Index 3 is 1005 because 1004 is gone. Index 16 is
  // 1022: of 1001 to 1022, the five dropped (1004, 1006, 1008, 1010, 1012) leave 17 rows, and the
  // 17th sits at index 16.
  const std::pair<std::size_t, Record> expected[] = {
      {0, {1001, {2, 2, 2, 2}}},
      {1, {1002, {2, 3.5, 4, 2}}},
      {3, {1005, {2, 3, 4, 2}}},
      {16, {1022, {7, 7.5, 7, 7}}},
  };
  for (const auto& [at, record] : expected) {
    EXPECT_EQ(records[at].respondent, record.respondent);
    EXPECT_EQ(records[at].values, record.values) << record.respondent;
  }
  // Question texts, transliterated and cut to the engine's 30 characters; q4 has only its name.
  EXPECT_EQ(read_file("labels.01"),
            "How satisfied are you with our\r\nQualitat der Beratung\r\nHow likely are you to recommen\r\nq4\r\n");
  EXPECT_EQ(summary_lines(summary)[2], "Wrote labels.01: 4 labels, from the variable labels and names.");

  // The second run writes over the first run's output and labels by variable names only, so every
  // line becomes a bare name, even where a question text exists.
  request.labels_from_names = true;
  request.replace = true;
  prepare_data(request);
  EXPECT_EQ(read_file("labels.01"), "q1\r\nq2\r\nq3\r\nq4\r\n");
}

TEST_F(StatSurveyPrograms, ClusprepFillsStataMissingValuesWithTheMean) {
  // The request is built in aggregate order: file, run number, respondent column, variables, an
  // empty field, and the missing-value policy.
  PrepRequest request{"survey.dta", 1, "id", {"score1", "score2"}, {}, MissingValues::FILL_WITH_MEAN};
  const PrepSummary summary = prepare_data(request);
  EXPECT_EQ(summary.filled, 3);  // .a and . of score1, .b of score2
  const std::vector<Record> records = records_of_run(2);
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[2].respondent, 13);
  // Score1 has two missing cells, .a in row 2 and . in row 6. The other six sum to 2, so both
  // missing cells get 2/6. Score2's one missing cell gets 33.5/7, the mean of its seven present
  // values.
  EXPECT_FLOAT_EQ(records[2].values[0], 2.0f / 6);  // the mean of the six turnovers
  EXPECT_FLOAT_EQ(records[6].values[0], 2.0f / 6);
  EXPECT_FLOAT_EQ(records[5].values[1], 33.5f / 7);
  EXPECT_FLOAT_EQ(records[3].values[0], 0.25f);
  // Both Stata variables carry labels, so the label file holds their texts and not their names.
  EXPECT_EQ(read_file("labels.01"), "Turnover growth\r\nStaff growth\r\n");
}

// Every reason the library gives, for checking that a refusal quotes one of them.
std::set<std::string> library_reasons() {
  std::set<std::string> reasons;
  // Walks every error code from READSTAT_ERROR_OPEN to READSTAT_ERROR_BAD_TIMESTAMP_VALUE
  // inclusive, as a contiguous range. The set drops any messages that repeat.
  for (int e = READSTAT_ERROR_OPEN; e <= READSTAT_ERROR_BAD_TIMESTAMP_VALUE; ++e) {
    reasons.insert(readstat_error_message(static_cast<readstat_error_t>(e)));
  }
  return reasons;
}

TEST_F(StatSurveyPrograms, RefusalsWriteNothing) {
  // Three unreadable inputs: text that is no system file, the SPSS fixture cut to its first 300
  // bytes, and a Stata header with an unusable release number.
  write_text("bad.sav", "not a system file at all");
  write_text("cut.sav", read_file("survey.sav").substr(0, 300));
  write_text("bad.dta", "<stata_dta><header><release>999</release>");
  struct Case {
    const char* file;
    std::vector<std::string> variables;
    std::string message;  // ends with "...: " where the library's reason follows
  };
  const Case cases[] = {
      {"bad.sav", {"q1"}, "Cannot read \"bad.sav\" as an SPSS file: "},
      {"cut.sav", {"q1"}, "Cannot read \"cut.sav\" as an SPSS file: "},
      {"bad.dta", {"q1"}, "Cannot read \"bad.dta\" as a Stata file: "},
      {"survey.sav", {"q1", "visit"}, "column \"visit\" holds dates or times, which cannot be a clustering variable."},
      {"survey.sav", {"q1", "q9"}, "No column is named \"q9\"."},
      {"survey.sav", {"q1"}, "\"survey.sav\", row 4, column \"q1\": the value is missing."},
  };
  const std::set<std::string> reasons = library_reasons();
  for (const Case& c : cases) {
    // Every case uses the REFUSE policy, so the first missing answer is itself a refusal. That is
    // the q1 cell of row index 3, which the message numbers as row 4.
    PrepRequest request{c.file, 1, "1", c.variables, {}, MissingValues::REFUSE};
    try {
      prepare_data(request);
      ADD_FAILURE() << c.file << " was not refused";
    } catch (const PrepError& error) {
      const std::string message = error.what();
      if (c.message.ends_with(": ")) {
        ASSERT_TRUE(message.starts_with(c.message)) << message;
        // The reason is taken as the text between the fixed prefix and the message's last
        // character, so exactly one character must follow the library's reason.
        const std::string reason = message.substr(c.message.size(), message.size() - c.message.size() - 1);
        EXPECT_TRUE(reasons.contains(reason)) << message;
      } else {
        EXPECT_EQ(message, c.message);
      }
    }
    // Whatever the cause of the refusal, neither output file may exist afterwards.
    EXPECT_FALSE(file_exists("clusdat.01") || file_exists("labels.01")) << c.file;
  }
}

// Run 1's solutions of 2 and 3 clusters for the 40 respondents of the SPSS fixture: 1001 to
// 1020 in cluster 1 of 2, the rest in 2; 1040 an outlier of both.
void write_solutions() {
  // Each line has the respondent in six columns, then the 2-cluster and 3-cluster solutions in
  // three columns each. Index 39 (respondent 1040) gets 0 in both, and the 3-cluster solution
  // cycles 1, 2, 3 from 1001.
  std::string text;
  for (int i = 0; i < 40; ++i) {
    const int k2 = i == 39 ? 0 : i < 20 ? 1 : 2;
    const int k3 = i == 39 ? 0 : 1 + i % 3;
    char line[32];
    // A line is 14 characters plus the terminator, well inside the 32-byte buffer.
    std::snprintf(line, sizeof line, "%6d%3d%3d\r\n", 1001 + i, k2, k3);
    text += line;
  }
  write_text("respid.01", text);
}

// Reads run 1's solutions and sets first_clusters to 2, so the first solution column written by
// write_solutions is taken as the 2-cluster one.
RunSolutions solutions() {
  RunSolutions read = read_run_solutions(1);
  read.first_clusters = 2;
  return read;
}

TEST_F(StatSurveyPrograms, ClusprofNamesCategoriesByValueLabelsInCodeOrder) {
  write_solutions();
  // Asks for gender, region, city and q1 with two clusters, naming region as categorical; gender
  // and city become categorical without being named.
  ProfileRequest request{"survey.sav", "respid", {"gender", "region", "city", "q1"}, 2, {"region"}};
  const ClusterProfile profile = profile_on_other_variables(solutions(), request);
  ASSERT_EQ(profile.categorical.size(), 3u);  // gender by its measure, region as asked, city as text
  const CategoricalProfile& gender = profile.categorical[0];
  EXPECT_EQ(gender.label, "What is your gender?");
  EXPECT_EQ(gender.categories, (std::vector<std::string>{"Female", "Male"}));
  // Counts are one row per category and one column per cluster. Male has 10 and 9 because outlier
  // 1040 sits in neither cluster, so the four cells sum to 39. In the same way, West's second
  // cluster has 4.
  EXPECT_EQ(gender.counts, (std::vector<std::vector<int>>{{10, 10}, {10, 9}}));
  const CategoricalProfile& region = profile.categorical[1];
  EXPECT_EQ(region.categories, (std::vector<std::string>{"North", "South", "East", "West"}));
  EXPECT_EQ(region.counts, (std::vector<std::vector<int>>{{5, 5}, {5, 5}, {5, 5}, {5, 4}}));
  const CategoricalProfile& city = profile.categorical[2];
  EXPECT_EQ(city.categories, (std::vector<std::string>{"Aberdeen", "Bergen", "Cork", "Dundee", "Esbjerg"}));
  // Row index 2 (respondent 1003) has an empty city, so it is counted as missing and is not a
  // category of its own.
  EXPECT_EQ(city.missing, 1);  // an empty string
  // q1 without its 98, 99 and system-missing answers: a mean of 2 where they would make it 20.
  ASSERT_EQ(profile.variable_count(), 1);
  EXPECT_EQ(profile.labels[0], "How satisfied are you with our");
  // The screens and profile.NN keep the engine's 30 characters; the CSV and JSON the whole text.
  const std::string full = "How satisfied are you with our service overall?";
  EXPECT_EQ(profile_record_of(profile).numeric[0].label, full);
  EXPECT_EQ(profile_record_of(profile).categorical[0].label, "What is your gender?");
  const std::string csv = profile_csv(profile);
  // The CSV line for q1 ends with its full question text after an empty field. The 30-character
  // cut is only used on screens and in profile.NN.
  EXPECT_NE(csv.find(",," + full + "\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",What is your gender?\r\n"), std::string::npos);
  EXPECT_EQ(profile.numeric_tests[0].missing, 3);
  EXPECT_FLOAT_EQ(profile.stats.means[0][0], 2.0f);
  EXPECT_FLOAT_EQ(profile.stats.means[1][0], 7.0f);
  // With labels from names, both the numeric label and the categorical table label fall back to
  // the variable name.
  request.labels_from_names = true;
  const ClusterProfile by_names = profile_on_other_variables(solutions(), request);
  EXPECT_EQ(by_names.labels[0], "q1");
  EXPECT_EQ(by_names.categorical[0].label, "gender");

  // Categorical variables only make a profile too; Stata's tagged values count as missing.
  const ProfileRequest categories_only{"survey.sav", "respid", {"gender", "city"}, 2, {}};
  // Gender and city are both categorical, so no numeric variable is profiled, and the count is
  // zero without any refusal.
  EXPECT_EQ(profile_on_other_variables(solutions(), categories_only).variable_count(), 0);
  // Overwrites the solutions with a single 2-cluster column for firms 11 to 16, in the same
  // six-and-three column layout.
  write_text("respid.01", "    11  1\r\n    12  2\r\n    13  1\r\n    14  2\r\n    15  1\r\n    16  2\r\n");
  const ProfileRequest sectors{"survey.dta", "id", {"sector"}, 2, {"sector"}};
  const ClusterProfile firms = profile_on_other_variables(solutions(), sectors);
  // Sector's tagged "Not asked" label is not a category. Firm 15's .a is counted as missing.
  EXPECT_EQ(firms.categorical[0].categories, (std::vector<std::string>{"Public", "Private"}));
  EXPECT_EQ(firms.categorical[0].missing, 1);

  const ProfileRequest dates{"survey.sav", "respid", {"visit"}, 2, {}};
  // Restores the forty-respondent solutions before profiling the SPSS file again, because the
  // previous step replaced them with the firms.
  write_solutions();
  try {
    profile_on_other_variables(solutions(), dates);
    ADD_FAILURE() << "a date was profiled";
  } catch (const AnalysisError& error) {
    EXPECT_STREQ(error.what(), "column \"visit\" holds dates or times, which cannot be profiled.");
  }
}

// The twelve respondents of the scale-measured export: 1001 to 1006 in cluster 1 of 2, the rest in 2.
void write_scale_solutions() {
  std::string text;
  // Writes one 2-cluster solution: respondents 1001 to 1006 in cluster 1 and 1007 to 1012 in
  // cluster 2.
  for (int i = 0; i < 12; ++i) text += string_printf("%6d%3d\r\n", 1001 + i, i < 6 ? 1 : 2);
  write_text("respid.01", text);
}

TEST_F(StatSurveyPrograms, ValueLabelsOnEveryCodeMakeAScaleVariableCategorical) {
  copy_fixture("scale.sav");
  write_scale_solutions();
  // All five variables are measured as scale, so only their value labels can make one categorical.
  const ProfileRequest request{"scale.sav", "respid", {"gender", "income", "service", "quality", "visits"}, 2, {}};
  const ClusterProfile profile = profile_on_other_variables(solutions(), request);
  // Measured as scale all of them; the labels decide. Income's only label is on its missing code,
  // quality's on the ends of its scale: both stay numeric, and so does visits without labels.
  ASSERT_EQ(profile.categorical.size(), 2u);
  EXPECT_EQ(profile.categorical[0].label, "Respondent gender");
  EXPECT_EQ(profile.categorical[0].categories, (std::vector<std::string>{"Female", "Male"}));
  EXPECT_EQ(profile.categorical[0].counts, (std::vector<std::vector<int>>{{3, 3}, {3, 3}}));
  EXPECT_EQ(profile.categorical[1].categories, (std::vector<std::string>{"Basic", "Plus", "Premium"}));
  EXPECT_EQ(profile.names, (std::vector<std::string>{"income", "quality", "visits"}));
  // Income's only label is on 99. That code is missing, so 1005's answer counts as one missing
  // value and not as a category.
  EXPECT_EQ(profile.numeric_tests[0].missing, 1);  // 1005 refused: 99 is missing, not a category

  // --numeric overrides the labels and the measure nominal; text cannot be numbers.
  ProfileRequest numbers = request;
  numbers.numeric = {"gender"};
  const ClusterProfile overridden = profile_on_other_variables(solutions(), numbers);
  ASSERT_EQ(overridden.categorical.size(), 1u);
  EXPECT_EQ(overridden.names.front(), "gender");
  EXPECT_FLOAT_EQ(overridden.stats.means[0][0], 1.5f);
  write_solutions();
  // The last two fields are labels_from_names, left false, and the numeric list. Gender is
  // measured nominal in this file but is still profiled as numbers.
  const ProfileRequest nominal{"survey.sav", "respid", {"gender", "region"}, 2, {}, false, {"gender"}};
  const ClusterProfile by_measure = profile_on_other_variables(solutions(), nominal);
  EXPECT_EQ(by_measure.names, (std::vector<std::string>{"gender"}));
  // Region is not named at all, yet it is categorical because every one of its codes carries a
  // label.
  ASSERT_EQ(by_measure.categorical.size(), 1u);  // region: labels on its four codes
  EXPECT_EQ(by_measure.categorical[0].name, "region");
  const std::pair<ProfileRequest, std::string> refused[] = {
      {{"survey.sav", "respid", {"city"}, 2, {}, false, {"city"}},
       "column \"city\" holds text, which cannot be profiled as numbers."},
      {{"survey.sav", "respid", {"q1"}, 2, {"region"}, false, {"region"}},
       "column \"region\" is named both as categorical and as numeric."},
  };
  // Each refused request must raise an AnalysisError with exactly its message; returning normally
  // records a failure.
  for (const auto& [asked, message] : refused) {
    try {
      profile_on_other_variables(solutions(), asked);
      ADD_FAILURE() << message;
    } catch (const AnalysisError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST_F(StatSurveyPrograms, TheColumnListKnowsWhatTheFileMakesCategories) {
  copy_fixture("scale.sav");
  using enum ColumnKind;
  // Column kinds for scale.sav's six variables. They come from the measure and the labels, the
  // same rules clusprof applies.
  EXPECT_EQ(column_kinds("scale.sav"), (std::vector<ColumnKind>{NUMBERS, LABELLED_CODES, NUMBERS, LABELLED_CODES,
                                                                NUMBERS, NUMBERS}));
  // gender nominal, region labelled on every code, q1 labelled on its ends and missing codes.
  EXPECT_EQ(column_kinds("survey.sav"),
            (std::vector<ColumnKind>{NUMBERS, NOMINAL, LABELLED_CODES, NUMBERS, NUMBERS, NUMBERS, NUMBERS, TEXT, DATE}));
  // In a CSV, "NA" in a column makes it text.
  write_text("codes.csv", "id,town,score\n1,Cork,2\n2,NA,3\n");
  EXPECT_EQ(column_kinds("codes.csv"), (std::vector<ColumnKind>{NUMBERS, TEXT, NUMBERS}));

  // The list marks them, and C keeps labelled codes as numbers.
  const CsvHeader header = read_survey_header("scale.sav");
  ProfileColumnChoice choice;
  choice.kinds = column_kinds("scale.sav");
  // The keys move to gender, check it, press c to switch it to numbers, and end the picker. The
  // screens after the space and after c are at indices 2 and 3.
  press({KEY_DOWN, ' ', 'c', KEY_END});
  ASSERT_TRUE(choose_profile_columns("scale.sav", header.names, {}, 0, choice));
  EXPECT_EQ(trimmed_row(screens()[0], 5, 5), "[ ]    2  gender  (as categories)");
  EXPECT_EQ(trimmed_row(screens()[2], 5, 5), "[x]    2  gender  (as categories)");
  EXPECT_EQ(trimmed_row(screens()[3], 5, 5), "[x]    2  gender  (as numbers)");
  // Only gender's entry, index 1, is marked numeric once c is pressed.
  EXPECT_EQ(choice.numeric, (std::vector<bool>{false, true, false, false, false, false}));
}

TEST_F(StatSurveyPrograms, MergeOfAStatisticalSurveyIntoCsv) {
  write_solutions();
  // Merging writes every survey row to CSV with the two solution columns appended. All 40
  // respondents are found in the solutions, so none are counted as not clustered.
  const MergeCounts counts = merge_into_survey(solutions(), {"survey.sav", "respid", "merged.csv"});
  EXPECT_EQ(counts.rows, 40);
  EXPECT_EQ(counts.not_clustered, 0);
  std::vector<std::vector<std::string>> rows;
  const CsvHeader header = read_csv("merged.csv", [](const CsvHeader&) {}, [&](const CsvRow& row) {
    rows.push_back(row.cells);
  });
  EXPECT_EQ(header.names,
            (std::vector<std::string>{"respid", "gender", "region", "q1", "q2", "q3", "q4", "city", "visit", "k2", "k3"}));
  ASSERT_EQ(rows.size(), 40u);
  // 1004 did not know q1; 1003 has no city; 1040 is an outlier.
  EXPECT_EQ(rows[3], (std::vector<std::string>{"1004", "2", "4", "", "2.5", "2", "2", "Dundee", "2024-04-04", "1", "1"}));
  EXPECT_EQ(rows[2][7], "");
  // 1040's last column, k3, holds the outlier mark 0.
  EXPECT_EQ(rows[39].back(), "0");
}

TEST_F(StatSurveyPrograms, ThePickerShowsVariableLabelsBesideNames) {
  // The labels are taken in column order from the header details, so they line up with the names
  // given to the picker.
  const CsvHeader header = read_survey_header("survey.sav");
  std::vector<std::string> labels;
  for (const ColumnDetail& detail : header.details) labels.push_back(detail.label);
  std::vector<bool> chosen;
  // Three downs move from respid to q1, the fourth column, and the space checks it, so only index
  // 3 is chosen.
  press({KEY_DOWN, KEY_DOWN, KEY_DOWN, ' ', KEY_END});
  EXPECT_TRUE(pick_columns("survey.sav", header.names, 0, chosen, labels));
  EXPECT_EQ(chosen, (std::vector<bool>{false, false, false, true, false, false, false, false, false}));
  const ScreenState& picker = screen_showing("CHOOSE THE CLUSTERING VARIABLES");
  // The respondent column is listed without a checkbox and is marked as respondent numbers. q4,
  // which has no label, shows only its name.
  EXPECT_EQ(trimmed_row(picker, 4, 5), "       1  respid     (respondent numbers)");
  EXPECT_EQ(trimmed_row(picker, 7, 5), "[ ]    4  q1         How satisfied are you with our service overall?");
  EXPECT_EQ(trimmed_row(picker, 10, 5), "[ ]    7  q4");
}

}  // namespace
}  // namespace korvan
