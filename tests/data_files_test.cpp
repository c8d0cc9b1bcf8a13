/*
 * Tests reading clusdat data files and labels files, and the screens shown when either fails the
 * run checks. records builds respondent lists with values that can be worked out, and
 * data_file_bytes turns a header and those records into file bytes. DataFile reads the header,
 * then records one at a time or in blocks. check_data_file counts complete records up to the
 * respondents asked for, and can keep them in a DataRecords. Its refusals end with a status that
 * ending_status returns, so each test presses a key first and then reads the screen the key log
 * kept at the key wait. Labels are counted, read and checked against the number of variables.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <limits>

#include "console/console_session.h"
#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "engine/engine_fail.h"
#include "formats/engine_limits.h"
#include "formats/labels_file.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Respondent numbers start at 1000. Value v of record r is r + 0.25·v, so record 1, value index 2
// is 1 + 0.5 = 1.5.
std::vector<RespondentRecord> records(int count, int variables) {
  std::vector<RespondentRecord> list;
  for (int r = 0; r < count; ++r) {
    RespondentRecord record{1000 + r, {}};
    for (int v = 0; v < variables; ++v) record.values.push_back(static_cast<float>(r) + 0.25f * static_cast<float>(v));
    list.push_back(record);
  }
  return list;
}

class DataFilesTest : public ConsoleTest {
 protected:
  DataFilesTest() = default;
  // The error screen as it stood when it waited for its key.
  const ScreenState& error_screen() { return keys().log().screens_at_key_waits.back(); }
  // Each test gets its own working folder, which lives as long as the fixture.
  TempFolder folder_;
};

TEST_F(DataFilesTest, ReadsHeaderAndRecords) {
  write_file("clusdat.03", data_file_bytes({1, 0, 1, 3}, records(2, 3)));
  DataFile file;
  ASSERT_TRUE(file.open(3));
  DataFileHeader header;
  ASSERT_TRUE(file.read_data_header(header));
  EXPECT_EQ(header.standardized, 1);
  EXPECT_EQ(header.centered, 0);
  EXPECT_EQ(header.weighted, 1);
  EXPECT_EQ(header.file_variables, 3);
  float values[3];
  std::int32_t id = 0;
  // read_respondent returns 1 for each record read and -1 once none is left.
  EXPECT_EQ(file.read_respondent(3, values, id), 1);
  EXPECT_EQ(id, 1000);
  EXPECT_EQ(file.read_respondent(3, values, id), 1);
  EXPECT_EQ(id, 1001);
  EXPECT_EQ(values[2], 1.5f);
  EXPECT_EQ(file.read_respondent(3, values, id), -1);
}

// The buffer is sized to the file when it is opened; records added after that are still read,
// one at a time and in blocks, as from any other file.
TEST_F(DataFilesTest, ReadsRecordsAddedAfterTheOpen) {
  const std::string whole = data_file_bytes(plain_data_header(3), records(DataFile::RECORDS_AT_ONCE + 4, 3));
  for (const bool in_blocks : {false, true}) {
    write_file("clusdat.01", whole.substr(0, DATA_HEADER_BYTES));
    DataFile file;
    ASSERT_TRUE(file.open(1));
    write_file("clusdat.01", whole);
    DataFileHeader header;
    ASSERT_TRUE(file.read_data_header(header));
    std::int32_t respondent = 0;
    if (in_blocks) {
      const float* values = nullptr;
      EXPECT_EQ(file.next_records(DataFile::RECORDS_AT_ONCE, 3, values, respondent), DataFile::RECORDS_AT_ONCE);
      // In a block each record takes one float for the respondent number, then its values: four
      // floats for three variables. So the last record's third value is at (RECORDS_AT_ONCE − 1) ·
      // 4 + 3.
      EXPECT_EQ(values[(DataFile::RECORDS_AT_ONCE - 1) * 4 + 3], records(DataFile::RECORDS_AT_ONCE, 3).back().values[2]);
      // The second block gets only the four records that are left.
      EXPECT_EQ(file.next_records(DataFile::RECORDS_AT_ONCE, 3, values, respondent), 4);
    } else {
      float values[3];
      for (int r = 0; r < DataFile::RECORDS_AT_ONCE + 4; ++r) ASSERT_EQ(file.read_respondent(3, values, respondent), 1);
      EXPECT_EQ(file.read_respondent(3, values, respondent), -1);
    }
    // respondent holds the number of the last record read, 1000 + RECORDS_AT_ONCE + 3.
    EXPECT_EQ(respondent, 1000 + DataFile::RECORDS_AT_ONCE + 3);
  }
}

// The count is the lower of the number of complete records and the respondents asked for. A record
// of 12 variables is 52 bytes: a 4-byte respondent number and twelve 4-byte floats. Cutting 48
// bytes leaves only the last record's number, so that record is not counted.
TEST_F(DataFilesTest, CountsCompleteRecordsUpToRespondents) {
  struct Case {
    const char* name;
    int records;
    int cut_bytes;  // bytes missing at the end of the file
    int respondents;
    int expected;
  };
  const Case cases[] = {
      {"all records", 100, 0, 32000, 100},
      {"respondents lower", 100, 0, 60, 60},
      {"last record lacks its final value", 100, 1, 32000, 99},
      {"last record lacks all values", 100, 48, 32000, 99},
      {"many records, the last one short", 1000, 1, 32000, 999},
      {"many records, respondents lower", 1000, 0, 700, 700},
  };
  for (const Case& c : cases) {
    const auto list = records(c.records, 12);
    std::string bytes = data_file_bytes(plain_data_header(12), list);
    bytes.resize(bytes.size() - static_cast<std::size_t>(c.cut_bytes));
    write_file("clusdat.01", bytes);
    DataFileHeader header;
    EXPECT_EQ(check_data_file(1, 12, c.respondents, 10, header), c.expected) << c.name;
    // The records kept in memory are those counted, each its respondent number and values.
    DataRecords table;
    EXPECT_EQ(check_data_file(1, 12, c.respondents, 10, header, &table), c.expected) << c.name;
    ASSERT_EQ(table.count, c.expected) << c.name;
    // Thirteen floats for each kept record: the respondent number, then the 12 values.
    ASSERT_EQ(table.floats.size(), static_cast<std::size_t>(c.expected) * 13) << c.name;
    for (int r = 0; r < c.expected; ++r) {
      const auto& record = list[static_cast<std::size_t>(r)];
      // The slot before the values holds the respondent number's bit pattern, which bit_cast turns
      // back into the integer.
      ASSERT_EQ(std::bit_cast<std::int32_t>(table.values(r)[-1]), record.respondent_number) << c.name << " record " << r;
      ASSERT_EQ(std::vector<float>(table.values(r), table.values(r) + 12), record.values) << c.name << " record " << r;
    }
  }
}

// Each refusal of the run checks: the screen's lines at rows 10 to 14 and the location code.
TEST_F(DataFilesTest, RunCheckScreens) {
  const float not_a_number = std::numeric_limits<float>::quiet_NaN();
  auto with_value = [&](float value) {
    auto list = records(5, 4);
    list[3].values[2] = value;
    return data_file_bytes(plain_data_header(4), list);
  };
  // Two values out of range, in records 601 and 701. The screen names only the first: record 601,
  // respondent 1600, variable 4.
  auto far_down = [] {
    auto list = records(900, 4);
    list[600].values[3] = 3e17f;
    list[700].values[0] = 4e17f;
    return data_file_bytes(plain_data_header(4), list);
  };
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    int variables;
    int respondents;
    std::vector<std::string> rows;  // rows 10 to 14 from column 10
  };
  const Case cases[] = {
      {"no data file", "", 4, 100,
       {"", "", "NO CLUSDAT FILE IS AVAILABLE.", "", "Press any key to continue.    1"}},
      {"variables 12 against 13", data_file_bytes(plain_data_header(13), records(3, 13)), 12, 100,
       {"THERE IS AN ERROR READING THE CLUSDAT FILE.", "", "Control values indicate 12 variables,",
        "but the clusdat file contains 13 variables.", "Press any key to continue."}},
      {"shorter than its header", std::string("\x01\x00\x02", 3), 4, 100,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.", "The file is shorter than its 8-byte header.",
        "Press any key to continue.    1"}},
      {"no complete record", data_file_bytes(plain_data_header(4), {}), 4, 100,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.", "The file holds no complete record.",
        "Press any key to continue.    1"}},
      {"zero respondents asked", data_file_bytes(plain_data_header(4), records(5, 4)), 4, 0,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.", "The file holds no complete record.",
        "Press any key to continue.    1"}},
      {"fewer respondents than clusters", data_file_bytes(plain_data_header(4), records(5, 4)), 4, 100,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.", "It holds 5 respondents, fewer than 6 clusters.",
        "Press any key to continue.    1"}},
      {"not a number", with_value(not_a_number), 4, 100,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.",
        "Record 4 (respondent 1003), variable 3: not a finite number.", "Press any key to continue.    1"}},
      {"infinity", with_value(-std::numeric_limits<float>::infinity()), 4, 100,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.",
        "Record 4 (respondent 1003), variable 3: not a finite number.", "Press any key to continue.    1"}},
      {"too large for the sums", with_value(1e34f), 4, 100,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.",
        "Record 4 (respondent 1003), variable 3: 1e+34 is beyond +-1e+17.", "Press any key to continue.    1"}},
      {"too small for the sums", with_value(-2e17f), 4, 100,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.",
        "Record 4 (respondent 1003), variable 3: -2e+17 is beyond +-1e+17.", "Press any key to continue.    1"}},
      {"far down the file", far_down(), 4, 1000,
       {"", "", "THERE IS AN ERROR READING THE CLUSDAT FILE.",
        "Record 601 (respondent 1600), variable 4: 3e+17 is beyond +-1e+17.", "Press any key to continue.    1"}},
  };
  for (const Case& c : cases) {
    std::remove("clusdat.02");
    if (!c.bytes.empty()) write_file("clusdat.02", c.bytes);
    // The key is pressed before the check, so that the error screen's wait finds it.
    keys().press(' ');
    // Only this case asks for six clusters, against the five respondents in its file.
    const int needed = std::string(c.name) == "fewer respondents than clusters" ? 6 : 2;
    DataFileHeader header;
    EXPECT_EQ(ending_status([&] { check_data_file(2, c.variables, c.respondents, needed, header); }), 1) << c.name;
    const ScreenState& screen = error_screen();
    // Compared from column 10 and trimmed. Most screens end row 14 with location code 1. The
    // variables-mismatch screen fills all five rows and shows no code.
    for (int row = 10; row <= 14; ++row) {
      EXPECT_EQ(trimmed_row(screen, row, 10), c.rows[static_cast<std::size_t>(row - 10)]) << c.name << " row " << row;
    }
  }
}

// Values up to DATA_VALUE_LIMIT either way pass the run checks; the next float beyond does not.
TEST_F(DataFilesTest, TheValueLimitIsInclusive) {
  // The next float above the limit: the first value the checks must refuse.
  const float beyond = std::nextafter(DATA_VALUE_LIMIT, std::numeric_limits<float>::infinity());
  struct Case {
    float value;
    int status;  // 0: passes
  };
  // The smallest denormal and negative zero both pass, along with the limit itself either way.
  const Case cases[] = {{DATA_VALUE_LIMIT, 0}, {-DATA_VALUE_LIMIT, 0}, {std::numeric_limits<float>::denorm_min(), 0},
                        {-0.0f, 0},            {beyond, 1},            {-beyond, 1}};
  for (const Case& c : cases) {
    auto list = records(3, 2);
    list[1].values[1] = c.value;
    write_file("clusdat.01", data_file_bytes(plain_data_header(2), list));
    DataFileHeader header;
    if (c.status == 0) {
      // A passing check returns the three records counted.
      EXPECT_EQ(check_data_file(1, 2, 32000, 2, header), 3) << c.value;
      continue;
    }
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { check_data_file(1, 2, 32000, 2, header); }), c.status) << c.value;
  }
}

// 32000 respondents at 1e34 would overflow the centre sums: without a terminal the refusal
// goes to standard error and the status is 1.
TEST_F(DataFilesTest, HeadlessRefusalOfAValueTooLarge) {
  std::vector<RespondentRecord> list(32000, RespondentRecord{7, {1e34f}});
  // Respondents are numbered 1 to 32000, so the refusal names respondent 1.
  for (int r = 0; r < 32000; ++r) list[static_cast<std::size_t>(r)].respondent_number = r + 1;
  write_file("clusdat.01", data_file_bytes(plain_data_header(1), list));
  // With the headless backend the three lines go to standard error, and the last one carries the
  // location code.
  install_console_backend(make_headless_backend());
  ::testing::internal::CaptureStderr();
  DataFileHeader header;
  EXPECT_EQ(ending_status([&] { check_data_file(1, 1, 32000, 2, header); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "THERE IS AN ERROR READING THE CLUSDAT FILE.\n"
            "Record 1 (respondent 1), variable 1: 1e+34 is beyond +-1e+17.\n"
            "Location code 1.\n");
}

// Kept in memory, the records are looked at in parts on the threads, and the refusal still
// names the first record of the file holding a value out of range, and its first such value.
TEST_F(DataFilesTest, KeptRecordsRefuseTheFirstValueOutOfRange) {
  std::vector<RespondentRecord> list(1000, RespondentRecord{0, {1.0f, 2.0f, 3.0f}});
  for (int r = 0; r < 1000; ++r) list[static_cast<std::size_t>(r)].respondent_number = 5000 + r;
  // Record 800 and record 300 both hold bad values. Within record 300, variable 2 (−1e20) comes
  // before variable 3 (NaN), so variable 2 is the one named.
  list[799].values[1] = 1e30f;
  list[299].values[2] = std::numeric_limits<float>::quiet_NaN();
  list[299].values[1] = -1e20f;
  write_file("clusdat.01", data_file_bytes(plain_data_header(3), list));
  install_console_backend(make_headless_backend());
  // One thread and four threads must name the same first record and value.
  for (const int threads : {1, 4}) {
    ::testing::internal::CaptureStderr();
    DataFileHeader header;
    DataRecords table;
    EXPECT_EQ(ending_status([&] { check_data_file(1, 3, 32000, 2, header, &table, threads); }), 1) << threads;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "THERE IS AN ERROR READING THE CLUSDAT FILE.\n"
              "Record 300 (respondent 5299), variable 2: -1e+20 is beyond +-1e+17.\n"
              "Location code 1.\n")
        << threads;
  }
}

TEST_F(DataFilesTest, TheBoxIsRedOverTheRowsOfItsKind) {
  keys().press(' ');
  // The second argument shows on row 14 as the location code.
  ending_status([] { data_file_error(2, 7); });
  const ScreenState& screen = error_screen();
  // The box runs from 1-based row 11, column 5, to row 17, column 75, in attribute 0x4F. The cells
  // just outside it keep the screen's 31.
  EXPECT_EQ(screen.cells[10][4].attribute, 0x4F);  // 1-based row 11, column 5
  EXPECT_EQ(screen.cells[16][74].attribute, 0x4F);
  EXPECT_EQ(screen.cells[9][40].attribute, 31);
  EXPECT_EQ(screen.cells[17][40].attribute, 31);
  EXPECT_EQ(screen.cells[12][3].attribute, 31);
  EXPECT_EQ(screen.cells[12][75].attribute, 31);
  EXPECT_EQ(trimmed_row(screen, 14, 10), "Press any key to continue.    7");
  // One beep when the screen is shown.
  EXPECT_EQ(keys().log().beeps, 1);
}

// Nothing is written to the data file, so a write-protected one serves; one that may not be read
// is not available.
TEST_F(DataFilesTest, WriteProtectedDataFileIsReadAndAnUnreadableOneIsNot) {
  testing::as_unprivileged(folder_, [&] {
    // A read-only data file and a read-only labels file are both still read.
    write_file("clusdat.01", data_file_bytes(plain_data_header(2), records(5, 2)));
    write_text("labels.01", "a\r\nb\r\n");
    ::chmod("clusdat.01", 0444);
    ::chmod("labels.01", 0444);
    DataFileHeader header;
    EXPECT_EQ(check_data_file(1, 2, 10, 2, header), 5);
    EXPECT_EQ(header.file_variables, 2);
    EXPECT_EQ(count_labels(1), 2);
    ::chmod("clusdat.01", 0000);
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { check_data_file(1, 2, 10, 2, header); }), 1);
    EXPECT_EQ(trimmed_row(error_screen(), 12, 10), "NO CLUSDAT FILE IS AVAILABLE.");
  });
}

// A line ends at CRLF or at LF alone. A last line without a line end still counts, and so does a
// trailing empty line. Twelve lines plus CRLF CRLF gives 13. A line holds at most 79 characters,
// so 80 characters make two lines and 200 make three (79 + 79 + 42). The count stops at 300.
TEST_F(DataFilesTest, CountsLabelLines) {
  const std::string twelve = "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9\r\nL10\r\nL11\r\nL12";
  struct Case {
    const char* name;
    std::string text;
    int count;
  };
  const Case cases[] = {
      {"last line without line end", twelve, 12},
      {"followed by an empty line", twelve + "\r\n\r\n", 13},
      {"line feeds alone", "a\nb\n\nc\n", 4},
      {"empty file", "", 0},
      {"a line of 79 characters is one line", std::string(79, 'x') + "\r\n", 1},
      {"a line of 80 characters is two", std::string(80, 'x') + "\r\n", 2},
      {"a line of 200 characters is three", std::string(200, 'x') + "\n", 3},
      {"at most 300 lines", std::string(400, '\n'), 300},
  };
  for (const Case& c : cases) {
    write_text("labels.04", c.text);
    EXPECT_EQ(count_labels(4), c.count) << c.name;
    // parse_labels on the same text must agree with count_labels on the file.
    EXPECT_EQ(parse_labels(c.text).size(), static_cast<std::size_t>(c.count)) << c.name;
  }
  // With no labels.05 the count is −1.
  EXPECT_EQ(count_labels(5), -1);
}

TEST_F(DataFilesTest, ReadsLabelsCutTo30) {
  write_text("labels.01", "  Leading blanks stay\r\n" + std::string(40, 'y') + "\r\nlast");
  LabelTable table;
  table[5] = "stale";
  // read_labels keeps leading blanks, cuts each label to 30 characters and empties slots beyond
  // the labels read, as table[5] shows.
  EXPECT_EQ(read_labels(1, table), 3);
  EXPECT_EQ(table[0], "  Leading blanks stay");
  EXPECT_EQ(table[1], std::string(30, 'y'));
  EXPECT_EQ(table[2], "last");
  EXPECT_EQ(table[5], "");
  // A missing labels file gives 0 here, where count_labels gives −1.
  EXPECT_EQ(read_labels(2, table), 0);
}

TEST_F(DataFilesTest, LabelsScreens) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no labels file
    std::vector<std::string> rows;  // rows 10, 12 and 13 from column 10
  };
  const Case cases[] = {
      {"13 labels against 12", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n\n",
       {"THERE IS AN ERROR READING THE LABELS FILE.", "Control values indicate 12 variables,",
        "but the labels file contains 13 labels."}},
      {"no labels file", nullptr,
       {"THERE IS AN ERROR READING THE LABELS FILE.", "No labels file is available.", ""}},
  };
  for (const Case& c : cases) {
    std::remove("labels.01");
    if (c.text) write_text("labels.01", c.text);
    keys().press(' ');
    EXPECT_EQ(ending_status([] { check_labels_file(1, 12); }), 1) << c.name;
    const ScreenState& screen = error_screen();
    EXPECT_EQ(trimmed_row(screen, 10, 10), c.rows[0]) << c.name;
    EXPECT_EQ(trimmed_row(screen, 12, 10), c.rows[1]) << c.name;
    EXPECT_EQ(trimmed_row(screen, 13, 10), c.rows[2]) << c.name;
    EXPECT_EQ(trimmed_row(screen, 14, 10), "Press any key to continue.") << c.name;
    // This box starts one row higher than the data file's box, at 1-based row 10.
    EXPECT_EQ(screen.cells[9][4].attribute, 0x4F) << c.name;  // box from 1-based row 10
  }
  // Twelve labels with no final line end match 12 variables, so the check returns without a
  // screen.
  write_text("labels.01", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
  check_labels_file(1, 12);  // returns
}

}  // namespace
}  // namespace korvan
