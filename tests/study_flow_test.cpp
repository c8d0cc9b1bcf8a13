// The study flow from a prepared run to its reports: the run's counts written into control.00,
// the random sample, the check before a batch, the reports split into runs and pages, and what a
// batch did.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/control_file.h"
#include "output/folder_lock.h"
#include "formats/data_file.h"
#include "formats/labels_file.h"
#include "prep/data_preparation.h"
#include "survey/prep_error.h"
#include "prep/respondent_sample.h"
#include "study/batch_check.h"
#include "study/batch_outcome.h"
#include "study/report_files.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// --- control.00 filled in by the preparation ---

TEST(RunCounts, AMissingRunOrFileIsAddedWithNewRunValuesAndTheTitle) {
  TempFolder folder;
  // set_run_counts takes the run, its respondents, its variables and the title a new run is given;
  // with no control.00 it creates the file holding that single run.
  ASSERT_TRUE(set_run_counts(3, 600, 12, "survey.csv").saved);
  RunControl expected = new_run_defaults(3, DEFAULT_SCREEN_COLOR);
  expected.title = "survey.csv";
  expected.respondents = 600;
  expected.variables = 12;
  expected.min_cluster_size = 30;  // 5 % of 600
  EXPECT_EQ(read_file("control.00"), format_run_lines(expected));

  // A second run goes in run-number order; the first stays as it was.
  ASSERT_TRUE(set_run_counts(1, 50, 4, std::string(70, 'x') + "\xc3\xa9").saved);
  RunTable table;
  // The table is indexed by run number minus one: table[0] is run 1 and table[2] is run 3.
  load_control_file(table);
  EXPECT_EQ(table[0].title, std::string(60, 'x'));
  EXPECT_EQ(table[0].respondents, 50);
  // 5 % of 50 is 2.5, rounded up to 3.
  EXPECT_EQ(table[0].min_cluster_size, 3);  // 5 % of 50, rounded up
  EXPECT_EQ(table[2].title, "survey.csv");
  // Run 1 now comes first in the file, as a line of exactly 60 characters ended by CRLF.
  EXPECT_EQ(read_file("control.00").substr(0, 62), std::string(60, 'x') + "\r\n");
}

TEST(RunCounts, AnExistingRunKeepsItsTitleAndEveryOtherValue) {
  TempFolder folder;
  RunControl other = default_run(1, "Other run", 100, 5);
  RunControl mine = default_run(3, "My own title", 20, 2);
  mine.min_clusters = 3;
  mine.max_clusters = 6;
  mine.replications = 2;
  mine.color = 30;
  mine.outlier_distance = 0;
  write_text("control.00", control_file_text({other, mine}));
  // The title given here is ignored for an existing run; only respondents and variables change, so
  // min_cluster_size keeps its old value and is not worked out again from 600.
  ASSERT_TRUE(set_run_counts(3, 600, 12, "survey.csv").saved);
  mine.respondents = 600;
  mine.variables = 12;
  EXPECT_EQ(read_file("control.00"), control_file_text({other, mine}));
}

TEST(RunCounts, ARunningBatchKeepsTheFileAsItWas) {
  TempFolder folder;
  write_text("control.00", control_file_text({default_run(3, "Kept", 20, 2)}));
  const std::string before = read_file("control.00");
  const FolderLock batch = FolderLock::try_lock();
  ASSERT_EQ(batch.state(), FolderLock::State::HELD);
  // A lock held by this same process counts as a running batch; the refusal comes back in the
  // outcome with a reason, not as an exception, and the file is unchanged.
  const SaveOutcome outcome = set_run_counts(3, 600, 12, "survey.csv");
  EXPECT_FALSE(outcome.saved);
  EXPECT_EQ(outcome.reason, "a batch is running in this folder");
  EXPECT_EQ(read_file("control.00"), before);
}

