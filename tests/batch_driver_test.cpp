/*
 * Tests the batch driver end to end. Each test writes control, data and label files, then runs
 * run_batch with RecordingSteps in place of the clustering steps. It checks the order of the
 * driver's calls, the report files byte for byte, and the console screens the test console
 * captures at each key wait. The fixture pins the clock and sets TZ to UTC so the dated report
 * lines are fixed. run() turns a ProgramEnd into its status, so error ends can be compared like
 * normal returns. Keys queued in advance answer the driver's pauses and error screens.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "console/console_session.h"
#include "formats/control_file.h"
#include "output/folder_lock.h"
#include "engine/batch_driver.h"
#include "formats/data_file.h"
#include "engine/engine_fail.h"
#include "engine/engine_steps.h"
#include "formats/file_names.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

constexpr std::time_t MONDAY_MORNING = 1796634303;  // Mon Dec 07 09:05:03 2026 UTC
// The report text of MONDAY_MORNING under TZ=UTC, with the reports' CRLF line end.
const std::string DATE = "Mon Dec 07 09:05:03 2026\r\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The line that starts a numbered page of the main report.
std::string new_page(int number) {
  // The page number is right-aligned in four places. Page 2 gives a blank line, a form feed, 67
  // spaces and "  Page    2".
  char tail[32];
  std::snprintf(tail, sizeof tail, "  Page %4d\r\n", number);
  return "\r\n\f" + std::string(67, ' ') + tail;
}

// Stands in for the clustering steps: records the calls, marks the reports where each step
// writes, and takes the screen as it stands during chosen reclassifications.
class RecordingSteps final : public ClusteringSteps {
 public:
  // Each override appends a token and a space, such as "dist2 " for a distance-based start at k 2.
  // The tests compare the whole string.
  std::string calls;
  // Returned by profile_clusters; one test sets -2 and expects the batch to end after that
  // profile.
  int profile_result = 0;
  std::vector<ScreenState> screens;  // during each reclassification

  void start_distance_based(const RunState&, const EngineSettings&, EngineTables&, int k) override { calls += "dist" + std::to_string(k) + " "; }
  void draw_sample(const RunState& run, EngineTables&) override { calls += "sample" + std::to_string(run.sample_size) + " "; }
  void start_hierarchical(const RunState&, EngineTables&, int k) override { calls += "hier" + std::to_string(k) + " "; }
  void start_density_based(const RunState&, EngineTables&, int k) override { calls += "dens" + std::to_string(k) + " "; }
  void start_a_priori(const RunState&, EngineTables&, int k) override { calls += "apriori" + std::to_string(k) + " "; }
  ReclassifyResult reclassify(const ReclassifyInput& input, ReplicationTables&, WorkSplitter&,
                              const PassReport&) override {
    // Counted per section, because adopt_replicate resets it. Each section of a run with two
    // replications therefore reads "recl0 recl1".
    const int replication = replication_++;
    calls += "recl" + std::to_string(replication) + " ";
    screens.push_back(console_state());
    // The first value is 10 * k + replication, such as 21 for replication 1 at k 2, so every call
    // returns a different value.
    return {static_cast<std::int16_t>(10 * input.k + replication), 0};
  }
  // Writes markers into both reports so the expected files show where choosing happens. It returns
  // k % 2, 0 at k 2 and 1 at k 3, and the call string then shows adopt2:1 and adopt3:2.
  int choose_replicate(RunState& run, BatchPages&, EngineTables&, SectionState&, int k) override {
    calls += "choose ";
    run.clusout.printf("COMPARE %d", k);
    run.summary.printf("BEST %d", k % 2 + 1);
    return k % 2;
  }
  void adopt_replicate(RunState&, const SectionState&, int k, int chosen) override {
    replication_ = 0;
    calls += "adopt" + std::to_string(k) + ":" + std::to_string(chosen) + " ";
  }
  void relabel_solution(RunState&, int k) override { calls += "relabel" + std::to_string(k) + " "; }
  // Writes PROFILE k to both reports and returns profile_result.
  int profile_clusters(RunState& run, BatchPages&, SectionState&, const EngineSettings&, int k) override {
    calls += "profile" + std::to_string(k) + " ";
    run.clusout.printf("PROFILE %d", k);
    run.summary.printf("PROFILE %d", k);
    return profile_result;
  }
  // The token carries respondents_present, which the tests expect to equal each data file's record
  // count: 6, then 5.
  void save_respondent_ids(const RunState& run) override { calls += "respid" + std::to_string(run.respondents_present) + " "; }
  void tabulate_solutions(RunState& run, BatchPages&) override {
    calls += "tabulate | ";
    run.clusout.printf("TABULATE %d", run.control.run_number);
  }

 private:
  int replication_ = 0;  // of the section in hand
};

// Respondent numbers start at 500, and each record holds `variables` values of 1.5.
std::vector<RespondentRecord> records(int count, int variables) {
  std::vector<RespondentRecord> list;
  for (int r = 0; r < count; ++r) list.push_back({500 + r, std::vector<float>(static_cast<std::size_t>(variables), 1.5f)});
  return list;
}

class BatchDriverTest : public ConsoleTest {
 protected:
  // TZ is UTC so local time matches DATE. The clock reads now_ through `this`, so a test can move
  // the time after construction. argument_count 2 is the start that the first test expects to
  // leave the screen blank without a video reset.
  BatchDriverTest() {
    setenv("TZ", "UTC", 1);
    tzset();
    engine_ = std::make_unique<EngineState>();
    engine_->settings.argument_count = 2;
    engine_->settings.clock = [this] { return now_; };
  }

  // Run 1: six respondents of two variables, 2 to 3 clusters, 2 replications, 20 lines a page.
  // Run 2: five respondents of three variables, 2 clusters, 1 replication, 4 lines a page.
  void write_two_run_batch(int pause = 0) {
    RunControl first = default_run(1, "First run", 500, 2);
    first.max_clusters = 3;
    first.replications = 2;
    first.lines_per_page = 20;
    first.pause_each_screen = static_cast<std::int16_t>(pause);
    RunControl second = default_run(2, "Second run", 500, 3);
    second.max_clusters = 2;
    second.replications = 1;
    second.start_strategy = 1;
    second.lines_per_page = 4;
    second.color = 112;
    second.outlier_distance = 0;
    write_text("control.00", control_file_text({first, second}));
    write_file("clusdat.01", data_file_bytes({1, 0, 1, 2}, records(6, 2)));
    write_text("labels.01", "alpha\r\nbeta\r\n");
    write_file("clusdat.02", data_file_bytes(plain_data_header(3), records(5, 3)));
    write_text("labels.02", "a\r\nb\r\nc\r\n");
  }

  // A ProgramEnd thrown by an error screen or by END becomes its status, 0 or 1 in these tests.
  int run() {
    try {
      return run_batch(*engine_, steps_);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
  }

  TempFolder folder_;
  std::unique_ptr<EngineState> engine_;
  RecordingSteps steps_;
  std::time_t now_ = MONDAY_MORNING;
};

TEST_F(BatchDriverTest, TwoRunBatchWritesHeadersPagesAndTrailers) {
  write_two_run_batch();
  EXPECT_EQ(run(), 0);
  // Per run, the driver makes one section for each k with a start, reclassifications, a choice, an
  // adoption and a profile, then saves ids and tabulates. Run 2, with its single replication and
  // start strategy 1, makes no sample, hierarchical start or choice. relabel appears only at k 3.
  EXPECT_EQ(steps_.calls,
            "dist2 sample6 hier2 recl0 recl1 choose adopt2:1 profile2 "
            "dist3 sample6 hier3 recl0 recl1 choose adopt3:2 relabel3 profile3 "
            "respid6 tabulate | "
            "dist2 recl0 adopt2:1 profile2 respid5 tabulate | ");

  // COMPARE and the start name share one line because choose_replicate prints no line end. Page
  // breaks fall by run 1's 20 lines a page.
  EXPECT_EQ(read_file("clusout.01"),
            "01 First run\r\nNumber of observations =    6    " + DATE +
                "Number of variables    =    2\r\n"
                "Preprocessing options:  Standardizing  Weighting \r\n"
                "Outlier criterion:          3\r\n"
                "Min Desired Cluster Size    1\r\n"
                "Number of clusters     =    2\r\n"
                "COMPARE 2  Distance-based Start.\r\n\r\n" +
                new_page(2) + new_page(3) + "PROFILE 2" + new_page(4) +
                "\r\nNumber of clusters     =    3\r\n"
                "COMPARE 3  Hierarchical Start.\r\n\r\n" +
                new_page(5) + new_page(6) + "PROFILE 3" + new_page(7) + "TABULATE 1" +
                "\r\n\r\n   Run Ended:                    " + DATE + "\r\n\f\r\n");
  // The summary puts BEST on the "Number of clusters" line and has no page breaks.
  EXPECT_EQ(read_file("summary.01"),
            "\r\n 1 First run\r\n" + DATE +
                "Number of observations =    6\r\n"
                "Number of variables    =    2\r\n"
                "Preprocessing options:  Standardizing  Weighting \r\n"
                "Outlier criterion:          3\r\n"
                "Min Desired Cluster Size    1\r\n\r\n"
                "\r\n\r\nNumber of clusters     =    2BEST 1  Distance-based Start.\r\nPROFILE 2"
                "\r\n\r\nNumber of clusters     =    3BEST 2  Hierarchical Start.\r\nPROFILE 3"
                "\r\n" + DATE + "\r\n\f\r\n");
  // Run 2 continues the page numbers; at 4 lines a page every break starts a page.
  EXPECT_EQ(read_file("clusout.02"),
            "02 Second run\r\nNumber of observations =    5    " + DATE +
                "Number of variables    =    3\r\n"
                "Preprocessing options:   None \r\n"
                "Outlier criterion:          0\r\n"
                "Min Desired Cluster Size    1" +
                new_page(8) + "\r\nNumber of clusters     =    2" + new_page(9) +
                "  Distance-based Start.\r\n\r\n" + new_page(10) + new_page(11) + "PROFILE 2" +
                new_page(12) + "TABULATE 2" + "\r\n\r\n   Run Ended:                    " + DATE + "\r\n\f\r\n");
  EXPECT_EQ(read_file("summary.02"),
            "\r\n 2 Second run\r\n" + DATE +
                "Number of observations =    5\r\n"
                "Number of variables    =    3\r\n"
                "Preprocessing options:   None \r\n"
                "Outlier criterion:          0\r\n"
                "Min Desired Cluster Size    1\r\n\r\n"
                "\r\n\r\nNumber of clusters     =    2  Distance-based Start.\r\nPROFILE 2"
                "\r\n" + DATE + "\r\n\f\r\n");
  // Started with an argument: the screen is left blank in the last run's colour.
  EXPECT_EQ(testing::ConsoleTest::text_at(0, 0), "");
  EXPECT_EQ(attribute_at(12, 40), 112);
  // No video reset with argument_count 2; the rerun below, with argument_count 1, makes exactly
  // one.
  EXPECT_EQ(keys().log().video_resets, 0);

  // The same batch again appends a second report after the first.
  const std::string first_summary = read_file("summary.02");
  // A fresh EngineState reruns the same control file. The reports are appended to, so summary.02
  // then holds its first report twice.
  engine_ = std::make_unique<EngineState>();
  engine_->settings.argument_count = 1;
  engine_->settings.clock = [this] { return now_; };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_file("summary.02"), first_summary + first_summary);
  EXPECT_EQ(keys().log().video_resets, 1);
}

TEST_F(BatchDriverTest, ProgressScreenAndTimeEstimate) {
  write_two_run_batch();
  int calls = 0;
  // Every clock read advances one minute, so the estimate below depends on how often the driver
  // reads the clock.
  engine_->settings.clock = [&] { return MONDAY_MORNING + 60 * calls++; };
  EXPECT_EQ(run(), 0);
  // The screen during run 1's second replication of its first section.
  const ScreenState& screen = steps_.screens[1];
  EXPECT_EQ(trimmed_row(screen, 0), "");
  EXPECT_EQ(trimmed_row(screen, 1).substr(0, 35), "  Number of observations =    6    ");
  EXPECT_EQ(trimmed_row(screen, 2), "  Number of variables    =    2    Replication # 2     Hierarchical Start");
  EXPECT_EQ(trimmed_row(screen, 3), "  Number of clusters     =    2");
  EXPECT_EQ(trimmed_row(screen, 4), "  Number of replications =    2");
  EXPECT_EQ(trimmed_row(screen, 6), "  Iterations per Replication:      0");  // replication 1's
  // Row 24 is the status line, painted in 0x70 from column 0 through column 79.
  EXPECT_EQ(trimmed_row(screen, 24), std::string(20, ' ') + "Press the END key to terminate run.");
  EXPECT_EQ(screen.cells[24][0].attribute, 0x70);
  EXPECT_EQ(screen.cells[24][79].attribute, 0x70);
  // Headers at minute 0, run start at minute 1, estimate at minute 2: one minute for 2 of the
  // 10 work units (k 2 and 3, two replications each).
  EXPECT_EQ(trimmed_row(screen, 1, 35), "Est Total Minutes:  5.0; To Go:  4.0");
  // The estimate takes attribute 0x70 across columns 34 to 74, with attribute 31 on either side.
  EXPECT_EQ(screen.cells[1][33].attribute, 31);
  EXPECT_EQ(screen.cells[1][34].attribute, 0x70);
  EXPECT_EQ(screen.cells[1][74].attribute, 0x70);
  EXPECT_EQ(screen.cells[1][75].attribute, 31);
  // No estimate before the first replication of a run.
  EXPECT_EQ(trimmed_row(steps_.screens[0], 1).size(), 31u);
  EXPECT_EQ(trimmed_row(steps_.screens[0], 2, 35), "Replication # 1     Distance-based Start");
  // Run 2 (one replication): its only section is its first, so no estimate at all.
  EXPECT_EQ(trimmed_row(steps_.screens[4], 1).size(), 31u);
  // Index 4 is run 2's only reclassification, after run 1's four, and it shows run 2's colour 112.
  EXPECT_EQ(steps_.screens[4].cells[10][10].attribute, 112);
}

TEST_F(BatchDriverTest, EndAtThePauseEndsTheBatchAndCleansUp) {
  write_two_run_batch(1);
  // Group and id files 1 to 10 are planted so the test can check that ending at the pause deletes
  // them.
  for (int i = 1; i <= 10; ++i) {
    write_text(group_file_name(i), "x");
    write_text(id_file_name(i), "x");
  }
  keys().type_ahead('q');  // typed during the section: discarded, not taken as the answer
  // END answers the first pause, which comes once run 1's first section is done.
  keys().press(KEY_END);
  EXPECT_EQ(run(), 0);
  // Nothing after the first adoption is called, so the batch ends at that pause.
  EXPECT_EQ(steps_.calls, "dist2 sample6 hier2 recl0 recl1 choose adopt2:1 ");
  const ScreenState& pause = keys().log().screens_at_key_waits.back();
  // The chosen start is printed where the progress rows left the cursor (after the last
  // replication's count of iterations), and the prompt starts the next line.
  EXPECT_EQ(screen_row_text(pause, 6).substr(32, 30), "   0   0 Distance-based Start.");
  EXPECT_EQ(screen_row_text(pause, 7).substr(0, 27), " Press any key to continue.");
  EXPECT_EQ(pause.cursor_row, 7);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_FALSE(file_exists(group_file_name(i)));
    EXPECT_FALSE(file_exists(id_file_name(i)));
  }
  // Run 2 never starts, so its report is never created.
  EXPECT_FALSE(file_exists("clusout.02"));
  // The reports end where the batch stopped, without a trailer.
  EXPECT_TRUE(ends_with(read_file("clusout.01"), "COMPARE 2  Distance-based Start.\r\n\r\n" + new_page(2)));
  EXPECT_TRUE(ends_with(read_file("summary.01"), "BEST 1  Distance-based Start.\r\n"));
}

TEST_F(BatchDriverTest, AnyOtherKeyAtThePauseGoesOn) {
  write_two_run_batch(1);
  // Two keys for two pauses: only run 1 pauses, once for each of its sections at k 2 and k 3.
  keys().press('x');
  keys().press(' ');
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(keys().log().key_waits, 2);
  EXPECT_TRUE(file_exists("clusout.02"));
}

TEST_F(BatchDriverTest, EndAtAProfilePauseEndsTheBatch) {
  write_two_run_batch();
  // A profile result of -2 ends the batch right after run 1's first profile.
  steps_.profile_result = -2;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(steps_.calls, "dist2 sample6 hier2 recl0 recl1 choose adopt2:1 profile2 ");
  EXPECT_FALSE(file_exists("clusout.02"));
}

TEST_F(BatchDriverTest, HeadlessRunNeverWaits) {
  // Run 1 pauses at each screen, but with the headless backend and no key queued, the batch still
  // finishes both runs.
  write_two_run_batch(1);
  install_console_backend(make_headless_backend());
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(file_exists("summary.02"));
}

TEST_F(BatchDriverTest, IdFilesOfAnEarlierRunAreDeletedBeforeTheRun) {
  write_two_run_batch();
  write_text("id07", "stale");
  // Passes every step to RecordingSteps, but at each distance-based start first records whether
  // the stale id07 still exists.
  struct Watch final : public ClusteringSteps {
    RecordingSteps inner;
    bool stale_seen = false;
    void start_distance_based(const RunState& run, const EngineSettings& settings, EngineTables& tables,
                              int k) override {
      stale_seen |= file_exists("id07");
      inner.start_distance_based(run, settings, tables, k);
    }
    void draw_sample(const RunState& run, EngineTables& tables) override { inner.draw_sample(run, tables); }
    void start_hierarchical(const RunState& run, EngineTables& tables, int k) override {
      inner.start_hierarchical(run, tables, k);
    }
    void start_density_based(const RunState& run, EngineTables& tables, int k) override {
      inner.start_density_based(run, tables, k);
    }
    void start_a_priori(const RunState& run, EngineTables& tables, int k) override {
      inner.start_a_priori(run, tables, k);
    }
    ReclassifyResult reclassify(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                                const PassReport& report) override {
      return inner.reclassify(input, tables, split, report);
    }
    int choose_replicate(RunState& run, BatchPages& pages, EngineTables& tables, SectionState& section,
                         int k) override {
      return inner.choose_replicate(run, pages, tables, section, k);
    }
    void adopt_replicate(RunState& run, const SectionState& section, int k, int c) override {
      inner.adopt_replicate(run, section, k, c);
    }
    void relabel_solution(RunState& run, int k) override { inner.relabel_solution(run, k); }
    int profile_clusters(RunState& run, BatchPages& pages, SectionState& section, const EngineSettings& settings,
                         int k) override {
      return inner.profile_clusters(run, pages, section, settings, k);
    }
    void save_respondent_ids(const RunState& run) override { inner.save_respondent_ids(run); }
    void tabulate_solutions(RunState& run, BatchPages& pages) override { inner.tabulate_solutions(run, pages); }
  } watch;
  // Called directly rather than through run(), so a ProgramEnd would escape and fail the test.
  EXPECT_EQ(run_batch(*engine_, watch), 0);
  EXPECT_FALSE(watch.stale_seen);
}

// A start that fails is shown by the driver before any pass: the a priori start, without its
// initial solution file, ends the batch on its boxed screen, and no group file is left.
TEST_F(BatchDriverTest, FailedStartEndsTheBatchOnItsScreenBeforeAnyPass) {
  RunControl run = default_run(1, "A priori", 500, 2);
  run.max_clusters = 2;
  run.replications = 1;
  run.start_strategy = 5;
  write_text("control.00", control_file_text({run}));
  write_file("clusdat.01", data_file_bytes(plain_data_header(2), records(6, 2)));
  write_text("labels.01", "alpha\r\nbeta\r\n");
  // The real EngineSteps, so the a priori start really looks for its file; the space answers the
  // error screen.
  EngineSteps steps;
  keys().press(' ');
  // ending_status catches the ProgramEnd; status 1 marks an error end.
  EXPECT_EQ(ending_status([&] { run_batch(*engine_, steps); }), 1);
  const ScreenState& screen = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(screen, 12, 10), "NO CLUSINIT FILE IS AVAILABLE.");
  EXPECT_EQ(trimmed_row(screen, 14, 10), "Press any key to continue.");
  EXPECT_EQ(screen.cells[10][4].attribute, 0x4F);
  EXPECT_FALSE(file_exists(group_file_name(1)));
  EXPECT_TRUE(file_exists("clusout.01"));
}

// The control-file screens: box over rows 1 to 17, message at row 12, status 1.
TEST_F(BatchDriverTest, ControlFileScreens) {
  struct Case {
    const char* name;
    const char* control;  // nullptr: no file
    const char* message;
    const char* detail;
  };
  // Run 1's line holds thirteen values. A later line of eleven makes the file unreadable with no
  // detail, while the range cases name the run and the bound that failed.
  const Case cases[] = {
      {"no control file", nullptr, "NO CONTROL FILE IS AVAILABLE.", ""},
      {"empty control file", "", "THERE IS AN ERROR READING THE CONTROL FILE.", ""},
      {"later run of eleven values",
       "A\r\n1 6 2 2 2 1 1 10 0 1 60 31 3 \r\nB\r\n2 500 12 2 10 5 4 100 0 1 60 \r\n",
       "THERE IS AN ERROR READING THE CONTROL FILE.", ""},
      {"replications out of range", "A\r\n1 6 2 2 2 11 1 10 0 1 60 31 3 \r\n",
       "THERE IS AN ERROR READING THE CONTROL FILE.", "Run 1: replications 11 is outside 1 to 10."},
      {"iterations that 16 bits would store as 0", "A\r\n1 6 2 2 2 1 1 65536 0 1 60 31 3 \r\n",
       "THERE IS AN ERROR READING THE CONTROL FILE.", "Run 1: maximum iterations 65536 is outside 1 to 9999."},
      {"a later run numbered 65537", "A\r\n1 6 2 2 2 1 1 10 0 1 60 31 3 \r\nB\r\n65537 6 2 2 2 1 1 10 0 1 60 31 3 \r\n",
       "THERE IS AN ERROR READING THE CONTROL FILE.", "Run number 65537 is outside 1 to 20."},
  };
  write_file("clusdat.01", data_file_bytes(plain_data_header(2), records(6, 2)));
  write_text("labels.01", "alpha\r\nbeta\r\n");
  // The same data and labels serve every case. control.00 is removed first so that the no-file
  // case really has none.
  for (const Case& c : cases) {
    std::remove("control.00");
    if (c.control) write_text("control.00", c.control);
    // One key per case answers that case's error screen.
    keys().press(' ');
    EXPECT_EQ(run(), 1) << c.name;
    const ScreenState& screen = keys().log().screens_at_key_waits.back();
    EXPECT_EQ(trimmed_row(screen, 12, 10), c.message) << c.name;
    EXPECT_EQ(trimmed_row(screen, 13, 10), c.detail) << c.name;
    EXPECT_EQ(trimmed_row(screen, 14, 10), "Press any key to continue.") << c.name;
    EXPECT_EQ(screen.cells[0][4].attribute, 0x4F) << c.name;
    EXPECT_EQ(screen.cells[16][74].attribute, 0x4F) << c.name;
    EXPECT_EQ(screen.cells[17][74].attribute, 31) << c.name;
  }
  // The run before a refused later run is complete, trailer included.
  EXPECT_TRUE(ends_with(read_file("summary.01"), DATE + "\r\n\f\r\n"));
}

TEST_F(BatchDriverTest, ErrorScreenLeavesTheScreenByTheArgumentCount) {
  // With argument_count 1, the error end resets the video once and leaves attribute 0x07.
  engine_->settings.argument_count = 1;
  keys().press(' ');
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(keys().log().video_resets, 1);
  EXPECT_EQ(attribute_at(5, 5), 0x07);
}

TEST_F(BatchDriverTest, HeadlessErrorScreensGoToStandardError) {
  install_console_backend(make_headless_backend());
  ::testing::internal::CaptureStderr();
  // Without a control file, the headless backend writes only the message, with a newline, to
  // standard error.
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "NO CONTROL FILE IS AVAILABLE.\n");
}

// A run whose maximum number of clusters is below its minimum runs without sections; a run
// without a terminal says so on standard error, as it would otherwise pass unnoticed.
TEST_F(BatchDriverTest, MaximumBelowMinimumIsToldOnStandardErrorWithoutATerminal) {
  RunControl run = default_run(1, "Upside down", 500, 2);
  run.min_clusters = 5;
  run.max_clusters = 3;
  write_text("control.00", control_file_text({run}));
  write_file("clusdat.01", data_file_bytes(plain_data_header(2), records(6, 2)));
  write_text("labels.01", "alpha\r\nbeta\r\n");
  install_console_backend(make_headless_backend());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_batch(*engine_, steps_), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Run 1: maximum clusters 3 is below minimum clusters 5; no clusters are formed.\n");
  // With no section to run, only the id save and the tabulation are called.
  EXPECT_EQ(steps_.calls, "respid6 tabulate | ");
}

TEST_F(BatchDriverTest, UnwritableReportsEndOnAScreenNamingTheFile) {
  write_two_run_batch();
  // A folder named clusout.01 makes the open fail, and the screen's detail line gives the file
  // name with the system's reason.
  std::filesystem::create_directory("clusout.01");  // cannot be opened for appending
  keys().press(' ');
  EXPECT_EQ(run(), 1);
  const ScreenState& screen = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(screen, 12, 10), "THERE IS AN ERROR WRITING AN OUTPUT FILE.");
  EXPECT_EQ(trimmed_row(screen, 13, 10), "clusout.01: Is a directory.");

  // /dev/full opens normally but fails every write, so this case checks a failure that comes after
  // the file is opened.
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::remove("clusout.01");
  std::filesystem::create_symlink("/dev/full", "summary.01");  // every write fails: disk full
  keys().press(' ');
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(trimmed_row(keys().log().screens_at_key_waits.back(), 13, 10), "summary.01: No space left on device.");
}

// Every file of the current folder with its contents.
std::map<std::string, std::string> folder_contents() {
  // Keyed by name, so comparing two maps checks both which files exist and their bytes.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    files[name] = read_file(name);
  }
  return files;
}

// A second batch in a folder whose batch is still running would share its group and id files.
TEST_F(BatchDriverTest, ASecondBatchInTheFolderIsRefusedAndTouchesNothing) {
  write_two_run_batch();
  write_text("id02", "the running batch's solution");
  write_text("group01", "the running batch's replication");
  // The test takes the folder lock itself, as a running batch would, so the driver's own attempt
  // is refused.
  const FolderLock running = FolderLock::try_lock();
  ASSERT_EQ(running.state(), FolderLock::State::HELD);
  // The snapshot is taken while the lock is held, so the comparison covers only what the refused
  // batch could change.
  const auto before = folder_contents();

  keys().press(' ');
  EXPECT_EQ(run(), 1);
  // No step is called: the refusal comes before any run starts.
  EXPECT_EQ(steps_.calls, "");
  ASSERT_FALSE(keys().log().screens_at_key_waits.empty());
  const ScreenState& screen = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(screen, 12, 10), "A BATCH IS ALREADY RUNNING IN THIS FOLDER.");
  EXPECT_EQ(trimmed_row(screen, 14, 10), "Press any key to continue.");
  EXPECT_EQ(folder_contents(), before);

  // The headless refusal goes to standard error and also leaves every file untouched.
  install_console_backend(make_headless_backend());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "A BATCH IS ALREADY RUNNING IN THIS FOLDER.\n");
  EXPECT_EQ(folder_contents(), before);
}

}  // namespace
}  // namespace korvan
