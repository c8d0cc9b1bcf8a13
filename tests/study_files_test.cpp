// The files a study owns: the prep record that names a run's survey, read back and refused when
// damaged; the form state file, which a damaged copy of never stops a form; the rule that no output replaces a study's file by any name or link; and the
// temporary files of writers, removed by the writer on its way out and, when a writer was killed,
// by the next program that takes the folder lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/form_state.h"
#include "formats/prep_record.h"
#include "formats/study_files.h"
#include "output/file_replacement.h"
#include "output/folder_lock.h"
#include "prep/data_preparation.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The record every prep test starts from: run 7, with a survey identity whose device is the
// largest value a 64-bit unsigned number holds, whose modified seconds are negative and whose
// nanoseconds sit at the top of their range, so a round trip shows that each field's extremes
// survive the text form.
const PrepRecord RECORD{7, {"/studies/shoppers/survey 2026.csv", 18446744073709551615ULL, 9876543210, 1234567, -86400, 999999999}, std::nullopt};

// Lists the current folder's entry names, sorted so that a comparison does not depend on the order
// in which the directory is iterated.
std::vector<std::string> folder_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PrepRecord, ReadsBackWhatItWrites) {
  const std::string text = prep_record_text(RECORD);
  const PrepRecord read = parse_prep_record(text);
  EXPECT_EQ(read.run_number, 7);
  EXPECT_EQ(read.survey.path, RECORD.survey.path);
  EXPECT_EQ(read.survey.device, RECORD.survey.device);
  EXPECT_EQ(read.survey.inode, RECORD.survey.inode);
  EXPECT_EQ(read.survey.size, RECORD.survey.size);
  EXPECT_EQ(read.survey.modified_seconds, RECORD.survey.modified_seconds);
  EXPECT_EQ(read.survey.modified_nanoseconds, RECORD.survey.modified_nanoseconds);
  // Writing what was read gives the very same text, so the written form depends only on the
  // record's values.
  EXPECT_EQ(prep_record_text(read), text);
}

TEST(PrepRecord, RefusesARecordNamingTheFieldThatIsWrong) {
  const std::string good = prep_record_text(RECORD);
  // Returns the good text with the first occurrence of from replaced by to; the EXPECT_NE flags a
  // fragment that is not in the text, which would otherwise leave the good record under test and
  // pass unnoticed.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Each damaged text comes with the exact message that parse_prep_record must give; the messages
  // name the field and its allowed range, such as run 1 to 20, so 0, 21 and 7.5 are all refused
  // alike.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"", "it is not JSON"},
      {good.substr(0, good.size() / 2), "it is not JSON"},
      {with("korvan prep record", "korvan profile record"), "it is not a prep record"},
      {with("\"version\": 2", "\"version\": 3"), "it is not of version 1 to 2"},
      {with("\"run\": 7", "\"run\": 0"), "\"run\" is not a whole number from 1 to 20"},
      {with("\"run\": 7", "\"run\": 21"), "\"run\" is not a whole number from 1 to 20"},
      {with("\"run\": 7", "\"run\": 7.5"), "\"run\" is not a whole number from 1 to 20"},
      {with("\"run\": 7,", ""), "\"run\" is missing"},
      {with("\"path\": \"/studies", "\"path\": \"studies"), "\"path\" is not a file's absolute path"},
      {with("\"/studies/shoppers/survey 2026.csv\"", "\"\""), "\"path\" is not a file's absolute path"},
      {with("\"/studies/shoppers/survey 2026.csv\"", "17"), "\"path\" is not text"},
      {with("18446744073709551615", "-1"), "\"device\" is not a whole number from 0"},
      {with("18446744073709551615", "18446744073709551616"), "\"device\" is not a whole number from 0"},
      {with("9876543210", "\"9876543210\""), "\"inode\" is not a whole number from 0"},
      {with("1234567", "-1"), "\"size\" is not a whole number from 0 to 4611686018427387904"},
      {with("999999999", "1000000000"), "\"modified_nanoseconds\" is not a whole number from 0 to 999999999"},
      {with("-86400", "1e300"), "\"modified\" is not a whole number from -1099511627776 to 1099511627776"},
  };
  // A case passes only by throwing PrepRecordError with its reason; if parse returns, the case is
  // reported as accepted, and any other exception type leaves the loop and fails the test.
  for (const auto& c : cases) {
    try {
      parse_prep_record(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PrepRecordError& error) {
      EXPECT_STREQ(error.what(), c.reason) << c.text;
    }
  }
}