// A preparation of "export.csv" with its respondent numbers in column "id".
PrepRequest export_request(int run_number, const std::string& variables) {
  PrepRequest request;
  request.csv_path = "export.csv";
  request.run_number = run_number;
  request.respondent_column = "id";
  // The variables are given as one text, which may name a span such as "a-b", so a single entry
  // can stand for several columns.
  request.variables = {variables};
  return request;
}

TEST(RunCounts, ThePreparationSaysWhatItWrote) {
  TempFolder folder;
  std::string csv = "id,a,b\n";
  for (int r = 1; r <= 12; ++r) csv += std::to_string(r) + "," + std::to_string(r % 3) + "," + std::to_string(r % 5) + "\n";
  write_text("export.csv", csv);
  const PrepRequest request = export_request(3, "a-b");
  const PrepSummary summary = prepare_data(request);
  // The message states what was written: 12 respondents and the 2 variables covered by "a-b".
  EXPECT_EQ(record_run_in_control(request, summary), "control.00: run 3 now has 12 respondents and 2 variables");
  EXPECT_TRUE(check_batch().empty());

  const FolderLock batch = FolderLock::try_lock();
  try {
    // With the folder locked, recording the run throws a PrepError saying which files were already
    // written and that control.00 was left as it was.
    record_run_in_control(request, summary);
    ADD_FAILURE() << "a held folder was written";
  } catch (const PrepError& error) {
    EXPECT_EQ(std::string(error.what()),
              "clusdat.03 and labels.03 are written, but control.00 is not changed: a batch is running in this folder.");
  }
}

// --- the random sample ---

TEST(RandomSample, TheSameSeedDrawsTheSameDifferentPositionsInOrder) {
  // sample_positions(total, count, seed) returns count distinct positions below total in ascending
  // order, and the same seed always draws the same ones.
  const std::vector<std::size_t> drawn = sample_positions(1000, 300, 7);
  EXPECT_EQ(drawn, sample_positions(1000, 300, 7));
  EXPECT_NE(drawn, sample_positions(1000, 300, 8));
  ASSERT_EQ(drawn.size(), 300u);
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
  EXPECT_EQ(std::set<std::size_t>(drawn.begin(), drawn.end()).size(), 300u);
  EXPECT_LT(drawn.back(), 1000u);
  // Pinned: the generator and the choice are this program's own, so that another machine or
  // another standard library draws the same respondents.
  EXPECT_EQ(sample_positions(10, 3, 1), (std::vector<std::size_t>{4, 7, 8}));
  // Asking for all 5 of 5, or for 9 of 5, gives every position, so a count larger than the total
  // is capped rather than refused.
  EXPECT_EQ(sample_positions(5, 5, 3), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(sample_positions(5, 9, 3).size(), 5u);
}

TEST(RandomSample, EveryPositionIsEquallyLikely) {
  // 20,000 draws of 1 of 4: each position about 5,000 times; a biased choice (the top of the
  // generator's range folded in) would not show at this size, but a wrong one would.
  std::vector<int> counts(4);
  // One draw of 1 of 4 for each of 20,000 seeds; the standard deviation of a count is about 61, so
  // 300 allows nearly five of them either side of 5,000.
  for (std::uint64_t seed = 0; seed < 20000; ++seed) ++counts[sample_positions(4, 1, seed).front()];
  for (const int count : counts) EXPECT_NEAR(count, 5000, 300);
}

TEST(RandomSample, ThePreparationWritesTheSampledRespondentsWithTheirOwnValues) {
  TempFolder folder;
  std::string csv = "id,a\n";
  // Respondent ids run 101 to 140 and each value is its row number, so a written record shows both
  // its id and the row it came from.
  for (int r = 1; r <= 40; ++r) csv += std::to_string(100 + r) + "," + std::to_string(r) + "\n";
  write_text("export.csv", csv);
  PrepRequest request = export_request(1, "a");
  request.sample = 10;
  request.seed = 42;
  const PrepSummary summary = prepare_data(request);
  EXPECT_EQ(summary.respondents, 10);
  EXPECT_EQ(summary.sampled_from, 40);
  const std::vector<std::string> lines = summary_lines(summary);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Drew a random sample of 10 of the 40 respondents (seed 42)."),
            lines.end());
  DataFile file;
  DataFileHeader header;
  // DataFile opens run 1's data file by number; read_respondent reads one variable's value and the
  // id, and returns 1 while a respondent was read.
  ASSERT_TRUE(file.open(1) && file.read_data_header(header));
  std::vector<std::size_t> positions;
  float value = 0;
  std::int32_t id = 0;
  while (file.read_respondent(1, &value, id) == 1) {
    EXPECT_EQ(id, 100 + static_cast<int>(value));  // each respondent keeps its own value
    // A value of r was in row r, position r − 1, so the written order must equal the drawn
    // positions, ascending.
    positions.push_back(static_cast<std::size_t>(value) - 1);
  }
  EXPECT_EQ(positions, sample_positions(40, 10, 42));
}

