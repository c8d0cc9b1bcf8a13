// clustab: reading a run's solutions, settling their numbers of clusters, the tables of any two
// solutions in three views against hand-counted fixtures, the CSV export, the printer file and
// the form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "formats/byte_stream.h"
#include "results/analysis_error.h"
#include "analysis/clustab_form.h"
#include "results/solution_overview.h"
#include "analysis/cross_tabulation.h"
#include "results/run_solutions.h"
#include "analysis/solutions_csv.h"
#include "analysis/tabulation_report.h"
#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/form_state.h"
#include "formats/prep_record.h"
#include "console/field_editors.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Ten respondents in the solutions of 2, 3 and 4 clusters; 107 is an outlier in all three.
constexpr const char* RESPID =
    "   101  1  1  1\r\n"
    "   102  1  1  2\r\n"
    "   103  1  3  3\r\n"
    "   104  2  2  2\r\n"
    "   105  2  2  4\r\n"
    "   106  2  3  4\r\n"
    "   107  0  0  0\r\n"
    "   108  1  1  1\r\n"
    "   109  2  2  0\r\n"
    "   110  0  3  4\r\n";

void write_control(int min_clusters, int max_clusters, int lines_per_page = 60) {
  RunControl run = default_run(1, "Shoppers", 10, 3);
  run.min_clusters = static_cast<std::int16_t>(min_clusters);
  run.max_clusters = static_cast<std::int16_t>(max_clusters);
  run.lines_per_page = static_cast<std::int16_t>(lines_per_page);
  write_text("control.00", control_file_text({run}));
}

// Writes respid.01 and reads it back as run 1, then sets first_clusters by hand, so callers get
// settled solutions without control.00 deciding; the tests pass 0 where they settle the number
// afterwards with first_clusters_from_control or fix_first_clusters.
RunSolutions solutions_from(const std::string& respid, int first_clusters) {
  write_text("respid.01", respid);
  RunSolutions solutions = read_run_solutions(1);
  solutions.first_clusters = first_clusters;
  return solutions;
}

// A table as the screen version prints it: two line ends, then its rows.
std::string lines(std::initializer_list<const char*> rows) {
  // The expected text begins with two bare line ends, as tabulation_text puts them before the
  // title, and each row ends in "\n" alone, not the CR LF of the printer file tabs.01.
  std::string text = "\n\n";
  for (const char* row : rows) text += std::string(row) + "\n";
  return text;
}

class ClustabTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(ClustabTest, ReadsEverySolutionOfEveryRespondent) {
  // LF or CR LF line ends, a blank line and a respondent number wider than six digits.
  const std::string text = "   101  1  2  0\n\r\n1234567   2  3  4\r\n";
  write_text("respid.01", text);
  const RunSolutions solutions = read_run_solutions(1);
  EXPECT_EQ(solutions.respondents, (std::vector<std::int32_t>{101, 1234567}));
  EXPECT_EQ(solutions.lines, (std::vector<long>{1, 3}));
  // clusters is held solution by solution: clusters[s][r] is respondent r's cluster in solution s,
  // so clusters[0] is {1, 2} from the second field of both lines and clusters[2] is {0, 4} from
  // the last.
  ASSERT_EQ(solutions.solution_count(), 3);
  EXPECT_EQ(solutions.clusters[0], (std::vector<std::int8_t>{1, 2}));
  EXPECT_EQ(solutions.clusters[2], (std::vector<std::int8_t>{0, 4}));
  // From memory, the same solutions.
  ByteStream in(text);
  // parse_run_solutions takes the same bytes from a ByteStream with the run number given, and must
  // agree field by field with reading the file.
  const RunSolutions parsed = parse_run_solutions(in, 1);
  EXPECT_EQ(parsed.run_number, 1);
  EXPECT_EQ(parsed.respondents, solutions.respondents);
  EXPECT_EQ(parsed.lines, solutions.lines);
  EXPECT_EQ(parsed.clusters, solutions.clusters);
}