// read_prep_record finds a run's record as prep.NN.json in the current folder, with the run number
// in two digits, so run 7 reads prep.07.json and a missing file gives nullopt rather than an
// error.
TEST(PrepRecord, ARunWithoutARecordHasNoneAndADamagedOneIsNamed) {
  TempFolder folder;
  EXPECT_EQ(read_prep_record(7), std::nullopt);
  write_text("prep.07.json", prep_record_text(RECORD));
  ASSERT_TRUE(read_prep_record(7).has_value());
  EXPECT_EQ(read_prep_record(7)->survey.path, RECORD.survey.path);
  // prep.08.json holds run 7's record, so the run number inside must match the file's own; the
  // message names the file and the reason.
  write_text("prep.08.json", prep_record_text(RECORD));
  try {
    read_prep_record(8);
    ADD_FAILURE() << "the record of run 7 was read as run 8's";
  } catch (const PrepRecordError& error) {
    EXPECT_STREQ(error.what(), "prep.08.json cannot be read: it is the record of another run.");
  }
  // 1 << 20 is 1,048,576 spaces, which is not JSON, so the read throws rather than returning
  // nullopt.
  write_text("prep.07.json", std::string(1 << 20, ' '));
  EXPECT_THROW(read_prep_record(7), PrepRecordError);
}

// clusprep records the survey it read with the run it prepares.
TEST(PrepRecord, ClusprepRecordsTheSurveyItRead) {
  TempFolder folder;
  write_text("survey.csv", "id,a,b\n1,1,2\n2,3,4\n3,5,1\n");
  PrepRequest request;
  request.csv_path = "survey.csv";
  request.run_number = 3;
  request.respondent_column = "id";
  request.variables = {"a", "b"};
  // prepare_data stands in for clusprep here: it writes run 3's files and its prep record.
  prepare_data(request);
  const std::optional<PrepRecord> record = read_prep_record(3);
  ASSERT_TRUE(record.has_value());
  struct stat survey {};
  ASSERT_EQ(::stat("survey.csv", &survey), 0);
  // The request named survey.csv relatively, but the record keeps the absolute path, so the record
  // still names the same file when read from another folder.
  EXPECT_EQ(record->survey.path, (fs::current_path() / "survey.csv").string());
  EXPECT_EQ(record->survey.inode, static_cast<std::uint64_t>(survey.st_ino));
  EXPECT_EQ(record->survey.device, static_cast<std::uint64_t>(survey.st_dev));
  EXPECT_EQ(record->survey.size, static_cast<std::int64_t>(survey.st_size));
  // Only whole seconds of the change time are compared with stat; the nanoseconds are not checked
  // here.
  EXPECT_EQ(record->survey.modified_seconds, static_cast<std::int64_t>(survey.st_mtim.tv_sec));
}

TEST(FormState, EachFormKeepsItsLastEntriesBesideTheOthers) {
  TempFolder folder;
  EXPECT_TRUE(remembered_entries("clusprep").empty());  // no file yet
  ASSERT_TRUE(remember_entries("clusprep", {{"survey", "survey 2026.sav"}, {"variables", "q1,q\"2\",\xC3\xA4"}}));
  ASSERT_TRUE(remember_entries("merge", {{"output", "segments.xlsx"}}));
  // Remembering clusprep's entries again replaces its whole set: "variables" is gone afterwards,
  // while merge's entries stay as they were.
  ASSERT_TRUE(remember_entries("clusprep", {{"survey", "other.csv"}}));
  EXPECT_EQ(remembered_entries("clusprep"), (FormEntries{{"survey", "other.csv"}}));
  EXPECT_EQ(remembered_entries("merge"), (FormEntries{{"output", "segments.xlsx"}}));
  EXPECT_EQ(parse_form_state(read_file(FORM_STATE_FILE_NAME)),
            (FormState{{"clusprep", {{"survey", "other.csv"}}}, {"merge", {{"output", "segments.xlsx"}}}}));
  // Quotes inside a value, bytes beyond ASCII and an empty value must all survive form_state_text
  // and parse_form_state unchanged.
  const FormState odd{{"clusprof", {{"variables", "q1,q\"2\",\xC3\xA4"}, {"empty", ""}}}};
  EXPECT_EQ(parse_form_state(form_state_text(odd)), odd);
  // Only the state file is left after three saves, so each save leaves no temporary of its own
  // behind.
  EXPECT_EQ(folder_names(), (std::vector<std::string>{FORM_STATE_FILE_NAME}));  // no temporary left
}

