// Every file format written by its module and read back by the same module: the same values.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "formats/byte_stream.h"
#include "formats/control_file.h"
#include "control/control_reader.h"
#include "formats/data_file.h"
#include "formats/initial_solution_file.h"
#include "formats/labels_file.h"
#include "formats/membership_file.h"
#include "formats/respid_file.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Turns a run's numbers into an array, so that two runs are compared in one == apart from their
// titles.
std::array<std::int16_t, RUN_VALUE_COUNT> values_of(const RunControl& run) { return run_values(run); }

// Keeps a TempFolder member for each test alongside the console fixture.
class FileFormatsTest : public ConsoleTest {
 protected:
  TempFolder folder_;
};

TEST_F(FileFormatsTest, DataFile) {
  const DataFileHeader header{1, 0, 1, 3};
  // The records hold edge values: negative zero, a very large float and a tiny negative one, a
  // negative respondent and the largest 32-bit respondent. The values are compared with memcmp, so
  // even the sign of zero must survive.
  const std::vector<RespondentRecord> records = {
      {101, {1.5f, -2.25f, 0.0f}}, {-7, {-0.0f, 1e30f, -1e-30f}}, {2147483647, {3.0f, 4.0f, 5.0f}}};
  ASSERT_TRUE(write_file(data_file_name(7), data_file_bytes(header, records)));

  DataFile file;
  ASSERT_TRUE(file.open(7));
  DataFileHeader read_header;
  ASSERT_TRUE(file.read_data_header(read_header));
  EXPECT_EQ(std::memcmp(&read_header, &header, sizeof header), 0);
  for (const RespondentRecord& record : records) {
    float values[3];
    std::int32_t respondent = 0;
    // read_respondent returns 1 for each record read, and it fills the respondent number and three
    // values.
    ASSERT_EQ(file.read_respondent(3, values, respondent), 1);
    EXPECT_EQ(respondent, record.respondent_number);
    EXPECT_EQ(std::memcmp(values, record.values.data(), sizeof values), 0);  // the same bits
  }
  EXPECT_EQ(count_data_records(7, 3, 100), 3);
}

TEST_F(FileFormatsTest, Labels) {
  // An empty label, leading blanks and doubled inner blanks must all come back unchanged, from the
  // file and from the text alike.
  const std::vector<std::string> labels = {"Price sensitivity", "", "  Brand loyalty, inner  blanks"};
  write_text(labels_file_name(7), labels_file_text(labels));
  LabelTable table;
  ASSERT_EQ(read_labels(7, table), 3);
  EXPECT_EQ(std::vector<std::string>(table.begin(), table.begin() + 3), labels);
  EXPECT_EQ(parse_labels(labels_file_text(labels)), labels);
}

TEST_F(FileFormatsTest, ControlFileByBothReaders) {
  // The second run sets different values in each field (strategy 5, one replication, no outlier
  // distance), so that any field the readers mix up shows as a difference.
  RunControl first = default_run(3, "  Leading blanks kept by the engine", 500, 12);
  RunControl second = default_run(5, "Second run", 32000, 300);
  second.start_strategy = 5;
  second.replications = 1;
  second.outlier_distance = 0;
  write_text(CONTROL_FILE_NAME, control_file_text({first, second}));

  // The engine's reader needs this order: open the file, check the first run, then read each run,
  // and it gives BATCH_END after the last.
  ControlFileReader engine_reader;
  ASSERT_TRUE(engine_reader.open_control_file());
  ASSERT_TRUE(engine_reader.check_first_run());
  for (const RunControl& written : {first, second}) {
    RunControl read;
    ASSERT_EQ(engine_reader.read_next_run(read), RunReadResult::RUN_READ);
    EXPECT_EQ(read.title, written.title);
    EXPECT_EQ(values_of(read), values_of(written));
  }
  RunControl after;
  EXPECT_EQ(engine_reader.read_next_run(after), RunReadResult::BATCH_END);

  // The editor drops the blanks before every title but the first.
  RunTable table;
  // The editor places each run in the slot of its run number less one: run 3 goes to table[2], run
  // 5 to table[4].
  load_control_file(table);
  EXPECT_EQ(table[2].title, first.title);
  EXPECT_EQ(values_of(table[2]), values_of(first));
  EXPECT_EQ(table[4].title, second.title);
  EXPECT_EQ(values_of(table[4]), values_of(second));
  // From the text itself, the same table and the first run's colour; saved, the same text.
  const RunTable parsed = parse_control_file(control_file_text({first, second}));
  // Every slot is compared, the empty ones as well, so parsing the text must fill no slot that the
  // file load leaves untouched.
  for (std::size_t slot = 0; slot < parsed.size(); ++slot) {
    EXPECT_EQ(parsed[slot].title, table[slot].title);
    EXPECT_EQ(values_of(parsed[slot]), values_of(table[slot]));
  }
  EXPECT_EQ(screen_color_of(control_file_text({first, second})), first.color);
  // Writing the parsed table gives back the same bytes as the text it came from.
  EXPECT_EQ(control_table_text(parsed), control_file_text({first, second}));
}

