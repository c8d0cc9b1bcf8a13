// The screens around a batch, driven by scripted keys: the report viewer and its list, the screen
// before a batch that would stop, and the screen after a batch.
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/screen.h"
#include "study/batch_check_screen.h"
#include "study/batch_end_screen.h"
#include "study/report_viewer.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Each test queues its keys first and then calls the screen under test. The screen reads the keys
// in order, and a snapshot is logged each time it waits for a key, so snapshot i is what stood on
// screen before the i-th key (counting from 0) was read.
class StudyScreenTest : public ConsoleTest {
 protected:
  // Keys are only queued here. They must all be pressed before the screen function is called,
  // because that call consumes them.
  void press(const std::vector<std::uint16_t>& keys_in_order) {
    for (const std::uint16_t key : keys_in_order) keys().press(key);
  }
  // Each character is queued as its own code, so "/needle" is seven keys: the slash and six
  // letters.
  void type(const std::string& text) {
    for (const char c : text) keys().press(static_cast<std::uint16_t>(c));
  }
  const std::vector<ScreenState>& screens() { return keys().log().screens_at_key_waits; }
  // at() throws for a wait index past the last snapshot, so a miscounted index fails the test
  // instead of reading past the log.
  std::string screen_at(std::size_t wait) { return screen_text(screens().at(wait)); }
  // Access and modification times are both set to when. This gives the report list a fixed
  // newest-first order whatever order the files were written in.
  static void set_modified(const std::string& name, std::time_t when) {
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(name.c_str(), &times), 0);
  }
  TempFolder folder_;
};

// Two runs' reports in one file; the newer one has three pages, "needle" on pages 2 and 3.
std::string two_reports() {
  // The older report is 4 lines, followed by a form-feed line. The newer report is 68 lines: 2
  // heading lines, 30 first-page lines (3-32), the page 2 heading on 33 with the needle on 35,
  // fillers 36-65, and the page 3 heading on 66 with NEEDLE on 67. The whole file is 4 + 1 + 68 =
  // 73 lines.
  std::string text = "03 Older batch\r\nNumber of observations =  600    Mon\r\nold text\r\n   Run Ended:  Mon\r\n\f\r\n";
  text += "03 Newer batch\r\nNumber of observations =  600    Tue\r\n";
  for (int line = 1; line <= 30; ++line) text += "first page line " + std::to_string(line) + "\r\n";
  text += "\f" + std::string(67, ' ') + "  Page    2\r\nsecond page\r\nthe needle here\r\n";
  for (int line = 1; line <= 30; ++line) text += "filler " + std::to_string(line) + "\r\n";
  text += "\f" + std::string(67, ' ') + "  Page    3\r\nthird page, another NEEDLE\r\nlast line\r\n";
  return text;
}