TEST(FormState, ADamagedFileIsTakenAsEmptyAndWrittenAfresh) {
  TempFolder folder;
  const std::string damaged[] = {
      "",
      "{",
      "[]",
      R"({"format": "korvan prep record", "version": 1, "forms": {}})",
      R"({"format": "korvan form state", "version": 2, "forms": {}})",
      R"({"format": "korvan form state", "version": 1, "forms": {"clusprep": {"survey": 3}}})",
      R"({"format": "korvan form state", "version": 1, "forms": {"clusprep": "survey.csv"}})",
      R"({"format": "korvan form state", "version": 1})",
  };
  // For each damaged text the parser throws, yet remembered_entries gives no entries instead of
  // failing, and remember_entries still succeeds by writing the file afresh; the next pass writes
  // the next damaged text over that fresh file.
  for (const std::string& text : damaged) {
    write_text(FORM_STATE_FILE_NAME, text);
    EXPECT_THROW(parse_form_state(text), FormStateError) << text;
    EXPECT_TRUE(remembered_entries("clusprep").empty()) << text;
    ASSERT_TRUE(remember_entries("merge", {{"survey", "survey.sav"}})) << text;
    EXPECT_EQ(remembered_entries("merge"), (FormEntries{{"survey", "survey.sav"}})) << text;
  }
  // A folder entry of its name that is no file: nothing read, nothing written, the forms go on.
  fs::remove(FORM_STATE_FILE_NAME);
  // With a folder in the state file's place, reading gives no entries and writing returns false
  // instead of throwing.
  fs::create_directory(FORM_STATE_FILE_NAME);
  EXPECT_TRUE(remembered_entries("merge").empty());
  EXPECT_FALSE(remember_entries("merge", {{"survey", "x.csv"}}));
}

// study_output_refusal gives an empty string for a path an output may replace, and otherwise the
// reason; it judges the file a path resolves to, by links and hard links, not the name as written.
TEST(StudyFiles, EveryOutputThatIsAStudysFileIsRefusedByAnyNameOrLink) {
  TempFolder folder;
  // Each file holds its own name, so the files differ in content.
  for (const char* name : {"control.00", "respid.01", "report.01.html", "elsewhere.csv"}) write_text(name, name);
  fs::create_directory("sub");
  write_text("survey.csv", "id,x\n1,2\n");
  // prep.03.json records survey.csv's identity, which makes survey.csv run 3's survey.
  write_text("prep.03.json", prep_record_text({3, *file_identity_of("survey.csv"), std::nullopt}));
  write_text("sub/survey.sav", "old survey");
  write_text("prep.04.json", prep_record_text({4, *file_identity_of("sub/survey.sav"), std::nullopt}));
  // After the move no name matches sub/survey.sav, but moved.sav is still refused with the
  // recorded path, so the survey is found by its identity and not by its name.
  fs::rename("sub/survey.sav", "moved.sav");  // the very file read, wherever it has gone
  fs::create_symlink("respid.01", "link.csv");
  fs::create_symlink("../control.00", "sub/link.csv");
  fs::create_hard_link("control.00", "sub/hard.csv");
  // The link points at clusdat.07, which does not exist; writing through the link would create a
  // study's file, so it is refused under the target's name.
  fs::create_symlink("clusdat.07", "dangling.csv");
  const std::string survey = (fs::current_path() / "survey.csv").string();
  const std::string folder_survey = (fs::current_path() / "sub/survey.sav").string();
  const struct {
    std::string path;
    std::string refusal;
  } cases[] = {
      {"control.00", "Is the study's file control.00"},
      {"./control.00", "Is the study's file control.00"},
      {"sub/../respid.01", "Is the study's file respid.01"},
      {"clusdat.07", "Is the study's file clusdat.07"},  // not there yet, and no less the study's
      {"dangling.csv", "Is the study's file clusdat.07"},
      {".korvan.lock", "Is the study's file .korvan.lock"},
      {"forms.json", "Is the study's file forms.json"},
      {"prep.20.json", "Is the study's file prep.20.json"},
      {"link.csv", "Is the study's file respid.01"},
      {"sub/link.csv", "Is the study's file control.00"},
      {"sub/hard.csv", "Is the study's file control.00"},
      {fs::absolute("control.00").string(), "Is the study's file control.00"},
      {"survey.csv", "Is the survey of run 03, " + survey},
      {"moved.sav", "Is the survey of run 04, " + folder_survey},
      {"elsewhere.csv", ""},
      {"new.csv", ""},
      {"clusdat.07.csv", ""},
      {"sub/control.00", ""},  // another folder's, not this study's
      {"report.01.html", ""},  // own: the page of the run being reported
  };
  // The second argument, the other outputs, is empty here; the third lists the command's own
  // files, which exempts report.01.html only while it is listed.
  for (const auto& c : cases) EXPECT_EQ(study_output_refusal(c.path, {}, {"report.01.html"}), c.refusal) << c.path;
  EXPECT_EQ(study_output_refusal("report.01.html"), "Is the study's file report.01.html");
  // The second argument lists the other outputs of the same command; an output that is the same
  // file as one of them is refused under that path.
  EXPECT_EQ(study_output_refusal("elsewhere.csv", {"sub/../elsewhere.csv"}), "Is the same file as sub/../elsewhere.csv");
  // A damaged record names no survey; the rest of the rule stands.
  write_text("prep.03.json", "{");
  // With prep.03.json damaged, survey.csv is no longer known as a survey and is allowed, while the
  // record file itself stays refused as a study's file.
  EXPECT_EQ(study_output_refusal("survey.csv"), "");
  EXPECT_EQ(study_output_refusal("prep.03.json"), "Is the study's file prep.03.json");
}