TEST_F(ClustabTest, RefusesFilesThatAreNoRespondentIdentification) {
  struct Case {
    const char* respid;  // nullptr: no file
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "There is no \"respid.01\" in this folder: run 1 has not been run here."},
      {"", "\"respid.01\" holds no respondents."},
      {"   101\r\n", "\"respid.01\", line 1: a respondent number without any cluster."},
      {"   101  1  2\r\n   102  1  x\r\n", "\"respid.01\", line 2: only whole numbers belong in a respondent identification file."},
      {"   101  1  2\r\n   102  1  2  3\r\n", "\"respid.01\", line 2: 3 solutions where line 1 has 2; the file is damaged or cut short."},
      {"   101  1  2\r\n   102  1\r\n", "\"respid.01\", line 2: 1 solution where line 1 has 2; the file is damaged or cut short."},
      {"   101  1 11\r\n", "\"respid.01\", line 1: 11 is no cluster number (0 to 10)."},
      {"   101 -1  2\r\n", "\"respid.01\", line 1: -1 is no cluster number (0 to 10)."},
      {"   101  1  2  3  4  5  6  7  8  9  1\r\n", "\"respid.01\", line 1: 10 clusters, more solutions than a run makes (at most 9)."},
      {"2147483648  1  2\r\n", "\"respid.01\", line 1: 2147483648 is no respondent number."},
  };
  // respid.01 is removed first, so a file left by the previous case cannot stand in for the case
  // that needs no file at all.
  for (const Case& c : cases) {
    std::filesystem::remove("respid.01");
    if (c.respid) write_text("respid.01", c.respid);
    try {
      read_run_solutions(1);
      // Reaching this point means the read succeeded; the failure carries the expected message, so
      // it names the case that slipped through.
      ADD_FAILURE() << c.message;
    } catch (const AnalysisError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // The missing-file case has no bytes to parse, so only the file path is checked for it.
    if (!c.respid) continue;
    // The same bytes from memory, refused alike.
    ByteStream in(c.respid);
    try {
      parse_run_solutions(in, 1);
      ADD_FAILURE() << c.message;
    } catch (const AnalysisError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  std::string many;
  // Lines numbered 0 to MAX_RESPONDENTS make one respondent more than the limit; only the type of
  // the error is checked, not its message.
  for (int i = 0; i <= MAX_RESPONDENTS; ++i) many += std::to_string(i) + " 1 2\n";
  write_text("respid.01", many);
  EXPECT_THROW(read_run_solutions(1), AnalysisError);
}

// With control.00 and clusdat.01 both there, the file must hold a line for each of the run's N
// respondents (the smaller of the run's respondents and the data file's records): a run killed
// while writing it leaves fewer.
TEST_F(ClustabTest, RefusesAFileCutShort) {
  std::string nine = RESPID;
  // Cuts RESPID before respondent 110, leaving nine complete lines.
  nine.erase(nine.find("   110"));
  std::vector<RespondentRecord> records;
  // Twelve records, more than RESPID's ten; each case writes only the first c.records of them to
  // clusdat.01.
  for (int r = 0; r < 12; ++r) records.push_back({101 + r, {1, 2, 3}});
  struct Case {
    const char* name;
    int respondents;  // in control.00; 0: no control.00
    int records;      // in clusdat.01; -1: no clusdat.01
    std::string respid;
    const char* message;  // nullptr: read
  };
  const Case cases[] = {
      {"N lines", 10, 12, RESPID, nullptr},
      {"N from the data file", 32000, 10, RESPID, nullptr},
      {"cut short", 10, 12, nine,
       "\"respid.01\" holds 9 respondents where run 1 has 10 (control.00 and clusdat.01): the file is cut short or "
       "is not this run's; run the batch again."},
      {"a line too many", 9, 12, RESPID,
       "\"respid.01\" holds 10 respondents where run 1 has 9 (control.00 and clusdat.01): the file is cut short or "
       "is not this run's; run the batch again."},
      {"no data file", 10, -1, nine, nullptr},
      {"no control file", 0, 12, nine, nullptr},
      {"a line cut short", 10, 12, nine + "   110  0",
       "\"respid.01\", line 10: 1 solution where line 1 has 3; the file is damaged or cut short."},
  };
  for (const Case& c : cases) {
    // Both files go before each case, so only that case's control.00 and clusdat.01 decide N.
    std::filesystem::remove("control.00");
    std::filesystem::remove("clusdat.01");
    if (c.respondents > 0) {
      RunControl run = default_run(1, "Shoppers", c.respondents, 3);
      write_text("control.00", control_file_text({run}));
    }
    if (c.records >= 0) {
      write_file("clusdat.01", data_file_bytes(plain_data_header(3), {records.begin(), records.begin() + c.records}));
    }
    // In "a line cut short" the file has ten lines, as many as N, so only the tenth line's single
    // solution is refused, with the same message a line check gives.
    write_text("respid.01", c.respid);
    try {
      const RunSolutions solutions = read_run_solutions(1);
      // A case that expects a refusal but reads without one fails here, naming the case.
      EXPECT_EQ(c.message, nullptr) << c.name;
    } catch (const AnalysisError& error) {
      // An unexpected refusal is compared with "(read)", which never matches, so the failure shows
      // the message that was thrown.
      EXPECT_STREQ(error.what(), c.message ? c.message : "(read)") << c.name;
    }
  }
}

TEST_F(ClustabTest, NumbersOfClustersFromTheRunOrTheUser) {
  RunSolutions solutions = solutions_from(RESPID, 0);
  // No control file, then a run of the wrong range, then a run that fits.
  EXPECT_EQ(first_clusters_from_control(solutions), std::nullopt);
  // A range of 2 to 5 means four solutions, one more than respid.01 holds, so the run does not
  // match it; 2 to 4 means three solutions and gives 2.
  write_control(2, 5);
  EXPECT_EQ(first_clusters_from_control(solutions), std::nullopt);
  write_control(2, 4);
  EXPECT_EQ(first_clusters_from_control(solutions), 2);

  // Three solutions of k, k + 1 and k + 2 clusters must fit cluster numbers up to 10, so the first
  // may have 2 to 8: 9 would need 11 in the third, and 1 is below the minimum of 2.
  EXPECT_EQ(first_clusters_refusal(solutions, 2), "");
  EXPECT_EQ(first_clusters_refusal(solutions, 8), "");
  EXPECT_EQ(first_clusters_refusal(solutions, 9), "\"respid.01\" holds 3 solutions: the first has from 2 to 8 clusters.");
  EXPECT_EQ(first_clusters_refusal(solutions, 1), "\"respid.01\" holds 3 solutions: the first has from 2 to 8 clusters.");
  // A number is also refused when a respondent's cluster in the first solution exceeds it:
  // respondent 102 sits in cluster 3, so 2 clusters cannot hold it, and the message names its file
  // line.
  solutions = solutions_from("   101  1  1  1\r\n   102  3  1  2\r\n", 0);
  EXPECT_EQ(first_clusters_refusal(solutions, 2),
            "With 2 clusters in the first solution, respondent 102 (line 2) would be in cluster 3 of 2.");
  EXPECT_EQ(first_clusters_from_control(solutions), std::nullopt);  // the run's range, but not its clusters

  // The user's number comes before the control file's; without either the script must say.
  fix_first_clusters(solutions, 3);
  // With 3 for the first, the solutions have 3, 4 and 5 clusters; solution_with maps a number of
  // clusters to its index, so 5 gives index 2 and 6, which is not held, gives -1.
  EXPECT_EQ(solutions.held(), "the solutions of 3 to 5 clusters");
  EXPECT_EQ(solutions.solution_with(5), 2);
  EXPECT_EQ(solutions.solution_with(6), -1);
  // The user's number is checked like any other: 2 is refused for respondent 102 in cluster 3,
  // with control.00 still present.
  EXPECT_THROW(fix_first_clusters(solutions, 2), AnalysisError);
  std::filesystem::remove("control.00");
  // With no number given and no control.00 nothing settles the first number, and that is an error,
  // not a default.
  EXPECT_THROW(fix_first_clusters(solutions, std::nullopt), AnalysisError);
}

TEST_F(ClustabTest, AnyTwoSolutionsInThreeViews) {
  // The first solution has 2 clusters, so indexes 0, 1 and 2 are the solutions of 2, 3 and 4
  // clusters.
  const RunSolutions solutions = solutions_from(RESPID, 2);
  // The first index gives the rows, the second the columns; cluster 0, the outliers, gets a row
  // and a column of its own.
  const Tabulation two_by_four = cross_tabulate(solutions, 0, 2);
  // Traced from RESPID: row 0 holds 107 (0 in both) and 110 (4 of the 4-cluster solution); row 1
  // holds 101 and 108 in column 1, 102 in 2, 103 in 3; row 2 holds 109 in 0, 104 in 2, 105 and 106
  // in 4.
  EXPECT_EQ(tabulation_text(two_by_four, TableView::COUNTS, false),
            lines({"         TABULATION OF 2 GROUP vs 4 GROUP SOLUTIONS   (Cluster 0 = outliers)",
                   "",
                   "          0     1     2     3     4   Total",
                   "       ----  ----  ----  ----  ----    ----",
                   "  0 |     1     0     0     0     1 |     2",
                   "  1 |     0     2     1     1     0 |     4",
                   "  2 |     1     0     1     0     2 |     4",
                   "       ----  ----  ----  ----  ----    ----",
                   "Total     2     2     2     1     3 |    10"}));
  // Each cell over its row total: row 0's 1 of 2 is 50.0; the Total row divides the column totals
  // by all 10 respondents, so column 4's 3 is 30.0.
  EXPECT_EQ(tabulation_text(two_by_four, TableView::ROW_PERCENT, false),
            lines({"         TABULATION OF 2 GROUP vs 4 GROUP SOLUTIONS   (Cluster 0 = outliers)",
                   "         Row percentages: each row adds up to 100",
                   "          0     1     2     3     4   Total",
                   "       ----  ----  ----  ----  ----    ----",
                   "  0 |  50.0   0.0   0.0   0.0  50.0 | 100.0",
                   "  1 |   0.0  50.0  25.0  25.0   0.0 | 100.0",
                   "  2 |  25.0   0.0  25.0   0.0  50.0 | 100.0",
                   "       ----  ----  ----  ----  ----    ----",
                   "Total  20.0  20.0  20.0  10.0  30.0 | 100.0"}));
  // Each cell over its column total: column 4's 1 outlier and 2 of cluster 2 out of 3 give 33.3
  // and 66.7; the Total column is each row total over 10.
  EXPECT_EQ(tabulation_text(two_by_four, TableView::COLUMN_PERCENT, false),
            lines({"         TABULATION OF 2 GROUP vs 4 GROUP SOLUTIONS   (Cluster 0 = outliers)",
                   "         Column percentages: each column adds up to 100",
                   "          0     1     2     3     4   Total",
                   "       ----  ----  ----  ----  ----    ----",
                   "  0 |  50.0   0.0   0.0   0.0  33.3 |  20.0",
                   "  1 |   0.0 100.0  50.0 100.0   0.0 |  40.0",
                   "  2 |  50.0   0.0  50.0   0.0  66.7 |  40.0",
                   "       ----  ----  ----  ----  ----    ----",
                   "Total 100.0 100.0 100.0 100.0 100.0 | 100.0"}));

  // The larger solution may give the rows; a neighbouring pair is the engine's own table.
  const Tabulation four_by_three = cross_tabulate(solutions, 2, 1);
  // Rows from the 4-cluster solution, columns from the 3-cluster one; row 4 holds 105 in column 2
  // and 106 and 110 in column 3.
  EXPECT_EQ(tabulation_text(four_by_three, TableView::COUNTS, false),
            lines({"         TABULATION OF 4 GROUP vs 3 GROUP SOLUTIONS   (Cluster 0 = outliers)",
                   "",
                   "          0     1     2     3   Total",
                   "       ----  ----  ----  ----    ----",
                   "  0 |     1     0     1     0 |     2",
                   "  1 |     0     2     0     0 |     2",
                   "  2 |     0     1     1     0 |     2",
                   "  3 |     0     0     0     1 |     1",
                   "  4 |     0     0     1     2 |     3",
                   "       ----  ----  ----  ----    ----",
                   "Total     1     3     3     3 |    10"}));
  // For the neighbouring solutions of 3 and 4 clusters, with true as the last argument, the text
  // must equal pair_table_text on the same counts.
  EXPECT_EQ(tabulation_text(cross_tabulate(solutions, 1, 2), TableView::COUNTS, true),
            pair_table_text(cross_tabulate(solutions, 1, 2).counts, 3, 4, true));
}

TEST_F(ClustabTest, EmptyClustersHaveNoPercentages) {
  // No outliers, and cluster 2 of the first solution without members.
  const Tabulation tabulation = cross_tabulate(solutions_from("  1  1  1\r\n  2  1  2\r\n", 2), 0, 1);
  // Rows without members have no total to divide by, so their cells and totals print "-", not 0.0;
  // row 1 splits its 2 into 50.0 and 50.0.
  EXPECT_EQ(tabulation_text(tabulation, TableView::ROW_PERCENT, false),
            lines({"         TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS   (Cluster 0 = outliers)",
                   "         Row percentages: each row adds up to 100",
                   "          0     1     2     3   Total",
                   "       ----  ----  ----  ----    ----",
                   "  0 |     -     -     -     - |     -",
                   "  1 |   0.0  50.0  50.0   0.0 | 100.0",
                   "  2 |     -     -     -     - |     -",
                   "       ----  ----  ----  ----    ----",
                   "Total   0.0  50.0  50.0   0.0 | 100.0"}));
  const std::string by_column = tabulation_text(tabulation, TableView::COLUMN_PERCENT, false);
  // By column the empty columns 0 and 3 print "-", and the single member of each of columns 1 and
  // 2 lies in row 1, giving 100.0.
  EXPECT_NE(by_column.find("  1 |     - 100.0 100.0     - | 100.0"), std::string::npos) << by_column;
  EXPECT_NE(by_column.find("Total     - 100.0 100.0     - | 100.0"), std::string::npos) << by_column;
}

TEST_F(ClustabTest, SolutionsAsCsv) {
  // A first solution of 3 clusters names the columns k3 and k4; respondent -17 is read and written
  // back unchanged, sign included.
  const RunSolutions solutions = solutions_from("   101  1  2\r\n-17   0  0\r\n", 3);
  export_solutions_csv(solutions, "solutions.csv");
  EXPECT_EQ(read_file("solutions.csv"), "respondent,k3,k4\r\n101,1,2\r\n-17,0,0\r\n");
  // An older file longer than the export is replaced whole: none of its trailing bytes remain
  // after the new content.
  write_text("solutions.csv", "an older, longer export\r\n\r\n\r\n\r\n\r\n");
  export_solutions_csv(solutions, "solutions.csv");
  EXPECT_EQ(read_file("solutions.csv"), "respondent,k3,k4\r\n101,1,2\r\n-17,0,0\r\n");
  // A path inside a folder that does not exist is refused with an AnalysisError.
  EXPECT_THROW(export_solutions_csv(solutions, "no-such-folder/solutions.csv"), AnalysisError);
}

TEST_F(ClustabTest, CountsOfOneInTheSingular) {
  RunSolutions one = solutions_from("   101  1\r\n", 0);
  // One solution leaves it the whole range of 2 to 10 clusters, and the count is written in the
  // singular.
  EXPECT_EQ(first_clusters_refusal(one, 11), "\"respid.01\" holds 1 solution: the first has from 2 to 10 clusters.");
  try {
    // No control.00 exists yet, so with no number given the error asks for --first-clusters.
    fix_first_clusters(one, std::nullopt);
    ADD_FAILURE() << "no control file";
  } catch (const AnalysisError& error) {
    EXPECT_STREQ(error.what(), "control.00 has no run 1 that matches \"respid.01\" (1 solution); say how many "
                               "clusters its first solution has with --first-clusters.");
  }
  // A range of 2 to 3 matches the two solutions read next; tabs.01 then opens with run 1's title
  // as written into control.00.
  write_control(2, 3);
  const RunSolutions single = solutions_from("   101  1  2\r\n", 2);
  append_tabulations(single, {cross_tabulate(single, 0, 1)}, {TableView::COUNTS}, 0);
  const std::string tabs = read_file("tabs.01");
  // rfind at position 0 checks that the file begins with this text; one respondent is counted in
  // the singular.
  EXPECT_EQ(tabs.rfind("01 Shoppers\r\nTabulation of respid.01, 1 respondent    ", 0), 0u) << tabs;
}

// The CSV goes where its path leads: through a symbolic link to the link's target. It never
// replaces the run's own files, a FIFO or a folder.
TEST_F(ClustabTest, CsvRefusesPathsThatAreNoFileToReplace) {
  write_control(2, 4);
  std::vector<RespondentRecord> records;
  for (int r = 0; r < 10; ++r) records.push_back({101 + r, {1, 2, 3}});
  // clusdat.01 now exists, so the cases below can check that the export never overwrites it
  // either.
  write_file("clusdat.01", data_file_bytes(plain_data_header(3), records));
  const RunSolutions solutions = solutions_from(RESPID, 2);
  std::filesystem::create_directory("exports");
  // latest.csv links to exports/solutions.csv, which does not exist yet; the export creates the
  // target and leaves the link a link.
  std::filesystem::create_symlink("exports/solutions.csv", "latest.csv");
  export_solutions_csv(solutions, "latest.csv");
  EXPECT_TRUE(std::filesystem::is_symlink("latest.csv"));
  // The export holds the columns k2 to k4, and respondent 101's row is first, 1 in every solution.
  EXPECT_EQ(read_file("exports/solutions.csv").rfind("respondent,k2,k3,k4\r\n101,1,1,1\r\n", 0), 0u);

  // A named pipe, a folder, a symbolic link to respid.01 and a hard link to control.00, so the
  // refusals below cover each kind of path.
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  std::filesystem::create_directory("folder");
  std::filesystem::create_symlink("respid.01", "respid-link");
  std::filesystem::create_hard_link("control.00", "control-copy");
  // Sameness goes by the file, not the name: respid-link, "./respid.01" and the hard link
  // control-copy are each refused with the name of the run file they reach.
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"respid.01", "Cannot write \"respid.01\": Is the same file as respid.01."},
      {"respid-link", "Cannot write \"respid-link\": Is the same file as respid.01."},
      {"./respid.01", "Cannot write \"./respid.01\": Is the same file as respid.01."},
      {"control-copy", "Cannot write \"control-copy\": Is the same file as control.00."},
      {"clusdat.01", "Cannot write \"clusdat.01\": Is the same file as clusdat.01."},
      {"fifo", "Cannot write \"fifo\": Is a FIFO."},
      {"folder", "Cannot write \"folder\": Is a directory."},
      {"/dev/null", "Cannot write \"/dev/null\": Is a device."},
  };
  const std::string control = read_file("control.00");
  for (const auto& c : cases) {
    try {
      export_solutions_csv(solutions, c.path);
      ADD_FAILURE() << c.path;
    } catch (const AnalysisError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // After every refusal the run's files keep their bytes and the FIFO and the link keep their
  // kinds, so no refusal wrote or replaced anything first.
  EXPECT_EQ(read_file("respid.01"), RESPID);
  EXPECT_EQ(read_file("control.00"), control);
  EXPECT_TRUE(std::filesystem::is_fifo("fifo"));
  EXPECT_TRUE(std::filesystem::is_symlink("respid-link"));
}

TEST_F(ClustabTest, PrinterFileKeepsEachTableOnOnePage) {
  write_control(2, 4, 20);  // 18 lines to a page: one table of 14 lines at a time
  const RunSolutions solutions = solutions_from(RESPID, 2);
  // Rows from the 2-cluster solution, columns from the 4-cluster one, as in the screen tables.
  const Tabulation tabulation = cross_tabulate(solutions, 0, 2);
  // All three views in one call, each on a page of its own, so three pages are divided by two form
  // feeds.
  append_tabulations(solutions, {tabulation}, {ALL_VIEWS.begin(), ALL_VIEWS.end()}, 0);
  const std::string first = read_file("tabs.01");
  EXPECT_EQ(first.rfind("01 Shoppers\r\nTabulation of respid.01, 10 respondents    ", 0), 0u) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\f'), 2);
  // Page by page: the heading and the counts, the row percentages, the column percentages.
  const std::size_t second_page = first.find('\f');
  // The two form feeds split the file into the pages of the counts, the row percentages and the
  // column percentages.
  const std::size_t third_page = first.find('\f', second_page + 1);
  EXPECT_NE(first.substr(0, second_page).find("   Total\r\n"), std::string::npos);
  EXPECT_NE(first.substr(second_page, third_page - second_page).find("Row percentages"), std::string::npos);
  EXPECT_NE(first.substr(third_page).find("Column percentages"), std::string::npos);
  // A form feed follows a CR LF, and the next line holds 69 spaces and "Page    2".
  EXPECT_NE(first.find("\r\n\f" + std::string(69, ' ') + "Page    2\r\n"), std::string::npos);

  // A second tabulation goes on from a new page, and the first stays.
  append_tabulations(solutions, {tabulation}, {TableView::COUNTS}, 0);
  const std::string both = read_file("tabs.01");
  // The second call appends: the new file begins with every byte of the first.
  EXPECT_EQ(both.rfind(first, 0), 0u);
  // The appended part opens with a form feed, then the run's title line again, 14 characters in
  // all.
  EXPECT_EQ(both.substr(first.size(), 14), "\f01 Shoppers\r\n");
}

class ClustabFormTest : public ConsoleTest {
 protected:
  ClustabFormTest() { write_text("respid.01", RESPID); }
  // Keys are queued with keys().press before the form runs and taken by it in order; run_form
  // returns the status ending_status reports once the form ends.
  int run_form() { return ending_status([] { tabulate_solutions_form(); }); }
  // Screens are logged at every wait for a key across all run_form calls of a test, so later runs
  // are counted on from an earlier size; at() throws where fewer waits happened.
  const ScreenState& wait(std::size_t i) { return keys().log().screens_at_key_waits.at(i); }
  TempFolder folder_;
};

TEST_F(ClustabFormTest, TheRunHereAndItsFirstTwoSolutions) {
  write_control(2, 4);
  keys().press(KEY_END);  // the run number already stands in its field
  keys().press('2');
  keys().press('3');
  keys().press(KEY_END);
  keys().press('x');
  EXPECT_EQ(run_form(), 0);
  // Run 1 is the only respid file here, so its number is in the field at the first wait.
  EXPECT_EQ(trimmed_row(wait(0), 3, 3), "The solutions of run 1.");
  EXPECT_EQ(trimmed_row(wait(0), 5, 3), "Run number (1 - 20)            :");  // blank while typed
  // END on the run brings the counts, the next two waits show the row and then the column
  // percentages, and the form then comes back with 2 and 3, the first two solutions, in its
  // fields.
  const ScreenState& counts = wait(1);
  EXPECT_EQ(trimmed_row(counts, 2), "         TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS   (Cluster 0 = outliers)");
  // Row 1 of 2 against 3 clusters: 101, 102 and 108 in cluster 1 and 103 in cluster 3, 4 in all.
  EXPECT_EQ(trimmed_row(counts, 7), "  1 |     0     3     0     1 |     4");
  EXPECT_EQ(trimmed_row(counts, 21, 3), "The counts and both percentages are appended to tabs.01.");
  EXPECT_EQ(trimmed_row(wait(2), 3), "         Row percentages: each row adds up to 100");
  EXPECT_EQ(trimmed_row(wait(3), 3), "         Column percentages: each column adds up to 100");
  EXPECT_EQ(trimmed_row(wait(4), 7, 3), "respid.01: 10 respondents, the solutions of 2 to 4 clusters.");
  EXPECT_EQ(trimmed_row(wait(4), 9, 36), "2");
  EXPECT_EQ(trimmed_row(wait(4), 10, 36), "3");
  const std::string tabs = read_file("tabs.01");
  // One tabulation writes all three views to tabs.01, as the screen said at the counts.
  EXPECT_NE(tabs.find("Column percentages"), std::string::npos);
}

TEST_F(ClustabFormTest, ChosenSolutionsAndTheirLimits) {
  write_control(2, 4);
  // ENTER keeps the run; 7 is no solution of it; END takes a number only once ENTER has.
  for (std::uint16_t key : {KEY_ENTER, std::uint16_t{'7'}, KEY_ENTER, std::uint16_t{'2'}, KEY_ENTER, std::uint16_t{'4'},
                            KEY_ENTER, KEY_END, KEY_ESC, std::uint16_t{'x'}}) {
    keys().press(key);
  }
  EXPECT_EQ(run_form(), 0);
  // The single beep is for 7, which is no number of clusters of run 1; the screen after it names
  // the range the run holds.
  EXPECT_EQ(keys().log().beeps, 1);
  EXPECT_EQ(trimmed_row(wait(3), 18, 3), "Run 1 holds the solutions of 2 to 4 clusters.");
  // At the ninth wait, after END, the table is 2 against 4 clusters; its Total row matches the
  // count table traced for RESPID.
  EXPECT_EQ(trimmed_row(wait(8), 2), "         TABULATION OF 2 GROUP vs 4 GROUP SOLUTIONS   (Cluster 0 = outliers)");
  EXPECT_EQ(trimmed_row(wait(8), 10), "Total     2     2     2     1     3 |    10");
}

TEST_F(ClustabFormTest, AsksForTheFirstNumberOfClustersWhenTheRunDoesNotSay) {
  // No control file: 9 leaves no room for three solutions, 3 does.
  // The only run here is read at the start, so the question comes first.
  for (std::uint16_t key : {std::uint16_t{'9'}, KEY_ENTER, std::uint16_t{'3'}, KEY_ENTER, KEY_END, KEY_END, std::uint16_t{'x'}}) {
    keys().press(key);
  }
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(0), 18, 3), "respid.01 holds 3 solutions, and control.00 does not say how many clusters");
  EXPECT_EQ(trimmed_row(wait(0), 19, 3), "they have.");
  EXPECT_EQ(trimmed_row(wait(0), 21, 3), "Clusters of its first solution :");
  // 9 is refused with the range three solutions leave, 2 to 8, the same message
  // first_clusters_refusal gives.
  EXPECT_EQ(trimmed_row(wait(2), 18, 3), "\"respid.01\" holds 3 solutions: the first has from 2 to 8 clusters.");
  // After 3 is accepted the solutions have 3 to 5 clusters, and the table is of the first two, 3
  // against 4.
  EXPECT_EQ(trimmed_row(wait(4), 7, 3), "respid.01: 10 respondents, the solutions of 3 to 5 clusters.");
  EXPECT_EQ(trimmed_row(wait(5), 2), "         TABULATION OF 3 GROUP vs 4 GROUP SOLUTIONS   (Cluster 0 = outliers)");
}

