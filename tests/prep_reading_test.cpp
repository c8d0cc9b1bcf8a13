// Reading survey exports: the CSV forms accepted and refused, the cells as numbers, and the
// naming of columns by name, position and range.
#include <string>
#include <vector>

#include "survey/column_selection.h"
#include "survey/csv_reader.h"
#include "survey/prep_error.h"
#include "survey/survey_values.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Holds what one read_csv pass delivers: the header, each row's cells, and the line on which each
// row starts.
struct ReadBack {
  CsvHeader header;
  std::vector<std::vector<std::string>> rows;
  std::vector<long> lines;
};

// The header callback does nothing; the header kept here is the one read_csv returns.
ReadBack read_back(const std::string& path) {
  ReadBack back;
  back.header = read_csv(
      path, [](const CsvHeader&) {},
      [&](const CsvRow& row) {
        back.rows.push_back(row.cells);
        back.lines.push_back(row.line);
      });
  return back;
}

// The message of the PrepError that the code throws; empty when it throws none.
template <typename Code>
std::string refusal(Code code) {
  // Only PrepError is caught. Any other exception leaves this helper and fails the test.
  try {
    code();
  } catch (const PrepError& error) {
    return error.what();
  }
  return {};
}

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvReading, AcceptsEveryExportForm) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string text;
    char delimiter;
    std::vector<std::string> header;
    Rows rows;
    std::vector<long> lines;
  };
  const Case cases[] = {
      {"comma, LF", "id,q1,q2\n1,4,5\n2,3,7\n", ',', {"id", "q1", "q2"}, {{"1", "4", "5"}, {"2", "3", "7"}}, {2, 3}},
      {"semicolon, CR LF, byte-order mark, no last line end", "\xEF\xBB\xBFid;q1\r\n1;4\r\n2;3", ';', {"id", "q1"},
       {{"1", "4"}, {"2", "3"}}, {2, 3}},
      {"tab, blanks inside cells kept", "id\tfirst name\n1\tAnn Lee\n", '\t', {"id", "first name"}, {{"1", "Ann Lee"}}, {2}},
      {"decimal commas do not make a comma file", "id;x;y\n1;3,5;2\n2;4,5;1\n", ';', {"id", "x", "y"},
       {{"1", "3,5", "2"}, {"2", "4,5", "1"}}, {2, 3}},
      {"quoted delimiter, doubled quote, line break; lines count on", "id,\"Likes \"\"fast\"\" food, a lot\"\n"
       "1,\"two\nlines\"\n2,x\n", ',', {"id", "Likes \"fast\" food, a lot"}, {{"1", "two\nlines"}, {"2", "x"}}, {2, 4}},
      {"blank lines and rows of empty cells are skipped", "id,q1\n\n1,4\n,\n\r\n2,5\n", ',', {"id", "q1"},
       {{"1", "4"}, {"2", "5"}}, {3, 6}},
      {"a header only", "id,q1\n", ',', {"id", "q1"}, {}, {}},
      {"carriage returns alone end lines too", "id,q1\r1,4\r\r2,\"5\r6\"\r3,7\r\n4,8", ',', {"id", "q1"},
       {{"1", "4"}, {"2", "5\r6"}, {"3", "7"}, {"4", "8"}}, {2, 4, 6, 7}},
  };
  for (const Case& c : cases) {
    write_text("export.csv", c.text);
    const ReadBack back = read_back("export.csv");
    EXPECT_EQ(back.header.delimiter, c.delimiter) << c.name;
    EXPECT_EQ(back.header.names, c.header) << c.name;
    EXPECT_EQ(back.rows, c.rows) << c.name;
    EXPECT_EQ(back.lines, c.lines) << c.name;
    // read_csv_header has to find the same names as the full read for each form.
    EXPECT_EQ(read_csv_header("export.csv").names, c.header) << c.name;
  }
}

