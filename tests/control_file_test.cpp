/*
 * Tests the control file from three sides: the screen colour taken from its first run, the
 * editor's load and save of the whole run table, and the engine's reader that walks runs in file
 * order and refuses values out of range. Each test works in a fresh TempFolder and writes
 * control.00 or other files with write_text. It then calls the code under test and compares
 * fields, file text or result codes. Saves go through replace_file_contents, whose own tests show
 * that a refused save, a symbolic link, a FIFO or a folder each leave what was there. Permission
 * cases run inside as_unprivileged and give the folder back mode 0755 right after the call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/control_file.h"
#include "output/file_replacement.h"
#include "control/control_reader.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// One complete run: a title line, then thirteen values, each followed by a blank, ending in CRLF.
// In the order the range checks below name them, these are run number 1, 500 respondents, 12
// variables, clusters 2 to 10, 5 replications, start strategy 4, 100 iterations, no pause, minimum
// size 1, 60 lines per page, colour 31 and outlier distance 3.
const char* const RUN_1 = "Run one\r\n1 500 12 2 10 5 4 100 0 1 60 31 3 \r\n";

// The colour is the twelfth value of the first run as written, even 300 and even when the values
// run over several lines. With no file, an empty file or a first run numbered 0, it is 31. With
// only three values, it is 0.
TEST(ReadScreenColor, FromTheFirstRun) {
  TempFolder folder;
  struct Case {
    const char* contents;  // nullptr: no control file
    int color;
  };
  const Case cases[] = {
      {nullptr, 31},
      {"", 31},
      {RUN_1, 31},
      {"Grey\n1 500 12 2 10 5 4 100 0 1 60 112 3 \n", 112},
      {"Three numbers only\r\n1 500 12\r\n", 0},  // the missing values count as 0
      {"Run zero\r\n0 500 12 2 10 5 4 100 0 1 60 30 3 \r\n", 31},
      {"Out of range colours are used unchanged\r\n1 5 5 2 2 1 1 1 0 0 60 300 0 \r\n", 300},
      {"Values spread over lines\r\n1 500\r\n12 2 10 5 4 100 0 1 60\r\n\r\n 45 3\r\n", 45},
  };
  for (const Case& c : cases) {
    // Removed before every case, so a file left by the case before cannot answer for the "no file"
    // case.
    std::remove("control.00");
    if (c.contents) write_text("control.00", c.contents);
    // The file's text, or "(none)", names the case that failed.
    EXPECT_EQ(read_screen_color(), c.color) << (c.contents ? c.contents : "(none)");
  }
}

// Slots are indexed by run number minus one. A later run with the same number replaces the earlier
// one, and a bad run ends the load.
TEST(EditorControlFile, LoadsFreeFormAndKeepsTheLaterRunOfANumber) {
  TempFolder folder;
  RunTable table;
  // A stale value set beforehand shows that loading clears the table even when there is no file to
  // read.
  table[0].run_number = 9;
  load_control_file(table);
  EXPECT_EQ(table[0].run_number, 0);  // no file: an empty table

  const std::string seventy(70, 'T');
  write_text("control.00",
             "  First keeps its blanks\r\n3 500 12 2 10 5 4 100 0 1 60 31 3 \r\n"
             "   Later loses them\n5 100 8 2 4 3 1 50 1 0 55 30 2 \n\n" +
                 seventy + "\r\n3 200 9 3 6 2 2 20 0 5 40 112 0 \r\n"
                 "Run out of slots\r\n21 1 1 2 2 1 1 1 0 0 1 1 0 \r\n"
                 "Broken\r\n7 1 1 2 2 1 x\r\n"
                 "Never read\r\n8 1 1 2 2 1 1 1 0 0 1 1 0 \r\n");
  load_control_file(table);
  // The blanks in front of a later title are dropped, since loading skips blanks between runs.
  EXPECT_EQ(table[4].title, "Later loses them");
  EXPECT_EQ(table[4].lines_per_page, 55);
  EXPECT_EQ(table[2].title, std::string(60, 'T'));  // the later run 3, its title cut to 60
  EXPECT_EQ(table[2].respondents, 200);
  EXPECT_EQ(table[2].color, 112);
  EXPECT_EQ(table[6].run_number, 0);  // its thirteenth value cannot be read: dropped
  EXPECT_EQ(table[7].run_number, 0);  // reading stopped there
}

// Runs are written in slot order, not in the order they were set. Each run is a title line and
// thirteen values, each followed by a blank, with CRLF line ends. Slots without a title are not
// written.
TEST(EditorControlFile, SavesInRunOrderWithTrailingBlanks) {
  TempFolder folder;
  RunTable table;
  // Slot 4 is filled before slot 1, yet "Two" comes first in the file.
  table[4].run_number = 5;
  table[4].title = "Five";
  table[4].respondents = -3;
  table[1].run_number = 2;
  table[1].title = "Two";
  table[1].variables = 12;
  table[1].color = 30;
  table[7].run_number = 8;  // no title: not written
  EXPECT_TRUE(save_control_file(table).saved);
  EXPECT_EQ(read_file("control.00"),
            "Two\r\n2 0 12 0 0 0 0 0 0 0 0 30 0 \r\n"
            "Five\r\n5 -3 0 0 0 0 0 0 0 0 0 0 0 \r\n");

  RunTable reloaded;
  load_control_file(reloaded);
  EXPECT_EQ(reloaded[1].title, "Two");
  EXPECT_EQ(reloaded[4].respondents, -3);

  // An empty table still leaves a file behind, with nothing in it.
  EXPECT_TRUE(save_control_file(RunTable{}).saved);
  EXPECT_TRUE(file_exists("control.00"));
  EXPECT_EQ(read_file("control.00"), "");

  // The colour file holds the bare decimal number with no line end. The second save replaces the
  // first rather than adding to it, so "112" follows "30" and not "30112".
  EXPECT_TRUE(save_color_file(30).saved);
  EXPECT_EQ(read_file("colrfile"), "30");
  EXPECT_TRUE(save_color_file(112).saved);
  EXPECT_EQ(read_file("colrfile"), "112");
}

TEST(EditorControlFile, ARunTitledWithBlanksOnlyCostsNoOtherRun) {
  // Loading skips blank lines between runs, so a title of blanks cannot be read back: such a run
  // is not written, as one without a title, and the runs after it load as they were.
  TempFolder folder;
  RunTable table;
  for (int slot : {0, 1, 2}) {
    table[slot].run_number = static_cast<std::int16_t>(slot + 1);
    // Slot 1 gets a title of blanks and a tab only. Slots 0 and 2 get "Run 1" and "Run 3".
    table[slot].title = slot == 1 ? " \t  " : "Run " + std::to_string(slot + 1);
    table[slot].variables = 12;
  }
  EXPECT_TRUE(save_control_file(table).saved);
  RunTable reloaded;
  load_control_file(reloaded);
  EXPECT_EQ(reloaded[0].title, "Run 1");
  // The blank-titled run was never written, so its slot comes back empty.
  EXPECT_EQ(reloaded[1].run_number, 0);
  // Run 3 still lands in slot 2, because slots follow run numbers and not places in the file.
  EXPECT_EQ(reloaded[2].run_number, 3);
  EXPECT_EQ(reloaded[2].title, "Run 3");
  EXPECT_EQ(reloaded[2].variables, 12);
}

// With both the file and its folder read-only, the save fails. The outcome carries the system's
// text for the refusal, and the file keeps the text it had.
TEST(EditorControlFile, AFailedSaveLeavesTheOldFileWhole) {
  TempFolder folder;
  // Mode bits alone would not stop a privileged process, so this part runs inside as_unprivileged.
  testing::as_unprivileged(folder, [] {
    write_text("control.00", RUN_1);
    ::chmod("control.00", 0444);
    ::chmod(".", 0555);
    RunTable table;
    // The aggregate gives the title first, then the thirteen values in file order.
    table[0] = RunControl{"Changed", 1, 1, 1, 2, 2, 1, 1, 1, 0, 0, 60, 31, 0};
    const SaveOutcome outcome = save_control_file(table);
    ::chmod(".", 0755);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.reason, "Permission denied");
    EXPECT_EQ(read_file("control.00"), RUN_1);
  });
}

// A folder where no temporary file can be made: the save is refused with the reason and the old
// file stays whole, even where the file itself may be written (rewriting it in place could leave
// half of it after a full disk or a kill).
TEST(EditorControlFile, ReadOnlyFolderRefusesTheSaveAndKeepsTheFile) {
  TempFolder folder;
  testing::as_unprivileged(folder, [] {
    write_text("control.00", RUN_1);
    ::chmod(".", 0555);
    RunTable table;
    table[0] = RunControl{"Changed", 1, 1, 1, 2, 2, 1, 1, 1, 0, 0, 60, 31, 0};
    // Here only the folder is read-only, so the file itself could still be opened for writing.
    const SaveOutcome outcome = save_control_file(table);
    ::chmod(".", 0755);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.reason, "Permission denied");
    EXPECT_EQ(read_file("control.00"), RUN_1);
  });
}

// Whole files are replaced through symbolic links, at the link's last target, so that a link
// stays a link; a folder or a FIFO is no file to replace and stays as it is.
TEST(ReplaceFileContents, WritesThroughLinksAndLeavesSpecialFilesAlone) {
  TempFolder folder;
  std::filesystem::create_directory("kept");
  write_text("kept/control.00", "old");
  std::filesystem::create_symlink("kept/control.00", "control.00");
  std::filesystem::create_symlink("control.00", "second");  // a link to a link
  // The link's target "data" is taken relative to the link's own folder, so the write lands at
  // kept/data.
  std::filesystem::create_symlink("data", "kept/relative");  // relative to the link's folder
  // A link whose target does not exist yet: the write creates kept/absent.
  std::filesystem::create_symlink("kept/absent", "dangling");
  const struct {
    const char* link;
    const char* target;
  } links[] = {{"control.00", "kept/control.00"}, {"second", "kept/control.00"}, {"kept/relative", "kept/data"},
               {"dangling", "kept/absent"}};
  for (const auto& link : links) {
    // ASSERT stops here, because the checks that follow read the target this call should have
    // written.
    ASSERT_TRUE(replace_file_contents(link.link, std::string("via ") + link.link)) << link.link;
    EXPECT_TRUE(std::filesystem::is_symlink(link.link)) << link.link;
    EXPECT_EQ(read_file(link.target), std::string("via ") + link.link);
  }
  std::vector<std::string> names;
  // Only the four expected names are found in kept, so no temporary file was left beside any
  // target.
  for (const auto& entry : std::filesystem::directory_iterator("kept")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"absent", "control.00", "data", "relative"}));

  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  std::filesystem::create_symlink("fifo", "to-fifo");
  std::filesystem::create_directory("folder");
  // The FIFO, a link to it and the folder are each refused.
  for (const char* name : {"fifo", "to-fifo", "folder"}) EXPECT_FALSE(replace_file_contents(name, "text")) << name;
  // errno is left by the last call, the one on the folder.
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(std::filesystem::is_fifo("fifo"));
  EXPECT_TRUE(std::filesystem::is_symlink("to-fifo"));
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
}

// Where no temporary file can be made beside the file, nothing is written: the old file stays
// whole, and errno says why.
TEST(ReplaceFileContents, WithoutATemporaryFileTheOldFileStaysWhole) {
  TempFolder folder;
  // A name that leaves no room for the temporary's suffix.
  const std::string long_name(250, 'x');
  // 250 characters is short enough to be created, but too long once a temporary suffix is added.
  write_text(long_name, "old");
  EXPECT_FALSE(replace_file_contents(long_name, "new"));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(read_file(long_name), "old");
  testing::as_unprivileged(folder, [] {
    write_text("control.00", RUN_1);
    ::chmod(".", 0555);  // the file may be written, the folder not
    EXPECT_FALSE(replace_file_contents("control.00", "new"));
    // errno is saved before chmod, which could change it.
    const int error = errno;
    ::chmod(".", 0755);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(read_file("control.00"), RUN_1);
  });
}

// The engine's reader: each case is a control file and the results of the first-run check and
// of the successive read_next_run calls (R run read, E batch end, X read error).
TEST(EngineControlReader, ReadsRunsInFileOrder) {
  TempFolder folder;
  struct Case {
    const char* name;
    const char* contents;
    bool first_ok;
    const char* results;
  };
  // A first run needs a nonzero run number, all thirteen values and at least one respondent and
  // one variable. A later run may stop after twelve values, but eleven is a read error. An empty
  // title or run number 0 ends the batch. 65536 does not wrap round to a batch end, and a repeated
  // run number is read each time.
  const Case cases[] = {
      {"one run", RUN_1, true, "RE"},
      {"empty file", "", false, ""},
      {"first run of twelve values", "A\r\n1 500 12 2 10 5 4 100 0 1 60 31 \r\n", false, ""},
      {"first run number 0", "A\r\n0 500 12 2 10 5 4 100 0 1 60 31 3 \r\n", false, ""},
      {"title without values", "A\r\n", false, ""},
      {"later run of twelve values",
       "A\r\n1 500 12 2 10 5 4 100 0 1 60 31 3 \r\nB\r\n2 500 12 2 10 5 4 100 0 1 60 30 \r\n", true, "RRE"},
      {"later run of eleven values",
       "A\r\n1 500 12 2 10 5 4 100 0 1 60 31 3 \r\nB\r\n2 500 12 2 10 5 4 100 0 1 60 \r\n", true, "RX"},
      {"empty second title ends the batch",
       "A\r\n1 500 12 2 10 5 4 100 0 1 60 31 3 \r\n\r\n2 500 12 2 10 5 4 100 0 1 60 31 3 \r\n"
       "C\r\n3 500 12 2 10 5 4 100 0 1 60 31 3 \r\n",
       true, "RE"},
      {"run number 0 ends the batch",
       "A\r\n1 500 12 2 10 5 4 100 0 1 60 31 3 \r\nB\r\n0 1 \r\nC\r\n3 5 5 2 2 1 1 1 0 0 60 31 0 \r\n", true, "RE"},
      {"same run number twice, runs 1 and 3", "A\n1 500 12 2 10 5 4 100 0 1 60 31 3\nB\n3 5 5 2 2 1 1 1 0 0 60 31 0\nC\n3 5 5 2 2 1 1 1 0 0 60 31 0\n", true, "RRRE"},
      {"max below min is no error", "A\r\n1 500 12 5 3 5 4 100 0 1 60 31 3 \r\n", true, "RE"},
      {"zero respondents and variables refused", "A\r\n1 0 0 2 10 5 4 100 0 1 60 31 3 \r\n", false, ""},
      {"run number 65536 is no batch end", "A\r\n1 500 12 2 10 5 4 100 0 1 60 31 3 \r\nB\r\n65536 1 \r\n", true, "RX"},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same file, and a new reader is opened on it.
    write_text("control.00", c.contents);
    ControlFileReader reader;
    ASSERT_TRUE(reader.open_control_file()) << c.name;
    EXPECT_EQ(reader.check_first_run(), c.first_ok) << c.name;
    // When the first run fails, the runs after it are not walked.
    if (!c.first_ok) continue;
    RunControl run;
    std::string results;
    for (;;) {
      const RunReadResult result = reader.read_next_run(run);
      // Each result is written as one letter, so a whole sequence can be compared as a string such
      // as "RRE".
      results += result == RunReadResult::RUN_READ ? 'R' : (result == RunReadResult::BATCH_END ? 'E' : 'X');
      // Six results at most, so a reader that never reports an end cannot keep the loop running.
      if (result != RunReadResult::RUN_READ || results.size() > 5) break;
    }
    EXPECT_EQ(results, c.results) << c.name;
  }
}

// Unlike the editor's load, the engine keeps the blanks in front of a title. A run of twelve
// values keeps the outlier distance already held in the RunControl it is given. Each run read sets
// screen_color to that run's colour.
TEST(EngineControlReader, KeepsTitleBlanksTwelveValueRunsAndColours) {
  TempFolder folder;
  write_text("control.00",
             "  Spaced title\r\n1 500 12 2 10 5 4 100 0 1 60 31 7 \r\n"
             "Second\n2 400 11 3 4 2 1 50 1 0 55 112\n");
  ControlFileReader reader;
  ASSERT_TRUE(reader.open_control_file());
  ASSERT_TRUE(reader.check_first_run());
  RunControl run;
  ASSERT_EQ(reader.read_next_run(run), RunReadResult::RUN_READ);
  EXPECT_EQ(run.title, "  Spaced title");
  EXPECT_EQ(screen_color, 31);
  ASSERT_EQ(reader.read_next_run(run), RunReadResult::RUN_READ);
  EXPECT_EQ(run.title, "Second");
  EXPECT_EQ(run.respondents, 400);
  EXPECT_EQ(run.lines_per_page, 55);
  EXPECT_EQ(run.outlier_distance, 7);  // kept from the run before
  EXPECT_EQ(screen_color, 112);
  EXPECT_EQ(reader.read_next_run(run), RunReadResult::BATCH_END);
}

// Every value is checked as written, before it is stored in 16 bits, against the range the
// control values editor keeps it in.
TEST(EngineControlReader, RefusesValuesTheEditorNeverWrites) {
  TempFolder folder;
  struct Case {
    const char* values;
    const char* detail;  // empty: accepted
  };
  // Refused values include a colour that is a multiple of 17 (34 here), and start strategy 5 with
  // any replication count other than 1. Numbers too large for 16 bits are reported as written.
  const Case cases[] = {
      {"3 32000 300 2 10 10 4 1 0 1 60 31 3", ""},
      {"20 1 1 2 2 1 5 9999 1 32767 32767 127 10", ""},
      {"3 500 12 5 3 5 4 100 0 0 1 1 0", ""},  // maximum below minimum: a run without sections
      {"0 500 12 2 10 5 4 100 0 1 60 31 3", ""},  // as a later run, the end of the batch
      {"21 500 12 2 10 5 4 100 0 1 60 31 3", "Run number 21 is outside 1 to 20."},
      {"-3 500 12 2 10 5 4 100 0 1 60 31 3", "Run number -3 is outside 1 to 20."},
      {"65537 500 12 2 10 5 4 100 0 1 60 31 3", "Run number 65537 is outside 1 to 20."},
      {"65536 500 12 2 10 5 4 100 0 1 60 31 3", "Run number 65536 is outside 1 to 20."},
      {"3 0 12 2 10 5 4 100 0 1 60 31 3", "Run 3: respondents 0 is outside 1 to 32000."},
      {"3 32001 12 2 10 5 4 100 0 1 60 31 3", "Run 3: respondents 32001 is outside 1 to 32000."},
      {"3 70000 12 2 10 5 4 100 0 1 60 31 3", "Run 3: respondents 70000 is outside 1 to 32000."},
      {"3 -1 12 2 10 5 4 100 0 1 60 31 3", "Run 3: respondents -1 is outside 1 to 32000."},
      {"3 500 0 2 10 5 4 100 0 1 60 31 3", "Run 3: variables 0 is outside 1 to 300."},
      {"3 500 301 2 10 5 4 100 0 1 60 31 3", "Run 3: variables 301 is outside 1 to 300."},
      {"3 500 12 1 10 5 4 100 0 1 60 31 3", "Run 3: minimum clusters 1 is outside 2 to 10."},
      {"3 500 12 11 10 5 4 100 0 1 60 31 3", "Run 3: minimum clusters 11 is outside 2 to 10."},
      {"3 500 12 2 11 5 4 100 0 1 60 31 3", "Run 3: maximum clusters 11 is outside 2 to 10."},
      {"3 500 12 2 1 5 4 100 0 1 60 31 3", "Run 3: maximum clusters 1 is outside 2 to 10."},
      {"3 500 12 2 10 0 4 100 0 1 60 31 3", "Run 3: replications 0 is outside 1 to 10."},
      {"3 500 12 2 10 11 4 100 0 1 60 31 3", "Run 3: replications 11 is outside 1 to 10."},
      {"3 500 12 2 10 5 0 100 0 1 60 31 3", "Run 3: start strategy 0 is outside 1 to 5."},
      {"3 500 12 2 10 5 9 100 0 1 60 31 3", "Run 3: start strategy 9 is outside 1 to 5."},
      {"3 500 12 2 10 5 5 100 0 1 60 31 3", "Run 3: replications 5 with start strategy 5, which takes exactly 1."},
      {"3 500 12 2 10 5 4 0 0 1 60 31 3", "Run 3: maximum iterations 0 is outside 1 to 9999."},
      {"3 500 12 2 10 5 4 10000 0 1 60 31 3", "Run 3: maximum iterations 10000 is outside 1 to 9999."},
      {"3 500 12 2 10 5 4 65536 0 1 60 31 3", "Run 3: maximum iterations 65536 is outside 1 to 9999."},
      {"3 500 12 2 10 5 4 65537 0 1 60 31 3", "Run 3: maximum iterations 65537 is outside 1 to 9999."},
      {"3 500 12 2 10 5 4 100 7 1 60 31 3", "Run 3: pause each screen 7 is outside 0 to 1."},
      {"3 500 12 2 10 5 4 100 -1 1 60 31 3", "Run 3: pause each screen -1 is outside 0 to 1."},
      {"3 500 12 2 10 5 4 100 0 -4 60 31 3", "Run 3: minimum cluster size -4 is outside 0 to 32767."},
      {"3 500 12 2 10 5 4 100 0 32768 60 31 3", "Run 3: minimum cluster size 32768 is outside 0 to 32767."},
      {"3 500 12 2 10 5 4 100 0 1 0 31 3", "Run 3: lines per page 0 is outside 1 to 32767."},
      {"3 500 12 2 10 5 4 100 0 1 65597 31 3", "Run 3: lines per page 65597 is outside 1 to 32767."},
      {"3 500 12 2 10 5 4 100 0 1 60 0 3", "Run 3: colour 0 is outside 1 to 127."},
      {"3 500 12 2 10 5 4 100 0 1 60 300 3", "Run 3: colour 300 is outside 1 to 127."},
      {"3 500 12 2 10 5 4 100 0 1 60 34 3", "Run 3: colour 34 is a multiple of 17 (text and background alike)."},
      {"3 500 12 2 10 5 4 100 0 1 60 31 -1", "Run 3: outlier distance -1 is outside 0 to 10."},
      {"3 500 12 2 10 5 4 100 0 1 60 31 11", "Run 3: outlier distance 11 is outside 0 to 10."},
      {"3 500 12 2 10 5 4 100 0 1 60 31 65536", "Run 3: outlier distance 65536 is outside 0 to 10."},
      // Numbers beyond 16 bits are refused as written, never run as another number.
      {"3 500 12 2 10 5 4 100000000000 0 1 60 31 3", "Run 3: maximum iterations 100000000000 is outside 1 to 9999."},
      {"65539 500 12 2 10 5 4 100 0 1 60 31 3", "Run number 65539 is outside 1 to 20."},
      {"3 500 12 2 10 5 4 100 0 1 60 65567 3", "Run 3: colour 65567 is outside 1 to 127."},
      {"3 500 12 2 10 5 4 100 0 1 60 31 -32769", "Run 3: outlier distance -32769 is outside 0 to 10."},
  };
  for (const Case& c : cases) {
    // As the first run and as a later run.
    const bool batch_end = c.values[0] == '0';
    write_text("control.00", std::string("T\n") + c.values + "\n");
    ControlFileReader first;
    ASSERT_TRUE(first.open_control_file());
    // A run 0 in first place is refused, yet it gives no detail.
    EXPECT_EQ(first.check_first_run(), *c.detail == '\0' && !batch_end) << c.values;
    EXPECT_EQ(first.error_detail(), c.detail);

    // RUN_1 is put in front, so the same values are then read as a second run.
    write_text("control.00", std::string(RUN_1) + "T\n" + c.values + "\n");
    ControlFileReader later;
    ASSERT_TRUE(later.open_control_file());
    ASSERT_TRUE(later.check_first_run());
    RunControl run;
    ASSERT_EQ(later.read_next_run(run), RunReadResult::RUN_READ);
    // A case with a detail is a read error. Run 0 ends the batch. Anything else is read as a run.
    const RunReadResult expected =
        *c.detail ? RunReadResult::READ_ERROR : (batch_end ? RunReadResult::BATCH_END : RunReadResult::RUN_READ);
    EXPECT_EQ(later.read_next_run(run), expected) << c.values;
    // The detail is empty both for an accepted run and for a batch end.
    EXPECT_EQ(later.error_detail(), c.detail);
  }
}

TEST(EngineControlReader, NoFile) {
  TempFolder folder;
  ControlFileReader reader;
  // Without control.00 the reader does not open.
  EXPECT_FALSE(reader.open_control_file());
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// A folder named control.00 gives the default colour and an empty table.
TEST(ControlFile, AFolderInItsPlaceReadsAsNoFile) {
  testing::TempFolder folder;
  std::filesystem::create_directory("control.00");
  // The colour falls back to DEFAULT_SCREEN_COLOR.
  EXPECT_EQ(read_screen_color(), DEFAULT_SCREEN_COLOR);
  RunTable table;
  table[0].run_number = 4;
  load_control_file(table);
  EXPECT_EQ(table[0].run_number, 0);
  ControlFileReader reader;
  // Whether the reader opens a folder is left open; if it does, the first run must still fail.
  if (reader.open_control_file()) {
    EXPECT_FALSE(reader.check_first_run());
  }
}

}  // namespace
}  // namespace korvan