// A record of RESPID's run: solutions of 2 to 4 clusters of 10 respondents each, two
// replications agreeing 50 %, the 4-cluster one under the minimum size of 3.
RunRecord shoppers_record() {
  RunRecord record;
  record.run = default_run(1, "Shoppers", 100, 1);
  record.run.min_cluster_size = 3;
  record.respondents = 10;
  record.labels = {"v"};
  for (int k = 2; k <= 4; ++k) {
    SectionFigures section;
    section.clusters = k;
    section.replications = {{1, 2, 3, 50.0}, {2, 2, 3, 50.0}};
    section.agreement = {{std::nullopt, 50.0}, {50.0, std::nullopt}};
    section.reproducibility = 50.0;
    section.mean_agreement = 50.0;
    // Sizes are 10 / k each with the rest outliers: 5 and 5 with 0 for k = 2, three of 3 with 1
    // for k = 3, four of 2 with 2 for k = 4, the only section under min_cluster_size 3.
    section.sizes.assign(static_cast<std::size_t>(k), 10 / k);
    section.outliers = 10 - k * (10 / k);
    section.means.assign(static_cast<std::size_t>(k), {1.0});
    section.grand_means = {1.0};
    section.f_ratios = {2.0};
    section.overall_f = 2.0;
    // 30 + k, so the 4-cluster section shows 34.00.
    section.variance_explained = 30.0 + k;
    if (k > 2) {
      // k rows of k + 1 zeros, one cell of which then holds all 10 respondents.
      section.previous_table.assign(static_cast<std::size_t>(k), std::vector<int>(static_cast<std::size_t>(k) + 1, 0));
      section.previous_table[1][1] = 10;  // every respondent, as a record must hold them
    }
    record.sections.push_back(section);
  }
  return record;
}