// Sets a file's time of last change back by an hour, without following a link.
void make_old(const std::string& name) {
  // UTIME_OMIT leaves the access time as it is; only the change time moves an hour back, so the
  // entry counts as changed before this program started.
  struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
}

// The kept names show what the lock does not take as a temporary: five characters after ".tmp-",
// text after the six characters, a space among them, or nothing at all; a folder and a link of a
// matching name are kept too.
TEST(StaleTemporaries, TheFolderLockRemovesTheReplacementTemporariesOfWritersStoppedBeforeItsHolderStarted) {
  TempFolder folder;
  const std::vector<std::string> old_names{"merged.xlsx.tmp-a1B2c3", "control.00.tmp-ZZZZZZ"};
  // Kept: a temporary changed since this program started (a writer at work), names of another
  // kind, and what is no plain file.
  const std::vector<std::string> kept_new{"profile.csv.tmp-Q9q9Q9"};
  const std::vector<std::string> kept_old{"notes.tmp-12345", "notes.tmp-123456.csv", "notes.tmp-12 456", "data.tmp-"};
  for (const auto& name : old_names) write_text(name, "half");
  for (const auto& name : kept_new) write_text(name, "half");
  for (const auto& name : kept_old) write_text(name, "mine");
  fs::create_directory("folder.tmp-abcdef");
  fs::create_symlink("control.00", "link.tmp-abcdef");
  for (const auto& name : old_names) make_old(name);
  for (const auto& name : kept_old) make_old(name);
  make_old("folder.tmp-abcdef");
  make_old("link.tmp-abcdef");
  {
    // Another program holds the folder: nothing is touched.
    const FolderLock holder = FolderLock::try_lock();
    ASSERT_EQ(holder.state(), FolderLock::State::HELD);
    // The holder took the lock a moment ago and may already have removed the old temporaries, so
    // they are written and aged again, and the busy second lock can be seen to leave them.
    for (const auto& name : old_names) write_text(name, "half");
    for (const auto& name : old_names) make_old(name);
    const FolderLock second = FolderLock::try_lock();
    EXPECT_TRUE(second.busy());
    for (const auto& name : old_names) EXPECT_TRUE(fs::exists(name)) << name;
  }
  // Snapshot taken after the holder is gone, so that exactly the old temporaries are expected to
  // vanish when the lock is taken again.
  const auto before = folder_names();
  const FolderLock lock = FolderLock::try_lock();
  ASSERT_EQ(lock.state(), FolderLock::State::HELD);
  for (const auto& name : old_names) EXPECT_FALSE(fs::exists(name)) << name;
  std::vector<std::string> expected;
  for (const auto& name : before) {
    if (std::find(old_names.begin(), old_names.end(), name) == old_names.end()) expected.push_back(name);
  }
  EXPECT_EQ(folder_names(), expected);
}

TEST(StaleTemporaries, AWriterThatFailsRemovesItsTemporary) {
  TempFolder folder;
  write_text("table.csv", "old");
  {
    // The temporary is created beside table.csv when constructed; leaving the scope without
    // replacing anything must remove it.
    const ReplacementTemporary dropped(fs::absolute("table.csv").string());
    ASSERT_TRUE(dropped.valid());
    EXPECT_TRUE(is_replacement_temporary_name(fs::path(dropped.path()).filename().string()));
    EXPECT_TRUE(fs::exists(dropped.path()));
  }
  EXPECT_EQ(folder_names(), std::vector<std::string>{"table.csv"});

  // A file size limit makes the write fail half way, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of the signal ending the
  // test process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // A soft limit of 1000 bytes against a 5000-byte write makes the write stop part of the way
  // through.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = replace_file_contents("table.csv", std::string(5000, 'x'));
  // errno is saved at once, before setrlimit and signal are called to restore the old limit and
  // handler.
  const int error = errno;
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  // The failed replacement leaves the old contents in place, and the folder holds only table.csv,
  // so its temporary was removed.
  EXPECT_EQ(read_file("table.csv"), "old");
  EXPECT_EQ(folder_names(), std::vector<std::string>{"table.csv"});
}

}  // namespace
}  // namespace korvan