TEST(RandomSample, ASampleMayComeFromMoreRespondentsThanTheEngineTakes) {
  TempFolder folder;
  std::string csv = "id,a\n";
  // 32,050 rows exceed the 32,000 respondents a run may hold, yet a sample of 300 drawn from them
  // is accepted.
  for (int r = 1; r <= 32050; ++r) csv += std::to_string(r) + ",1\n";
  write_text("export.csv", csv);
  PrepRequest request = export_request(1, "a");
  request.sample = 300;
  EXPECT_EQ(prepare_data(request).respondents, 300);
}

// --- the check before a batch ---

void write_run_files(int run, int respondents, int variables, int labels) {
  // Every respondent gets ids from 1 and a value of 1.0 for each variable; the labels count is set
  // separately so that it can disagree with the variables.
  std::vector<RespondentRecord> records;
  for (int r = 0; r < respondents; ++r) records.push_back({r + 1, std::vector<float>(static_cast<std::size_t>(variables), 1.0f)});
  // File names carry the run number in two digits, as clusdat.03.
  write_text("clusdat." + std::string(run < 10 ? "0" : "") + std::to_string(run),
             data_file_bytes(plain_data_header(variables), records));
  write_text("labels." + std::string(run < 10 ? "0" : "") + std::to_string(run),
             labels_file_text(std::vector<std::string>(static_cast<std::size_t>(labels), "label")));
}

std::vector<std::string> problem_texts() {
  std::vector<std::string> texts;
  for (const BatchProblem& problem : check_batch()) texts.push_back(problem.text);
  return texts;
}

TEST(BatchCheck, NamesEveryRunThatWouldStopTheBatch) {
  TempFolder folder;
  std::vector<RunControl> runs;
  // Eight runs, each of 20 respondents and 3 variables in control.00; run 2 is given no files at
  // all, and run 8 uses start strategy 5.
  for (int run = 1; run <= 8; ++run) runs.push_back(default_run(run, "Run", 20, 3));
  runs[7].start_strategy = 5;
  runs[7].replications = 1;
  write_text("control.00", control_file_text(runs));
  write_run_files(1, 20, 3, 3);  // sound
  write_run_files(3, 20, 4, 4);  // another number of variables
  write_run_files(4, 20, 3, 2);  // a label short
  std::remove("labels.04");
  write_run_files(4, 20, 3, 3);
  write_text("labels.04", labels_file_text({"a", "b"}));
  write_run_files(5, 20, 3, 3);
  std::remove("labels.05");
  write_run_files(6, 5, 3, 3);  // fewer respondents than the 10 clusters
  write_run_files(7, 20, 3, 3);
  // Run 7's data file is replaced by one respondent whose second value, 2e30, lies beyond what the
  // engine takes.
  write_text("clusdat.07", data_file_bytes(plain_data_header(3), {{1, {1.0f, 2e30f, 1.0f}}}));
  write_run_files(8, 20, 3, 3);  // strategy 5 without its initial solution
  // Problems come in run order, and a run may have several, as run 2 with both files missing.
  EXPECT_EQ(problem_texts(), (std::vector<std::string>{
                                 "Run 2: clusdat.02 is missing.",
                                 "Run 2: labels.02 is missing.",
                                 "Run 3: clusdat.03 holds 4 variables; control.00 says 3.",
                                 "Run 3: labels.03 holds 4 labels; control.00 says 3 variables.",
                                 "Run 4: labels.04 holds 2 labels; control.00 says 3 variables.",
                                 "Run 5: labels.05 is missing.",
                                 "Run 6: clusdat.06 holds 5 respondents, fewer than 10 clusters.",
                                 "Run 7: clusdat.07, record 1 (respondent 1), variable 2: a value beyond the engine's limit.",
                                 "Run 8: clusinit.08 is missing; start strategy 5 reads it.",
                             }));
  for (const BatchProblem& problem : check_batch()) {
    // Each problem text starts with the run number it carries; the six-character prefix fits the
    // one-digit runs used here.
    EXPECT_EQ(problem.text.substr(0, 6), "Run " + std::to_string(problem.run_number) + ":");
  }
}