// W on a table shows every solution of the run side by side from its record; without a record
// it says why.
TEST_F(ClustabFormTest, WFromATableComparesEverySolution) {
  write_control(2, 4);
  for (std::uint16_t key : {KEY_END, std::uint16_t{'w'}, std::uint16_t{' '}, KEY_END, std::uint16_t{'x'}}) {
    keys().press(key);
  }
  const RunRecord record = shoppers_record();
  // The record is written after the keys are queued but before the form runs, so it is there when
  // W reads it.
  write_text("solutions.01.json", run_record_text(record));
  EXPECT_EQ(run_form(), 0);
  const ScreenState& overview = wait(2);
  EXPECT_EQ(trimmed_row(overview, 0), "Which number of clusters: run 1, Shoppers");
  // Screen row 3 must equal the second line of the overview table built from the same record.
  EXPECT_EQ(trimmed_row(overview, 3), overview_table_lines(solution_overview(record))[1]);
  // Four clusters of 2 of the 10 respondents and 2 outliers: under the minimum of 3, marked.
  EXPECT_EQ(trimmed_row(overview, 5), "  4*          50.00     50.00      2.00     34.00        2   20.00        2");
  // W also writes its comparison to whichk.01.
  EXPECT_NE(read_file("whichk.01").find("Which number of clusters"), std::string::npos);

  // Without the record, W says why.
  std::remove("solutions.01.json");
  for (std::uint16_t key : {KEY_END, std::uint16_t{'w'}, std::uint16_t{' '}, KEY_END, std::uint16_t{'x'}}) {
    keys().press(key);
  }
  // Waits go on counting from the first run, so the second run's screens are found from this size.
  const std::size_t before = keys().log().screens_at_key_waits.size();
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(before + 2), 18, 3).rfind("solutions.01.json is not in this folder", 0), 0u);
}