TEST_F(StudyScreenTest, ViewerShowsTheNewestReportAndSearchesPagesAndGoesBack) {
  write_text("clusout.03", two_reports());
  type("/needle");
  // The snapshot indices below count these keys after the seven typed ones.
  press({KEY_ENTER, 'n', 'n', 'g', '3', KEY_ENTER, 'g', '9', KEY_ENTER, KEY_END, KEY_HOME, 'E', 'A', KEY_ESC});
  // The call returns only after the last key, Esc, and is true because the file exists.
  ASSERT_TRUE(view_report_file("clusout.03"));
  // No keys left means every queued key was read, so the snapshot indices below line up with the
  // keys.
  EXPECT_EQ(keys().keys_left(), 0u);

  const std::string opened = screen_at(0);
  EXPECT_EQ(trimmed_row(screens()[0], 0, 1), "clusout.03  report 2 of 2  page 1 of 3  lines 1-22 of 68");
  EXPECT_EQ(trimmed_row(screens()[0], 1), "03 Newer batch");
  EXPECT_EQ(opened.find("Older batch"), std::string::npos);
  EXPECT_NE(trimmed_row(screens()[0], 24).find("/ search"), std::string::npos);
  EXPECT_NE(trimmed_row(screens()[0], 24).find("Esc back"), std::string::npos);

  // The first match stands at the top, marked, and is named below.
  const std::size_t found = 1 + 6 + 1;  // '/', six letters, Enter
  EXPECT_EQ(trimmed_row(screens()[found], 1), "the needle here");
  EXPECT_EQ(screens()[found].cells[1][0].attribute, ATTRIBUTE_REVERSE);
  EXPECT_EQ(trimmed_row(screens()[found], 23, 1), "Found \"needle\" on line 35.");
  // n finds the next match, whatever its capitals, then says there is none.
  EXPECT_EQ(trimmed_row(screens()[found + 1], 23, 1), "Found \"needle\" on line 67.");
  EXPECT_NE(trimmed_row(screens()[found + 2], 23).find("is not found"), std::string::npos);
  EXPECT_EQ(keys().log().beeps, 2);  // that miss, and page 9 below

  // g 3 goes to the third page; a page the report lacks is refused.
  const std::size_t page_three = found + 2 + 3;
  EXPECT_EQ(trimmed_row(screens()[page_three], 0, 1), "clusout.03  report 2 of 2  page 3 of 3  lines 66-68 of 68");
  // Three keys later 'g', '9' and Enter have been read. The page is refused, which gives the
  // second beep.
  EXPECT_EQ(trimmed_row(screens()[page_three + 3], 23, 1), "There is no page 9; this report has 3.");
  EXPECT_NE(screen_at(page_three + 4).find("last line"), std::string::npos);  // End
  EXPECT_EQ(trimmed_row(screens()[page_three + 5], 1), "03 Newer batch");    // Home
  // E shows the earlier report alone, A the whole file.
  EXPECT_EQ(trimmed_row(screens()[page_three + 6], 0, 1), "clusout.03  report 1 of 2  page 1 of 1  lines 1-4 of 4");
  EXPECT_EQ(trimmed_row(screens()[page_three + 6], 1), "03 Older batch");
  // A shows all 73 lines on 4 pages, one for the older report and three for the newer.
  EXPECT_EQ(trimmed_row(screens()[page_three + 7], 0, 1), "clusout.03  all 2 reports  page 1 of 4  lines 1-22 of 73");
}

TEST_F(StudyScreenTest, ViewerHelpAndQuit) {
  write_text("summary.01", "\r\n 1 Run\r\nMon\r\nNumber of observations =  10\r\n");
  // F1 opens help, 'x' leaves it, and q quits the viewer; that makes snapshots 1 and 2 the help
  // and the viewer again.
  press({KEY_F1, 'x', 'q'});
  ASSERT_TRUE(view_report_file("summary.01"));
  EXPECT_NE(screen_at(1).find("THE REPORT VIEWER: KEYS"), std::string::npos);
  EXPECT_NE(screen_at(2).find("summary.01  report 1 of 1"), std::string::npos);
  // A file that does not exist is not opened, so the call returns false without reading any key.
  EXPECT_FALSE(view_report_file("clusout.09"));
}

TEST_F(StudyScreenTest, ReportListIsNewestFirstAndOpensTheChosenReport) {
  write_text("clusout.01", "01 One\r\nNumber of observations = 5\r\nin clusout one\r\n");
  write_text("tabs.02", "02 Two\r\nTabulation\r\nin tabs two\r\n");
  write_text("clusdat.01", "not a report");
  // These are seconds since the epoch. tabs.02 gets the later time, so it is listed first.
  set_modified("clusout.01", 1000000000);
  set_modified("tabs.02", 1100000000);
  // Down moves to clusout.01 and Enter opens it (snapshot 2). The first Esc returns to the list
  // (snapshot 3) and the second leaves it.
  press({KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC});
  view_reports();
  const std::string list = screen_at(0);
  EXPECT_LT(list.find("tabs.02"), list.find("clusout.01"));
  // clusdat.01 has a report-like ending but is expected to stay out of the list.
  EXPECT_EQ(list.find("clusdat.01"), std::string::npos);
  EXPECT_NE(list.find("1-2 of 2, newest first"), std::string::npos);
  EXPECT_NE(screen_at(2).find("in clusout one"), std::string::npos);
  EXPECT_NE(screen_at(3).find("REPORTS IN THIS FOLDER"), std::string::npos);
}