// A file that is there but may not be read is named with the reason, not as missing; one that
// may not be written serves, as nothing writes to it.
TEST(BatchCheck, FilesThatCannotBeReadAreNotCalledMissing) {
  TempFolder folder;
  testing::as_unprivileged(folder, [] {
    std::vector<RunControl> runs = {default_run(1, "Run", 20, 3), default_run(2, "Run", 20, 3)};
    runs[1].start_strategy = 5;
    runs[1].replications = 1;
    write_text("control.00", control_file_text(runs));
    write_run_files(1, 20, 3, 3);
    write_run_files(2, 20, 3, 3);
    write_text("clusinit.02", "1 1\n");
    // Read-only files raise no problem, so the check only needs to read them.
    for (const char* name : {"clusdat.01", "labels.01", "clusdat.02", "labels.02", "clusinit.02"}) ::chmod(name, 0444);
    EXPECT_EQ(problem_texts(), std::vector<std::string>{});
    // With every permission taken away, each file is named with the system's reason; clusinit.02
    // keeps the clause that says why it is needed.
    for (const char* name : {"clusdat.01", "labels.02", "clusinit.02"}) ::chmod(name, 0000);
    EXPECT_EQ(problem_texts(), (std::vector<std::string>{
                                   "Run 1: clusdat.01 cannot be opened: Permission denied.",
                                   "Run 2: labels.02 cannot be opened: Permission denied.",
                                   "Run 2: clusinit.02 cannot be opened: Permission denied; start strategy 5 reads it.",
                               }));
  });
}

TEST(BatchCheck, ControlFileProblems) {
  TempFolder folder;
  // With no control.00 the check returns that single problem and nothing about any run.
  EXPECT_EQ(problem_texts(), std::vector<std::string>{"control.00 is missing: set up the runs with option 1."});
  // A run saved with only its title has 0 respondents, which lies outside 1 to 32000.
  RunControl saved_with_title_only = default_run(2, "Title only", 0, 0);
  write_text("control.00", control_file_text({saved_with_title_only}));
  EXPECT_EQ(problem_texts(), std::vector<std::string>{"Run 2: respondents 0 is outside 1 to 32000 in control.00."});
  // An empty control.00 exists but yields no run, so the check reports that its first run cannot
  // be read.
  write_text("control.00", "");
  EXPECT_EQ(problem_texts(), std::vector<std::string>{"control.00: its first run cannot be read."});
}

// --- reports split into runs and pages ---

TEST(ReportFiles, NamesAndRunNumbers) {
  // Only a known report name with a two-digit run from 01 to 20 yields a run number: a single
  // digit, 00, a data file, a trailing character and respid all give 0.
  for (const auto& [name, run] : std::vector<std::pair<std::string, int>>{
           {"clusout.03", 3}, {"summary.20", 20}, {"tabs.01", 1}, {"profile.11", 11}, {"whichk.02", 2},
           {"clusout.3", 0}, {"clusout.00", 0}, {"clusdat.03", 0}, {"clusout.03x", 0}, {"respid.03", 0}}) {
    EXPECT_EQ(report_run_number(name), run) << name;
  }
}