TEST(CsvReading, RefusesWithFileAndLine) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Line numbers in messages are counted as in the accepted cases, header first.
  const Case cases[] = {
      {"empty file", "", "\"export.csv\" holds no header row."},
      {"quote inside an unquoted cell", "id,q1\n1,4\n2,4\"5\n",
       "\"export.csv\", line 3: bad quoting (a quote inside an unquoted cell, or text after a closing quote)."},
      {"text after a closing quote", "id,q1\n1,\"4\"5\n",
       "\"export.csv\", line 2: bad quoting (a quote inside an unquoted cell, or text after a closing quote)."},
      {"quote never closed", "id,q1\n1,4\n2,\"5\n3,6\n",
       "\"export.csv\", line 3: a quoted cell is never closed (the file ends inside it)."},
      {"ragged row", "id,q1,q2\n1,4,5\n2,3\n", "\"export.csv\", line 3: 2 cells where the header has 3 (a ragged row)."},
      {"ragged row, lines ended by carriage returns", "id,q1,q2\r1,4,5\r2,3\r",
       "\"export.csv\", line 3: 2 cells where the header has 3 (a ragged row)."},
      {"UTF-16", std::string("\xFF\xFEi\0d\0", 6), "\"export.csv\" is saved as UTF-16 text; save it as CSV in UTF-8."},
  };
  for (const Case& c : cases) {
    write_text("export.csv", c.text);
    EXPECT_EQ(refusal([] { read_back("export.csv"); }), c.message) << c.name;
  }
  // A line end split between two blocks of reading: a carriage return that ends the first block,
  // with or without the line feed that begins the next.
  for (const std::string next_line_start : {"", "\n"}) {
    const std::string header = "id,q1\r";
    const std::string long_row = "1," + std::string(65536 - header.size() - 3, 'x') + "\r";
    write_text("export.csv", header + long_row + next_line_start + "2\r");
    EXPECT_EQ(refusal([] { read_back("export.csv"); }),
              "\"export.csv\", line 3: 1 cells where the header has 2 (a ragged row).")
        << "line feed after the block: " << !next_line_start.empty();
  }
  EXPECT_EQ(refusal([] { read_back("absent.csv"); }), "Cannot open \"absent.csv\": No such file or directory.");
  // Opening and reading errors carry the system's message after the file name.
  EXPECT_EQ(refusal([] { read_back("."); }), "Cannot read \".\": Is a directory.");
}

// An exception thrown by the row handler reaches the caller unchanged.
TEST(CsvReading, FaultsOfTheRowHandlerPassThrough) {
  TempFolder folder;
  write_text("export.csv", "id\n1\n2\n3\n");
  int rows = 0;
  const std::string message = refusal([&] {
    read_csv("export.csv", [](const CsvHeader&) {}, [&](const CsvRow& row) {
      ++rows;
      if (row.line == 3) throw PrepError("stop at line 3");
    });
  });
  EXPECT_EQ(message, "stop at line 3");
  EXPECT_EQ(rows, 2);
}

TEST(SurveyValues, RespondentNumbersAreWhole32BitNumbers) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> number;
  };
  // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
  // -2147483648 would not be an int literal. Blanks around the number and leading zeros are
  // accepted; a decimal point or an exponent is not.
  const Case cases[] = {
      {"1017", 1017},       {" 42 ", 42},          {"+7", 7},       {"-3", -3},          {"007", 7},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt},
      {"12.0", std::nullopt}, {"1e3", std::nullopt}, {"", std::nullopt}, {"NA", std::nullopt}, {"+-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_respondent_number(c.text), c.number) << "'" << c.text << "'";
}