TEST_F(FileFormatsTest, ColorFile) {
  // Each save overwrites the colour file. The values include 127 and a negative one, and each
  // file's bytes must match color_file_text exactly.
  for (std::int16_t color : {std::int16_t{30}, std::int16_t{127}, std::int16_t{-5}}) {
    ASSERT_TRUE(save_color_file(color).saved);
    EXPECT_EQ(read_file(COLOR_FILE_NAME), color_file_text(color));
  }
}

TEST_F(FileFormatsTest, InitialSolutionFile) {
  // The respondent numbers are at the 32-bit limits and the groups at the 16-bit limits, with zero
  // among them. Each entry has three groups.
  const std::vector<InitialSolutionEntry> entries = {
      {201, {1, 3, 0}}, {-2147483647 - 1, {0, 32767, -32768}}, {2147483647, {2, 1, 4}}};
  write_text(initial_solution_file_name(7), initial_solution_text(entries));
  InitialSolutionFile file;
  ASSERT_TRUE(file.open(7));
  for (const InitialSolutionEntry& entry : entries) {
    // The reader is used in file order: a respondent number, then that respondent's groups word by
    // word.
    EXPECT_EQ(file.next_respondent_number(), entry.respondent_number);
    for (std::int16_t group : entry.groups) {
      std::int16_t read = -1;
      ASSERT_EQ(file.next_group(read), GroupWord::GROUP);
      EXPECT_EQ(read, group);
    }
  }
  std::int16_t none = 0;
  // Past the last entry, asking for a group gives UNREADABLE.
  EXPECT_EQ(file.next_group(none), GroupWord::UNREADABLE);

  // From memory, word by word: a number beyond 16 bits is out of range, never wrapped; a word
  // that is no whole number, or the end, is unreadable.
  const std::string text = "  0007\t40000 -2147483648\n+3 x7 2147483648";
  ByteStream in(text);
  InitialSolutionReader reader(in);
  // "  0007" reads as 7: leading blanks and zeros are allowed. Next, 40000 is out of range for a
  // group, and "+3" is read as 3.
  EXPECT_EQ(reader.next_respondent_number(), 7);
  std::int16_t group = 0;
  EXPECT_EQ(reader.next_group(group), GroupWord::OUT_OF_RANGE);
  EXPECT_EQ(reader.next_respondent_number(), -2147483647 - 1);
  ASSERT_EQ(reader.next_group(group), GroupWord::GROUP);
  EXPECT_EQ(group, 3);
  EXPECT_EQ(reader.next_group(group), GroupWord::UNREADABLE);
  // After the unreadable "x7", the respondent number that follows comes back as nullopt.
  EXPECT_EQ(reader.next_respondent_number(), std::nullopt);
  EXPECT_EQ(reader.next_group(group), GroupWord::UNREADABLE);
}

TEST_F(FileFormatsTest, RespondentIdentificationFile) {
  const std::vector<RespidLine> lines = {{123, {1, 2, 0}}, {1234567, {10, 0, 3}}, {-45, {2, 3, 4}}};
  const std::string text = respid_file_text(lines);
  // Each line holds the respondent number six wide, a blank, then each group three wide, and ends
  // in CR LF. For example, 123 with groups 1, 2 and 0 gives "   123", then " ", then "  1", "  2"
  // and "  0".
  EXPECT_EQ(text,
            "   123   1  2  0\r\n"
            "1234567  10  0  3\r\n"
            "   -45   2  3  4\r\n");
  // Widths are the least a number takes, as printf's: the widest numbers run on.
  EXPECT_EQ(respid_line_text({-2147483647 - 1, {-128, 127}}), "-2147483648 -128127\r\n");
  // The lines are cut at each '\n' and passed to the reader one by one, so every line still ends
  // in its CR when next_line reads it.
  RespidLineReader reader(respid_file_name(7));
  std::size_t start = 0;
  std::vector<RespidLine> read;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (const auto line = reader.next_line(text.substr(start, end - start))) read.push_back(*line);
    start = end + 1;
  }
  EXPECT_EQ(read, lines);
}

TEST_F(FileFormatsTest, MembershipFiles) {
  MembershipArea written{};
  const int n = 5;
  // With five members, the bytes are MEMBER_BASE plus 0, 1, 2, 3, then 0 again. The rest of the
  // area stays zero.
  for (int i = 0; i < n; ++i) written[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(MEMBER_BASE + i % 4);
  for (const std::string& name : {group_file_name(3), id_file_name(3)}) {
    ASSERT_TRUE(write_membership_file(name, n, written));
    // The area read is zeroed first, so comparing the whole area also shows that reading touches
    // nothing past the five members.
    MembershipArea read{};
    ASSERT_EQ(read_membership_file(name, n, 3, read), MembershipRead::OK);
    EXPECT_EQ(read, written);
  }
}

}  // namespace
}  // namespace korvan