TEST_F(StudyScreenTest, ReportListInAFolderWithoutReports) {
  // With no reports, Enter has nothing to open, and Esc leaves the list.
  press({KEY_ENTER, KEY_ESC});
  view_reports();
  EXPECT_NE(screen_at(0).find("There are no reports here yet"), std::string::npos);
}

TEST_F(StudyScreenTest, TheBatchWouldStopScreenRunsAnywayOrGoesBack) {
  const std::vector<BatchProblem> problems{{3, "Run 3: clusdat.03 is missing."}, {3, "Run 3: labels.03 is missing."}};
  // F1 shows help, the space leaves it, and r confirms the batch even though it would stop.
  press({KEY_F1, ' ', 'r'});
  EXPECT_TRUE(confirm_batch(problems));
  // Each problem gets its own row, starting at row 5, in the order given.
  EXPECT_EQ(trimmed_row(screens()[0], 5, 3), "Run 3: clusdat.03 is missing.");
  EXPECT_EQ(trimmed_row(screens()[0], 6, 3), "Run 3: labels.03 is missing.");
  EXPECT_NE(screen_at(0).find("R runs the batch anyway."), std::string::npos);
  EXPECT_NE(screen_at(1).find("BEFORE THE BATCH: HELP"), std::string::npos);
  press({KEY_ENTER, KEY_ESC});  // Enter alone does not start a batch that would stop
  EXPECT_FALSE(confirm_batch(problems));
}

BatchOutcome finished_run_three() {
  BatchOutcome outcome;
  outcome.runs = {3};
  outcome.completed = {3};
  // The end screen's table shows each entry's first and last numbers: 1234 and 1234 for
  // clusout.03, 99 and 50 for summary.03.
  outcome.reports = {{{"clusout.03", 1234, 0}, 1234}, {{"summary.03", 99, 0}, 50}};
  return outcome;
}

TEST_F(StudyScreenTest, AfterTheBatchTheReportsAreListedAndOpen) {
  write_text("clusout.03", two_reports());
  // Snapshot 1 is clusout.03 opened by Enter, 2 the end screen again, 3 after Down, 4 summary.03,
  // 5 the end screen, and 6 the message after W.
  press({KEY_ENTER, KEY_ESC, KEY_DOWN, KEY_ENTER, KEY_ESC, 'W', KEY_ESC});
  // Written after the keys are queued but before the call, which is enough because the file is
  // only read when Enter opens it.
  write_text("summary.03", "\r\n 3 Newer batch\r\nTue\r\nNumber of observations =  600\r\nthe summary\r\n");
  show_batch_end(finished_run_three(), folder_.path().string());
  EXPECT_EQ(keys().keys_left(), 0u);
  const std::string shown = screen_at(0);
  EXPECT_NE(shown.find("THE BATCH HAS FINISHED"), std::string::npos);
  EXPECT_NE(shown.find("The batch has finished. Run 3 was completed."), std::string::npos);
  EXPECT_EQ(trimmed_row(screens()[0], 8, 5), "clusout.03       1234       1234");
  EXPECT_EQ(trimmed_row(screens()[0], 9, 5), "summary.03         99         50");
  EXPECT_NE(shown.find("Esc returns to the Main Menu"), std::string::npos);
  EXPECT_EQ(shown.find("HTML"), std::string::npos);  // no report writer installed
  EXPECT_NE(screen_at(1).find("clusout.03  report 2 of 2"), std::string::npos);
  EXPECT_NE(screen_at(4).find("the summary"), std::string::npos);
  // W without the run's record says why.
  EXPECT_NE(screen_at(6).find("solutions.03.json"), std::string::npos);
}