// The start of a second page: the line end, a form feed, and the page-number line of 67 spaces
// followed by the page number.
const std::string PAGE_BREAK = "\r\n\f" + std::string(67, ' ') + "  Page    2\r\n";

TEST(ReportFiles, EachRunsReportStartsAtItsHeading) {
  const std::string first = "03 Shoppers\r\nNumber of observations =  600    Mon\r\nbody" + PAGE_BREAK +
                            " 3 clusters\r\n   Run Ended:    Mon\r\n\f\r\n";
  const std::string cut_by_end = "03 Shoppers\r\nNumber of observations =  600    Tue\r\nstopped here\r\n";
  const std::string last = "03 Shoppers again\r\nNumber of observations =  600    Wed\r\nend\r\n";
  const std::string clusout = first + cut_by_end + last;
  // A new report of run 3 starts at each heading line "03 …"; cut_by_end has no "Run Ended"
  // trailer, yet the next heading still begins a new report.
  EXPECT_EQ(report_starts(clusout, 3),
            (std::vector<std::size_t>{0, first.size(), first.size() + cut_by_end.size()}));
  // When no heading of run 4 is found, the whole text counts as a single report starting at 0.
  EXPECT_EQ(report_starts(clusout, 4), std::vector<std::size_t>{0});

  // The summary's heading follows a blank line and a date; tables start from a new page.
  const std::string summary_run = "\r\n 3 Shoppers\r\nMon Dec 07\r\nNumber of observations =  600\r\n\r\nend\r\n\f\r\n";
  // The second summary starts at summary_run.size() + 2, after its leading blank line, whose CRLF
  // is 2 bytes.
  EXPECT_EQ(report_starts(summary_run + summary_run, 3), (std::vector<std::size_t>{0, summary_run.size() + 2}));
  const std::string table = "03 Shoppers\r\nTabulation    Mon\r\n 3 |  12\r\n";
  // A table's report starts at the form feed that precedes its heading, so the second start is
  // table.size(), where the "\f" sits.
  EXPECT_EQ(report_starts(table + "\f" + table, 3), (std::vector<std::size_t>{0, table.size()}));
}

TEST(ReportFiles, PagesStartAtFormFeeds) {
  // Lines split at CRLF, and a form feed begins a page; the tab after the five letters of "third"
  // pads to column 8, and the control byte \x01 becomes "?".
  const PagedLines paged = paged_lines("\f\r\nfirst\r\nsecond" + PAGE_BREAK + "third\tx\r\n\x01\r\n");
  EXPECT_EQ(paged.lines, (std::vector<std::string>{"", "first", "second", std::string(67, ' ') + "  Page    2", "third   x", "?"}));
  // Page starts are line indexes: 0 for the leading form feed, and 3 for the page-number line
  // after PAGE_BREAK's form feed.
  EXPECT_EQ(paged.page_starts, (std::vector<int>{0, 3}));
}

// --- what a batch did ---

class BatchOutcomeTest : public ::testing::Test {
 protected:
  // Runs 1 and 3 are set up; clusout.01 already ends with an old "Run Ended" trailer, and the
  // snapshot of the report files is taken through its text form.
  void SetUp() override {
    write_text("control.00", control_file_text({default_run(1, "One", 20, 3), default_run(3, "Three", 20, 3)}));
    write_text("clusout.01", "old report\r\n   Run Ended:  Mon\r\n");
    write_text("tabs.02", "a table\r\n");
    before_ = parse_report_snapshot(report_snapshot_text());
  }
  // Rewrites the whole file with text added at its end.
  static void append(const std::string& name, const std::string& text) { write_text(name, read_file(name) + text); }
  // The member is built before SetUp runs, so SetUp's files are written in the temporary folder.
  TempFolder folder_;
  std::vector<ReportFileInfo> before_;
};

