// A run's solutions merged back into the survey: the survey's records found in its bytes as the
// survey reader finds its rows, the merged file byte for byte (the survey's own bytes with the
// appended cells and nothing else), and the requests refused before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "results/analysis_error.h"
#include "analysis/survey_merge.h"
#include "survey/csv_reader.h"
#include "survey/csv_records.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Solutions of 2 and 3 clusters; 107 is an outlier, 108 has no row in the surveys below.
constexpr const char* RESPID =
    "   101  1  1\r\n   102  2  3\r\n   103  1  3\r\n   104  2  2\r\n   107  0  0\r\n   108  1  2\r\n";

RunSolutions solutions() {
  write_text("respid.01", RESPID);
  RunSolutions read = read_run_solutions(1);
  read.first_clusters = 2;
  return read;
}

// A merged survey written with its appended text in brackets: without the bracketed text it is
// the survey, without the brackets the merged file.
std::string survey_of(const std::string& marked) {
  std::string survey;
  bool appended = false;
  for (char c : marked) {
    if (c == '[' || c == ']') {
      appended = c == '[';
    } else if (!appended) {
      survey += c;
    }
  }
  return survey;
}

std::string merged_of(std::string marked) {
  std::erase(marked, '[');
  std::erase(marked, ']');
  return marked;
}

class CsvRecordsTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(CsvRecordsTest, AgreesWithTheReaderOnEveryRow) {
  // Quoted delimiters, line breaks and doubled quotes; CR LF, LF and lone CR line ends; blank
  // rows of every kind (empty, blanks, bare delimiters, empty quotes), blank lines before the
  // header, and a last record without a line end.
  const char* surveys[] = {
      "id,t\n1,\"a,b\"\n2,\"x\r\ny\"\n3,\"say \"\"so\"\"\"\n",
      "id,t\r\n1,a\r\n\r\n2,b\r\n  \r\n,\r\n\"\",\"\"\r\n3,\" \"\r\n4,\"\"\"\"",
      "\n\nid;t\r1;a\r  \r2;b\r\r3;\"c\rd\"\r",
      "\xEF\xBB\xBFid\tt\n1\t\n\t\n2\t \" x \" \n",
  };
  for (const char* survey : surveys) {
    write_text("survey.csv", survey);
    long reader_rows = 0;
    const CsvHeader header = read_csv("survey.csv", [](const CsvHeader&) {}, [&](const CsvRow&) { ++reader_rows; });
    const std::vector<CsvRecord> records = split_csv_records(survey, header.delimiter);
    const auto header_record = std::find_if(records.begin(), records.end(), [](const CsvRecord& r) { return r.has_cells; });
    ASSERT_NE(header_record, records.end()) << survey;
    const auto rows = std::count_if(header_record + 1, records.end(), [](const CsvRecord& r) { return !r.blank; });
    EXPECT_EQ(rows, reader_rows) << survey;
  }
}

TEST_F(CsvRecordsTest, EachRecordEndsBeforeItsOwnLineEnd) {
  const std::string text = "\xEF\xBB\xBFid;t\r\n1;\"a\r\nb\"\n\r;;\r2;x";
  const std::vector<CsvRecord> records = split_csv_records(text, ';');
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].cells_end, 7u);  // after the byte-order mark and "id;t"
  EXPECT_EQ(text.substr(9, records[1].cells_end - 9), "1;\"a\r\nb\"");
  EXPECT_TRUE(records[2].blank);  // the lone CR after the LF ends an empty record
  EXPECT_FALSE(records[2].has_cells);
  EXPECT_TRUE(records[3].blank);
  EXPECT_TRUE(records[3].has_cells);
  EXPECT_EQ(records[4].cells_end, text.size());
  EXPECT_FALSE(records[4].blank);
}

class SurveyMergeTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(SurveyMergeTest, KeepsEveryByteOfTheSurveyAndAppendsTheSolutions) {
  struct Case {
    const char* marked;
    const char* respondent_column;
    MergeCounts counts;
  };
  const Case cases[] = {
      // Semicolons, a byte-order mark, decimal commas, quoted line breaks, CR LF; a blank row;
      // 999 is not in the run, 107 an outlier.
      {"\xEF\xBB\xBFresp;name;score[;k2;k3]\r\n"
       "101;\"Smith; J.\";3,5[;1;1]\r\n"
       "102;\"two\r\nlines\";4,25[;2;3]\r\n"
       "\r\n"
       "999;\"say \"\"hi\"\"\";1,0[;;]\r\n"
       "107;x;2[;0;0]\r\n",
       "resp",
       {4, 1, 3}},
      // Commas, LF, the respondent column by position, and no line end after the last row.
      {"name,id,v[,k2,k3]\nA,\"101\",1[,1,1]\n\"B,b\",102,2[,2,3]\nC,103,3[,1,3]", "2", {3, 0, 3}},
      // Tabs, a row of bare tabs and a blank last line.
      {"id\tq[\tk2\tk3]\n104\t1[\t2\t2]\n\t\n108\t2[\t1\t2]\n\n", "id", {2, 0, 4}},
  };
  const RunSolutions run = solutions();
  for (const Case& c : cases) {
    write_text("survey.csv", survey_of(c.marked));
    const MergeCounts counts = merge_into_survey(run, {"survey.csv", c.respondent_column, "merged.csv"});
    EXPECT_EQ(read_file("merged.csv"), merged_of(c.marked));
    EXPECT_EQ(read_file("survey.csv"), survey_of(c.marked));
    EXPECT_EQ(counts.rows, c.counts.rows);
    EXPECT_EQ(counts.not_clustered, c.counts.not_clustered);
    EXPECT_EQ(counts.not_in_survey, c.counts.not_in_survey);
  }
  const MergeRequest request{"survey.csv", "id", "merged.csv"};
  EXPECT_EQ(merge_summary_lines(run, request, merge_into_survey(run, request)),
            (std::vector<std::string>{"Wrote merged.csv: survey.csv with the columns k2 to k3 appended.",
                                      "Rows of the survey: 2.",
                                      "Rows of respondents the run did not cluster, left empty: 0.",
                                      "Respondents of the run without a row in the survey: 4."}));
}

TEST_F(SurveyMergeTest, RefusesBeforeWritingAnything) {
  const RunSolutions run = solutions();
  std::filesystem::create_directory("folder");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  struct Case {
    const char* survey;
    const char* respondent_column;
    const char* output;
    const char* message;
  };
  const char* good = "id,v\n101,1\n102,2\n";
  const Case cases[] = {
      {good, "id", "survey.csv", "\"survey.csv\" is the survey itself; the merged survey goes to a file of its own."},
      {good, "id", "./link-to-survey.csv",
       "\"./link-to-survey.csv\" is the survey itself; the merged survey goes to a file of its own."},
      {good, "id", "respid.01", "\"respid.01\" is the run's \"respid.01\"; name another file for the merged survey."},
      {good, "id", "folder", "\"folder\" is a folder; name a file for the merged survey."},
      {good, "id", "pipe", "\"pipe\" is no ordinary file (a pipe or a device); name a file for the merged survey."},
      {good, "id", "", "Name the file for the merged survey."},
      {good, "respondent", "merged.csv", "No column is named \"respondent\"."},
      {"id,v\n101,1\n101,2\n", "id", "merged.csv", "\"survey.csv\": respondent number 101 is on line 2 and again on line 3."},
      {"id,v\n101,1\n\"1 0 2\",2\n", "id", "merged.csv",
       "\"survey.csv\", line 3, column \"id\": \"1 0 2\" is not a respondent number (a whole number from -2147483648 to "
       "2147483647)."},
      {"id,v\n101,1\n,2\n", "id", "merged.csv", "\"survey.csv\", line 3, column \"id\": the respondent number is missing."},
      {good, "id", "no-such-folder/merged.csv", "Cannot write \"no-such-folder/merged.csv\": No such file or directory."},
  };
  for (const Case& c : cases) {
    write_text("survey.csv", c.survey);
    std::filesystem::remove("link-to-survey.csv");
    std::filesystem::create_hard_link("survey.csv", "link-to-survey.csv");
    try {
      merge_into_survey(run, {"survey.csv", c.respondent_column, c.output});
      ADD_FAILURE() << c.message;
    } catch (const AnalysisError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(read_file("survey.csv"), c.survey);
    EXPECT_FALSE(file_exists("merged.csv"));
  }
  EXPECT_EQ(read_file("respid.01"), RESPID);

  // A respondent twice in the run's own file would give one row two sets of clusters.
  write_text("respid.01", "   101  1  1\r\n   101  2  2\r\n");
  RunSolutions twice = read_run_solutions(1);
  twice.first_clusters = 2;
  EXPECT_THROW(merge_into_survey(twice, {"survey.csv", "id", "merged.csv"}), AnalysisError);
  EXPECT_FALSE(file_exists("merged.csv"));
}

}  // namespace
}  // namespace korvan