TEST_F(StudyScreenTest, AfterTheBatchHWritesTheRunsHtmlReportWhereItsProgramIsInstalled) {
  const std::string programs = folder_.path().string();
  // The script prints report.$2.html. The expected report.03.html shows the run number reaches it
  // as "03" in its second argument.
  write_text("clusreport", "#!/bin/sh\necho \"Wrote report.$2.html\"\n");
  ::chmod("clusreport", 0755);
  press({'H', KEY_ESC});
  // The programs folder passed here holds clusreport, which is what makes the H key appear.
  show_batch_end(finished_run_three(), programs);
  EXPECT_NE(screen_at(0).find("H HTML report"), std::string::npos);
  // Where the page is and how to open it.
  EXPECT_EQ(trimmed_row(screens()[1], 20, 3),
            "The HTML report of run 3 is written to report.03.html in this folder; open");
  EXPECT_EQ(trimmed_row(screens()[1], 21, 3), "it in a web browser, as with: xdg-open report.03.html");
}

TEST_F(StudyScreenTest, AfterTheBatchWAppendsTheRunsSolutionsToWhichk) {
  std::filesystem::copy_file(std::string(KORVAN_FIXTURES) + "/engine_batch/expected/solutions.01.json",
                             "solutions.01.json");
  BatchOutcome outcome;
  outcome.runs = {1};
  outcome.completed = {1};
  outcome.reports = {{{"clusout.01", 1234, 0}, 1234}};
  // Snapshot 1 follows W, 2 follows Esc, and 3 is the help opened by F1.
  press({'W', KEY_ESC, KEY_F1, KEY_ESC, KEY_ESC});
  show_batch_end(outcome, folder_.path().string());
  EXPECT_NE(screen_at(1).find("Which number of clusters: run 1"), std::string::npos);
  EXPECT_NE(read_file("whichk.01").find("Which number of clusters"), std::string::npos);
  EXPECT_NE(screen_at(3).find("also appended to whichk.NN"), std::string::npos);
}

TEST_F(StudyScreenTest, AfterABatchStoppedOnAnError) {
  BatchOutcome outcome;
  outcome.end = BatchEnd::STOPPED_ON_ERROR;
  outcome.runs = {1, 3};
  outcome.completed = {1};
  // run_in_hand names the run the error stopped in, so it appears as run 3 even though only run 1
  // completed.
  outcome.run_in_hand = 3;
  press({KEY_ESC});
  show_batch_end(outcome, folder_.path().string());
  EXPECT_NE(screen_at(0).find("THE BATCH STOPPED ON AN ERROR"), std::string::npos);
  EXPECT_NE(screen_at(0).find("The batch stopped on an error in run 3. Run 1 was completed."), std::string::npos);
  EXPECT_NE(screen_at(0).find("No report was written in this batch."), std::string::npos);
}

TEST_F(StudyScreenTest, WithoutAReportOnlyTheKeysThatActAreOffered) {
  BatchOutcome outcome;
  // A batch that completed no run and wrote no report.
  outcome.end = BatchEnd::STOPPED_BY_END;
  outcome.runs = {1};
  outcome.run_in_hand = 1;
  const std::string programs = folder_.path().string();
  write_text("clusreport", "#!/bin/sh\necho \"Wrote report.$2.html\"\n");
  ::chmod("clusreport", 0755);
  // W and H are pressed even though they are not offered; F1 then shows help at snapshot 3.
  press({'W', 'H', KEY_F1, KEY_ESC, KEY_ESC});
  show_batch_end(outcome, programs);
  const std::string first = screen_at(0);
  EXPECT_EQ(first.find("W which"), std::string::npos) << first;
  EXPECT_EQ(first.find("HTML"), std::string::npos);
  EXPECT_NE(first.find("V all reports"), std::string::npos);
  // W and H do nothing: the same screen, no message, no page written.
  EXPECT_EQ(screen_at(1), first);
  EXPECT_EQ(screen_at(2), first);
  EXPECT_FALSE(file_exists("whichk.01") || file_exists("report.01.html"));
  // The help lists no W key either, since W has nothing to act on here.
  EXPECT_EQ(screen_at(3).find("W  "), std::string::npos);
  EXPECT_EQ(screen_at(3).find("whichk"), std::string::npos);
}

}  // namespace
}  // namespace korvan