TEST_F(ClustabFormTest, MFromATableMergesTheSolutionsIntoTheSurvey) {
  write_control(2, 4);
  // Of the survey's three rows, 101 and 107 are respondents of the run and 999 is not.
  write_text("survey.csv", "id,v\r\n101,1\r\n999,2\r\n107,3\r\n");
  // The table, M; the survey, its first column and the merged file's name are offered. END
  // asks, another key goes back to the entries, END and ENTER merge; a key goes back to the
  // table, ESC from there to the form and from the form to the Main Menu.
  for (std::uint16_t key : {KEY_END, std::uint16_t{'m'}, KEY_END, KEY_UP, KEY_END, KEY_ENTER, KEY_ENTER, KEY_ESC,
                            KEY_ESC}) {
    keys().press(key);
  }
  EXPECT_EQ(run_form(), 0);
  // The key line of the table, at the second wait, offers M with W, H and T.
  EXPECT_EQ(trimmed_row(wait(1), 24), " W which k, M merge, H HTML report, T typing tool, F1 help, ESC others.");
  const ScreenState& entries = wait(2);
  EXPECT_EQ(trimmed_row(entries, 1, 22), "MERGE THE SOLUTIONS INTO THE SURVEY");
  EXPECT_EQ(trimmed_row(entries, 3, 3), "respid.01: 10 respondents, the solutions of 2 to 4 clusters.");
  EXPECT_EQ(trimmed_row(entries, 5, 3), "Survey file                    : survey.csv");
  EXPECT_EQ(trimmed_row(entries, 6, 3), "Respondent number column       : id");
  EXPECT_EQ(trimmed_row(entries, 7, 3), "Merged survey (.csv .xlsx .sav): survey-segments.csv");
  EXPECT_EQ(trimmed_row(entries, 10, 3), "appends k2 to k4: each respondent's cluster, 0 for an outlier, left");
  EXPECT_EQ(trimmed_row(wait(3), 18, 3), "Merge into survey.csv and write survey-segments.csv?");
  EXPECT_EQ(trimmed_row(wait(3), 24), " F1 for help, or ESC to go back to the table without merging.");
  EXPECT_EQ(trimmed_row(wait(4), 5, 36), "survey.csv");  // back at the entries
  const ScreenState& merged = wait(6);
  EXPECT_EQ(trimmed_row(merged, 14, 3), "Wrote survey-segments.csv: survey.csv with the columns k2 to k4 appended.");
  EXPECT_EQ(trimmed_row(merged, 16, 3), "Rows of the survey: 3.");
  // Only the row of 999 is left empty; 10 respondents less 101 and 107 leave 8 without a row.
  EXPECT_EQ(trimmed_row(merged, 18, 3), "Rows of respondents the run did not cluster, left empty: 1.");
  EXPECT_EQ(trimmed_row(merged, 20, 3), "Respondents of the run without a row in the survey: 8.");
  EXPECT_EQ(trimmed_row(merged, 24), " Press any key to go back to the table, or F1 for help.");
  EXPECT_EQ(trimmed_row(wait(7), 2), "         TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS   (Cluster 0 = outliers)");
  // 101 is in cluster 1 of every solution, 107 is an outlier in all three, and 999 gets three
  // empty cells.
  EXPECT_EQ(read_file("survey-segments.csv"), "id,v,k2,k3,k4\r\n101,1,1,1,1\r\n999,2,,,\r\n107,3,0,0,0\r\n");
}