TEST(SurveyValues, ValuesAreFiniteDecimalNumbers) {
  struct Case {
    const char* text;
    char delimiter;
    std::optional<double> value;
  };
  // The delimiter decides the decimal mark: "3,5" is 3.5 only in a semicolon file, and two commas
  // are refused there too. Infinities, NaN and overflowing values count as no value.
  const Case cases[] = {
      {"4", ',', 4.0},          {" -0.25 ", ',', -0.25}, {"+1.5e3", ',', 1500.0}, {"3,5", ';', 3.5},
      {"3,5", ',', std::nullopt}, {"3,5", '\t', std::nullopt}, {"1,000,5", ';', std::nullopt},
      {"", ',', std::nullopt},    {"NA", ',', std::nullopt},   {"inf", ',', std::nullopt},
      {"nan", ',', std::nullopt}, {"1e999", ',', std::nullopt}, {"4 stars", ',', std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_survey_value(c.text, c.delimiter), c.value) << "'" << c.text << "'";
}

// Numbers of statistical files become cells that read back exactly: a respondent number of
// 100000 stays one.
TEST(SurveyValues, NumbersOfStatisticalFilesAsExactText) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers up to 2^53 = 9007199254740992 come out as plain digits. Very small and very
  // large values take an exponent. Each text must parse back to the same double.
  const Case cases[] = {
      {100000, "100000"},  {200000, "200000"},  {1e6, "1000000"},        {-5, "-5"},
      {0, "0"},            {-0.0, "0"},         {9007199254740992.0, "9007199254740992"},
      {0.1, "0.1"},        {3.5, "3.5"},        {123456789.25, "123456789.25"}, {1e-7, "1e-07"},
      {20240101, "20240101"}, {1e20, "1e+20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exact_number_text(c.value), c.text) << c.value;
    EXPECT_EQ(parse_survey_value(exact_number_text(c.value), ','), c.value) << c.value;
  }
  EXPECT_EQ(parse_respondent_number(exact_number_text(100000)), 100000);
  EXPECT_EQ(parse_respondent_number(exact_number_text(2147483647)), 2147483647);
}

// "ready-made" holds a hyphen, so a whole name has to be tried before an item is split as a range.
const std::vector<std::string> NAMES = {"id", "q1", "q2", "q3", "ready-made", "q4", "age"};

TEST(ColumnSelection, NamesPositionsAndRanges) {
  struct Case {
    std::vector<std::string> items;
    std::vector<int> columns;
  };
  // Positions are counted from 1 in the items but returned from 0, so "2-4" gives 1 to 3. A range
  // end may be a name or a position: "q2-5" runs from q2, index 2, to position 5, index 4. Items
  // keep the order they are given in.
  const Case cases[] = {
      {{"q1", "q3"}, {1, 3}},
      {{"q3", "q1"}, {3, 1}},
      {{"q1-q3"}, {1, 2, 3}},
      {{"2-4", "7"}, {1, 2, 3, 6}},
      {{"q2-5"}, {2, 3, 4}},
      {{"ready-made"}, {4}},
      {{"q3-ready-made", "age"}, {3, 4, 6}},
      {{"q4-q4"}, {5}},
  };
  for (const Case& c : cases) {
    // Column 0 is the respondent column, and at most 300 variables may be chosen.
    EXPECT_EQ(select_columns(NAMES, c.items, 0, 300), c.columns) << ::testing::PrintToString(c.items);
  }
  EXPECT_EQ(find_column(NAMES, "id"), 0);
  EXPECT_EQ(find_column(NAMES, "7"), 6);
}

TEST(ColumnSelection, RefusesWhatNamesNoUsableColumn) {
  const std::vector<std::string> twice = {"id", "q1", "q1"};
  struct Case {
    const std::vector<std::string>& names;
    std::vector<std::string> items;
    int most;
    std::string message;
  };
  // "q1-q9" is reported as one unknown name, not as a range with a bad end. Positions in the
  // messages count from 1, so q3 is column 4.
  const Case cases[] = {
      {NAMES, {"q9"}, 300, "No column is named \"q9\"."},
      {NAMES, {"8"}, 300, "There is no column 8: the file has 7 columns."},
      {NAMES, {"0"}, 300, "There is no column 0: the file has 7 columns."},
      {NAMES, {"q3-q1"}, 300, "The range \"q3-q1\" runs backwards: it starts at column 4 and ends at column 2."},
      {NAMES, {"q1-q9"}, 300, "No column is named \"q1-q9\"."},
      {NAMES, {"q1", "2"}, 300, "column 2 (\"q1\") is chosen twice as a clustering variable."},
      {NAMES, {"1-3"}, 300, "The respondent numbers, column 1 (\"id\"), cannot be a clustering variable."},
      {NAMES, {}, 300, "No clustering variables are chosen."},
      {NAMES, {"q1-q4"}, 4, "5 clustering variables are chosen; the engine takes at most 4."},
      {twice, {"q1"}, 300, "The name \"q1\" heads column 2 and column 3; name the column by its position."},
  };
  for (const Case& c : cases) {
    // Each case's names refer to NAMES or to twice, which both outlive the cases array.
    EXPECT_EQ(refusal([&] { select_columns(c.names, c.items, 0, c.most); }), c.message)
        << ::testing::PrintToString(c.items);
  }
  EXPECT_EQ(refusal([] { find_column(NAMES, "respondent"); }), "No column is named \"respondent\".");
}

}  // namespace
}  // namespace korvan