TEST_F(BatchOutcomeTest, Finished) {
  const std::string one = "01 One\r\n   Run Ended:  Tue\r\n";
  const std::string three = "03 Three\r\n   Run Ended:  Tue\r\n";
  append("clusout.01", one);
  write_text("clusout.03", three);
  write_text("summary.03", "x");
  write_text("tabs.02", "another table\r\n");
  // Passing 0 as the second argument gives a finished batch; the reports are compared with before_
  // to see what grew.
  const BatchOutcome outcome = batch_outcome(before_, 0);
  EXPECT_EQ(outcome.end, BatchEnd::FINISHED);
  EXPECT_EQ(outcome.completed, (std::vector<int>{1, 3}));
  std::vector<std::string> grown;
  for (const GrownReport& report : outcome.reports) grown.push_back(report.now.name + " " + std::to_string(report.added));
  // Each added count is the growth in bytes: tabs.02 went from 9 to 15 bytes, so it shows 6, even
  // though control.00 has no run 2.
  EXPECT_EQ(grown, (std::vector<std::string>{"clusout.01 " + std::to_string(one.size()),
                                             "tabs.02 6", "clusout.03 " + std::to_string(three.size()),
                                             "summary.03 1"}));
  EXPECT_EQ(outcome_lines(outcome).front(), "The batch has finished. Runs 1 and 3 were completed.");
}

TEST_F(BatchOutcomeTest, StoppedByEndOrOnAnErrorNamesTheRunInHand) {
  // Change time saved so that clusout.01 can later be set back to look untouched.
  const auto untouched = std::filesystem::last_write_time("clusout.01");
  append("clusout.01", "01 One\r\n   Run Ended:  Tue\r\n");
  write_text("clusout.03", "03 Three\r\nhalf way\r\n");
  // clusout.03 grew without a trailer, so run 3 was in hand when the batch was stopped, while run
  // 1's new trailer marks it completed.
  const BatchOutcome by_end = batch_outcome(before_, 0);
  EXPECT_EQ(by_end.end, BatchEnd::STOPPED_BY_END);
  EXPECT_EQ(by_end.run_in_hand, 3);
  EXPECT_EQ(outcome_lines(by_end).front(), "The batch was stopped by the End key during run 3. Run 1 was completed.");

  // An error before the first run's report was opened (its data file missing): the old report's
  // trailer does not count.
  std::remove("clusout.03");
  write_text("clusout.01", "old report\r\n   Run Ended:  Mon\r\n");
  // Content and change time are both restored, so clusout.01 does not count as grown, whatever
  // second the clock has reached since.
  std::filesystem::last_write_time("clusout.01", untouched);  // as it was, whenever the second turned
  // With 1 as the second argument and no report grown, the outcome is an error in the first run,
  // and the old trailer in clusout.01 completes nothing.
  const BatchOutcome on_error = batch_outcome(before_, 1);
  EXPECT_EQ(on_error.end, BatchEnd::STOPPED_ON_ERROR);
  EXPECT_EQ(on_error.run_in_hand, 1);
  EXPECT_TRUE(on_error.reports.empty());
  EXPECT_EQ(outcome_lines(on_error).front(), "The batch stopped on an error in run 1. No run was completed.");
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// A new run's minimum cluster size: 5 % of its respondents, rounded up, at least 2.
TEST(RunCounts, NewRunsMinimumClusterSizeIsFivePercent) {
  // 5 % rounded up, floored at 2: 40 gives 2, 41 gives 2.05 and so 3, 601 gives 30.05 and so 31,
  // while 0 and 1 still give 2.
  const std::pair<int, int> cases[] = {{0, 2}, {1, 2}, {20, 2}, {40, 2}, {41, 3}, {600, 30}, {601, 31}, {32000, 1600}};
  for (const auto& [respondents, minimum] : cases) EXPECT_EQ(default_min_cluster_size(respondents), minimum) << respondents;
}

}  // namespace
}  // namespace korvan