// With several surveys in the folder the merge offers the profile's survey and respondent column,
// then its own last entries: a second merged file needs no typing but its name.
TEST_F(ClustabFormTest, MOffersTheProfilesSurveyThenItsOwnLastEntries) {
  write_control(2, 4);
  write_text("survey.csv", "id,v\r\n101,1\r\n107,3\r\n");
  write_text("other.csv", "x\r\n1\r\n");
  // A "clusprof" entry names the survey and its respondent column, so the merge offers them
  // although two surveys are in the folder.
  write_text(FORM_STATE_FILE_NAME, form_state_text({{"clusprof", {{"survey", "survey.csv"}, {"respondent", "id"}}}}));
  // After M the two ENTERs keep the offered survey and column, KEY_CLEAR_TO_END empties the
  // offered name, and "merged.csv" is typed in its place.
  for (std::uint16_t key : {KEY_END, std::uint16_t{'m'}, KEY_ENTER, KEY_ENTER, KEY_CLEAR_TO_END}) keys().press(key);
  for (const char c : std::string("merged.csv")) keys().press(static_cast<std::uint16_t>(c));
  for (std::uint16_t key : {KEY_ENTER, KEY_END, KEY_ENTER, KEY_ENTER, std::uint16_t{'m'}, KEY_ESC, KEY_ESC, KEY_ESC}) {
    keys().press(key);
  }
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(read_file("merged.csv"), "id,v,k2,k3,k4\r\n101,1,1,1,1\r\n107,3,0,0,0\r\n");
  const ScreenState& first = wait(2);
  EXPECT_EQ(trimmed_row(first, 5, 3), "Survey file                    : survey.csv");
  EXPECT_EQ(trimmed_row(first, 6, 3), "Respondent number column       : id");
  EXPECT_EQ(trimmed_row(first, 7, 3), "Merged survey (.csv .xlsx .sav): survey-segments.csv");
  const auto& waits = keys().log().screens_at_key_waits;
  // The search runs back from the last screen, so it finds the second opening of M, whose name
  // field shows merged.csv from the first merge.
  const auto again_at = std::find_if(waits.rbegin(), waits.rend(), [](const ScreenState& screen) {
    return trimmed_row(screen, 1, 22) == "MERGE THE SOLUTIONS INTO THE SURVEY";
  });
  ASSERT_NE(again_at, waits.rend());
  const ScreenState& again = *again_at;  // M's entries the second time
  EXPECT_EQ(trimmed_row(again, 5, 3), "Survey file                    : survey.csv");
  EXPECT_EQ(trimmed_row(again, 6, 3), "Respondent number column       : id");
  EXPECT_EQ(trimmed_row(again, 7, 3), "Merged survey (.csv .xlsx .sav): merged.csv");
}

// The form opens with the last table's solutions; those the run no longer has are not offered.
TEST_F(ClustabFormTest, TheFormOffersTheLastTablesSolutions) {
  write_control(2, 4);
  // Rows 4 and columns 3 are both solutions of run 1, so the first table is 4 against 3, and the
  // entries stay as they were.
  write_text(FORM_STATE_FILE_NAME, form_state_text({{"clustab", {{"run", "1"}, {"rows", "4"}, {"columns", "3"}}}}));
  for (std::uint16_t key : {KEY_END, KEY_ESC, KEY_ESC}) keys().press(key);
  EXPECT_EQ(run_form(), 0);
  EXPECT_NE(screen_text(wait(1)).find("TABULATION OF 4 GROUP vs 3 GROUP SOLUTIONS"), std::string::npos);
  EXPECT_EQ(remembered_entries("clustab"), (FormEntries{{"run", "1"}, {"rows", "4"}, {"columns", "3"}}));
  // With rows 9, which the run does not hold, the form falls back to its first two solutions, 2
  // against 3.
  write_text(FORM_STATE_FILE_NAME, form_state_text({{"clustab", {{"run", "1"}, {"rows", "9"}, {"columns", "3"}}}}));
  const std::size_t before = keys().log().screens_at_key_waits.size();
  for (std::uint16_t key : {KEY_END, KEY_ESC, KEY_ESC}) keys().press(key);
  EXPECT_EQ(run_form(), 0);
  EXPECT_NE(screen_text(wait(before + 1)).find("TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS"), std::string::npos);
}

// Without entries of its own or of a profile, the merge offers the survey the run was prepared
// from, among several in the folder.
TEST_F(ClustabFormTest, MOffersTheSurveyTheRunWasPreparedFrom) {
  write_control(2, 4);
  write_text("survey.csv", "id,v\r\n101,1\r\n107,3\r\n");
  write_text("other.csv", "x\r\n1\r\n");
  // A prep record for run 1 naming survey.csv by its file identity, so the merge can offer it
  // among the two surveys.
  write_text("prep.01.json", prep_record_text({1, *file_identity_of("survey.csv"), std::nullopt}));
  for (std::uint16_t key : {KEY_END, std::uint16_t{'m'}, KEY_ESC, KEY_ESC, KEY_ESC}) keys().press(key);
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(2), 5, 3), "Survey file                    : survey.csv");
  EXPECT_EQ(trimmed_row(wait(2), 6, 3), "Respondent number column       : id");
  // An unreadable record is passed over, and the survey field stays blank.
  write_text("prep.01.json", "{");  // a damaged record offers nothing
  const std::size_t before = keys().log().screens_at_key_waits.size();
  for (std::uint16_t key : {KEY_END, std::uint16_t{'m'}, KEY_ESC, KEY_ESC, KEY_ESC}) keys().press(key);
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(before + 2), 5, 3), "Survey file                    :");
}

// H on a table writes the run's HTML report from its record, or says why it cannot.
TEST_F(ClustabFormTest, HFromATableWritesTheReportPage) {
  write_control(2, 4);
  for (std::uint16_t key : {KEY_END, std::uint16_t{'h'}, KEY_ESC, KEY_ESC}) keys().press(key);
  EXPECT_EQ(run_form(), 0);
  // Without solutions.01.json, H says so on row 21 and writes no report.
  EXPECT_EQ(trimmed_row(wait(2), 21, 3).rfind("solutions.01.json is not in this folder", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists("report.01.html"));

  write_text("solutions.01.json", run_record_text(shoppers_record()));
  for (std::uint16_t key : {KEY_END, std::uint16_t{'h'}, KEY_ESC, KEY_ESC}) keys().press(key);
  const std::size_t before = keys().log().screens_at_key_waits.size();
  EXPECT_EQ(run_form(), 0);
  // With the record, H writes report.01.html and names the command to open it.
  EXPECT_EQ(trimmed_row(wait(before + 2), 21, 3), "Wrote report.01.html here; open it in a browser: xdg-open report.01.html");
  EXPECT_NE(read_file("report.01.html").find("<title>Run 1: Shoppers</title>"), std::string::npos);
}

// The name typed for the merged survey chooses its kind: here a workbook, with the run's record.
TEST_F(ClustabFormTest, MWritesAWorkbookWhenTheNameTypedEndsInXlsx) {
  write_control(2, 4);
  write_text("survey.csv", "id,v\r\n101,1\r\n107,3\r\n");
  RunRecord record;
  record.run = default_run(1, "Shoppers", 100, 1);
  record.respondents = 10;
  record.labels = {"v"};
  // The sizes and outliers of RESPID's solutions.
  const std::vector<std::vector<int>> sizes = {{4, 4}, {3, 3, 3}, {2, 2, 1, 3}};
  const std::vector<int> outliers = {2, 1, 2};
  for (int k = 2; k <= 4; ++k) {
    SectionFigures section;
    section.clusters = k;
    section.replications = {{1, 2, 3, std::nullopt}};
    section.agreement = {{std::nullopt}};
    section.sizes = sizes[static_cast<std::size_t>(k - 2)];
    section.outliers = outliers[static_cast<std::size_t>(k - 2)];
    section.means.assign(static_cast<std::size_t>(k), {1.0});
    section.grand_means = {1.0};
    section.f_ratios = {2.0};
    if (k > 2) {
      section.previous_table.assign(static_cast<std::size_t>(k), std::vector<int>(static_cast<std::size_t>(k) + 1, 0));
      section.previous_table[1][1] = 10;  // every respondent, as a record must hold them
    }
    record.sections.push_back(section);
  }
  write_text("solutions.01.json", run_record_text(record));
  for (std::uint16_t key : {KEY_END, std::uint16_t{'m'}, KEY_ENTER, KEY_ENTER}) keys().press(key);
  // One DEL for each character of the offered name empties the field before the new name is typed.
  for (std::size_t i = 0; i < std::string("survey-segments.csv").size(); ++i) keys().press(KEY_DEL);  // the name offered goes
  for (const char c : std::string("merged.xlsx")) keys().press(static_cast<std::uint16_t>(c));
  for (std::uint16_t key : {KEY_ENTER, KEY_END, KEY_ENTER, KEY_ENTER, KEY_END, std::uint16_t{'x'}}) keys().press(key);
  EXPECT_EQ(run_form(), 0);
  const auto& waits = keys().log().screens_at_key_waits;
  const auto written = std::find_if(waits.begin(), waits.end(), [](const ScreenState& screen) {
    return trimmed_row(screen, 14, 3) == "Wrote merged.xlsx: survey.csv with the columns k2 to k4 appended.";
  });
  EXPECT_NE(written, waits.end());
  // An xlsx workbook is a zip archive, whose bytes begin "PK"; the offered CSV name is never
  // written.
  EXPECT_EQ(read_file("merged.xlsx").substr(0, 2), "PK");
  EXPECT_FALSE(file_exists("survey-segments.csv"));
}

// The merged file offered for the one survey of the folder is of a kind its survey can give.
TEST_F(ClustabFormTest, MOffersAMergedFileOfAKindTheSurveyCanGive) {
  const struct {
    const char* survey;
    const char* offered;
  } cases[] = {
      {"survey.sav", "survey-segments.sav"},
      {"survey.zsav", "survey-segments.sav"},
      {"study.dta", "study-segments.xlsx"},
      {"firms.SAS7BDAT", "firms-segments.xlsx"},
  };
  // Each case has a survey of its own kind alone in its folder: .sav and .zsav give a .sav, while
  // .dta and .SAS7BDAT, in capitals, give an .xlsx.
  for (const auto& c : cases) {
    TempFolder folder;
    write_text("respid.01", RESPID);
    write_control(2, 4);
    write_text(c.survey, "");
    const std::size_t before = keys().log().screens_at_key_waits.size();
    for (std::uint16_t key : {KEY_END, std::uint16_t{'m'}, KEY_END, KEY_END, KEY_END, std::uint16_t{'x'}}) keys().press(key);
    EXPECT_EQ(run_form(), 0);
    // The offered name stands at column 36 of screen row 7, the merged-survey field.
    EXPECT_EQ(trimmed_row(wait(before + 2), 7, 36), c.offered) << c.survey;
  }
}

TEST_F(ClustabFormTest, RunsThatCannotBeTabulated) {
  // Run 2 has one respondent and one solution, and no control.00 exists, so two runs are offered.
  write_text("respid.02", "   101  1\r\n");
  for (std::uint16_t key : {std::uint16_t{'3'}, KEY_ENTER, std::uint16_t{'2'}, KEY_ENTER, KEY_END, std::uint16_t{'x'}}) {
    keys().press(key);
  }
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(0), 3, 3), "Runs with solutions in this folder: 1, 2.");
  // 3 has no respid file; after it, 2 is refused because one solution has nothing to be tabulated
  // against.
  EXPECT_EQ(trimmed_row(wait(2), 18, 3), "There is no \"respid.03\" in this folder: run 3 has not been run here.");
  EXPECT_EQ(trimmed_row(wait(4), 18, 3), "\"respid.02\" holds only one solution: there is no other to tabulate it");
  EXPECT_EQ(trimmed_row(wait(4), 19, 3), "against.");
  // A refused run writes no printer file.
  EXPECT_FALSE(testing::file_exists("tabs.02"));
}

}  // namespace
}  // namespace korvan
