// A run's data file and labels file replaced as one pair, with the prep record that names their
// survey: the writer stopped after each of its steps, as a kill would stop it, and then what each
// reader of the pair finds: the engine's run checks, cluslab, and clusprep preparing the run
// again. A journal of the pair alone, as written before the record existed, is still completed.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "formats/control_file.h"
#include "output/folder_lock.h"
#include "formats/pair_journal.h"
#include "engine/batch_driver.h"
#include "formats/data_file.h"
#include "formats/labels_file.h"
#include "prep/labels_editor.h"
#include "survey/prep_error.h"
#include "formats/prep_record.h"
#include "prep/prepared_files.h"
#include "prep_test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

constexpr int RUN = 1;
// Both pairs have two variables, so that every count check passes whichever halves are read:
// only the preprocessing flag of the data file tells which pair it belongs to.
const std::string OLD_LABELS = "old first\r\nold second\r\n";
const std::string NEW_LABELS = "new first\r\nnew second\r\n";

std::vector<RespondentRecord> records(float value) {
  std::vector<RespondentRecord> list;
  for (int r = 0; r < 6; ++r) list.push_back({100 + r, {value + static_cast<float>(r), value}});
  return list;
}
const std::string OLD_DATA = data_file_bytes(plain_data_header(2), records(1.0f));
const std::string NEW_DATA = data_file_bytes({1, 0, 0, 2}, records(-1.0f));
const FileIdentity SURVEY{"/studies/survey.csv", 64769, 1234567, 4096, 1765000000, 250};

// Steps the engine takes as given, apart from the profile, which names the first variable in the
// report as the real one does from the labels file.
class LabelNamingSteps final : public ClusteringSteps {
 public:
  void start_distance_based(const RunState&, const EngineSettings&, EngineTables&, int) override {}
  void draw_sample(const RunState&, EngineTables&) override {}
  void start_hierarchical(const RunState&, EngineTables&, int) override {}
  void start_density_based(const RunState&, EngineTables&, int) override {}
  void start_a_priori(const RunState&, EngineTables&, int) override {}
  ReclassifyResult reclassify(const ReclassifyInput&, ReplicationTables&, WorkSplitter&, const PassReport&) override {
    return {};
  }
  int choose_replicate(RunState&, BatchPages&, EngineTables&, SectionState&, int) override { return 0; }
  void adopt_replicate(RunState&, const SectionState&, int, int) override {}
  void relabel_solution(RunState&, int) override {}
  int profile_clusters(RunState& run, BatchPages&, SectionState&, const EngineSettings&, int) override {
    LabelTable labels;
    read_labels(run.control.run_number, labels);
    run.clusout.printf("\nFIRST VARIABLE %s", labels[0].c_str());
    return 0;
  }
  void save_respondent_ids(const RunState&) override {}
  void tabulate_solutions(RunState&, BatchPages&) override {}
};

std::vector<std::string> folder_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class KilledPairWriter : public KeyScriptTest {
 protected:
  // The old pair in place, then the writer of the new pair (and record) stopped after `step`.
  static void kill_writer_after(int step, bool with_record = true) {
    write_file("clusdat.01", OLD_DATA);
    write_text("labels.01", OLD_LABELS);
    write_prepared_files(RUN, NEW_DATA, NEW_LABELS, with_record ? std::optional(SURVEY) : std::nullopt, std::nullopt, step);
  }
  // The folder's files after the engine ran, with the record when it was renamed into place.
  static std::vector<std::string> files_after_run(bool with_record) {
    std::vector<std::string> names{".korvan.lock", "clusdat.01", "clusout.01", "control.00", "labels.01"};
    if (with_record) names.push_back("prep.01.json");
    names.insert(names.end(), {"solutions.01.json", "summary.01"});
    return names;
  }
  // The pair the folder now holds, when it is a pair: "old" or "new", else "mixed".
  static std::string pair_on_disk() {
    const std::string data = read_file("clusdat.01");
    const std::string labels = read_file("labels.01");
    if (data == OLD_DATA && labels == OLD_LABELS) return "old";
    if (data == NEW_DATA && labels == NEW_LABELS) return "new";
    return "mixed";
  }
  static std::string run_engine() {
    RunControl run = default_run(RUN, "Pair", 500, 2);
    run.max_clusters = 2;
    run.replications = 1;
    write_text("control.00", control_file_text({run}));
    auto engine = std::make_unique<EngineState>();
    engine->settings.argument_count = 2;
    LabelNamingSteps steps;
    try {
      run_batch(*engine, steps);
    } catch (const ProgramEnd&) {
    }
    return read_file("clusout.01");
  }
};

// The writer's steps in their order, and whether the new files stand after a kill at each: the
// data and labels temporaries, the record's temporary, the journal, the renames of the data file,
// the labels file and the record.
struct KillPoint {
  int step;
  bool new_files;
};
constexpr KillPoint KILL_POINTS[] = {
    {PAIR_DATA_TEMPORARY_WRITTEN, false}, {PAIR_LABELS_TEMPORARY_WRITTEN, false},
    {PAIR_RECORD_TEMPORARY_WRITTEN, false}, {PAIR_JOURNAL_WRITTEN, true},
    {PAIR_DATA_RENAMED, true}, {PAIR_LABELS_RENAMED, true}, {PAIR_RECORD_RENAMED, true},
};

TEST_F(KilledPairWriter, TheEngineReadsAWholePairAfterAKillAtEachStep) {
  for (const bool with_record : {true, false}) {
    for (const auto [step, new_files] : KILL_POINTS) {
      if (!with_record && (step == PAIR_RECORD_TEMPORARY_WRITTEN || step == PAIR_RECORD_RENAMED)) continue;
      kill_writer_after(step, with_record);
      const std::string clusout = run_engine();
      const bool standardized = clusout.find("Standardizing") != std::string::npos;
      const bool new_labels = clusout.find("FIRST VARIABLE new first") != std::string::npos;
      const bool old_labels = clusout.find("FIRST VARIABLE old first") != std::string::npos;
      EXPECT_TRUE(standardized ? new_labels : old_labels) << "killed after step " << step << ":\n" << clusout;
      EXPECT_EQ(pair_on_disk(), new_files ? "new" : "old") << "killed after step " << step;
      EXPECT_EQ(folder_names(), files_after_run(with_record && new_files)) << "killed after step " << step;
      if (with_record && new_files) {
        const std::optional<PrepRecord> record = read_prep_record(RUN);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->survey.path, SURVEY.path);
        EXPECT_EQ(record->survey.inode, SURVEY.inode);
      }
      for (const char* name : {"clusout.01", "summary.01", "solutions.01.json", "prep.01.json"}) std::filesystem::remove(name);
    }
  }
}

TEST_F(KilledPairWriter, CluslabReadsAWholePairAfterAKillAtEachStep) {
  for (const auto [step, new_files] : KILL_POINTS) {
    kill_writer_after(step);
    keys().press(KEY_ESC);
    EXPECT_EQ(ending_status([] { edit_labels(RUN); }), 0);
    const std::string expected = new_files ? "new" : "old";
    EXPECT_EQ(trimmed_row(screens().back(), 2, 3), "Run 1.  From labels.01.") << "killed after step " << step;
    EXPECT_EQ(trimmed_row(screens().back(), 4, 8), "  1   " + expected + " first") << "killed after step " << step;
    EXPECT_EQ(pair_on_disk(), expected) << "killed after step " << step;
  }
}

TEST_F(KilledPairWriter, PreparingAgainAfterAKillAtEachStepLeavesOneTripleAndNoTemporaryFile) {
  for (const auto [step, new_files] : KILL_POINTS) {
    kill_writer_after(step);
    EXPECT_THROW(check_files_free(RUN, false), PrepError);
    write_prepared_files(RUN, NEW_DATA, NEW_LABELS, SURVEY);
    EXPECT_EQ(pair_on_disk(), "new") << "killed after step " << step;
    EXPECT_EQ(read_file("prep.01.json"), prep_record_text({RUN, SURVEY, std::nullopt})) << "killed after step " << step;
    EXPECT_EQ(folder_names(), (std::vector<std::string>{".korvan.lock", "clusdat.01", "labels.01", "prep.01.json"}))
        << "killed after step " << step;
  }
}

TEST(PairJournal, OnlyTheExactJournalOfARunNamesIt) {
  EXPECT_EQ(pair_journal_text(7), "KORVAN FILE PAIR 1\nrun 07\nclusdat.07.new clusdat.07\nlabels.07.new labels.07\n");
  EXPECT_EQ(pair_journal_text(7, true),
            "KORVAN FILE PAIR 2\nrun 07\nclusdat.07.new clusdat.07\nlabels.07.new labels.07\nprep.07.json.new prep.07.json\n");
  for (int run = 1; run <= MAX_RUNS; ++run) {
    for (const bool with_record : {false, true}) {
      const std::optional<JournalledFiles> files = pair_journal_files(pair_journal_text(run, with_record));
      ASSERT_TRUE(files.has_value());
      EXPECT_EQ(files->run_number, run);
      EXPECT_EQ(files->with_record, with_record);
    }
  }
  const std::string journal = pair_journal_text(1);
  const std::string refused[] = {
      "",
      journal.substr(0, journal.size() - 1),  // cut short
      journal + "\n",
      "KORVAN FILE PAIR 1\r\nrun 01\r\nclusdat.01.new clusdat.01\r\nlabels.01.new labels.01\r\n",
      "KORVAN FILE PAIR 1\nrun 21\nclusdat.21.new clusdat.21\nlabels.21.new labels.21\n",
      "KORVAN FILE PAIR 1\nrun 00\nclusdat.00.new clusdat.00\nlabels.00.new labels.00\n",
      "KORVAN FILE PAIR 1\nrun 02\nclusdat.01.new clusdat.01\nlabels.01.new labels.01\n",
      "KORVAN FILE PAIR 1\nrun 01\n/etc/passwd clusdat.01\nlabels.01.new labels.01\n",
      "KORVAN FILE PAIR 1\nrun 01\nclusdat.01.new ../clusdat.01\nlabels.01.new labels.01\n",
      "KORVAN FILE PAIR 1\nrun 01\nlabels.01.new labels.01\nclusdat.01.new clusdat.01\n",
      "KORVAN FILE PAIR 2\nrun 01\nclusdat.01.new clusdat.01\nlabels.01.new labels.01\n",
      "KORVAN FILE PAIR 1\nrun 01\nclusdat.01.new clusdat.01\nlabels.01.new labels.01\nprep.01.json.new prep.01.json\n",
      "KORVAN FILE PAIR 2\nrun 01\nclusdat.01.new clusdat.01\nlabels.01.new labels.01\nprep.02.json.new prep.01.json\n",
      "KORVAN FILE PAIR 2\nrun 01\nclusdat.01.new clusdat.01\nlabels.01.new labels.01\ncontrol.00.new control.00\n",
  };
  for (const std::string& text : refused) EXPECT_EQ(pair_journal_run(text), std::nullopt) << text;
}

// A journal that this system did not write, or temporary files that are not plain files, make
// every reader refuse the pair; nothing is renamed or removed.
TEST_F(KilledPairWriter, ADamagedJournalIsRefusedByEveryReaderAndRenamesNothing) {
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"hand-made journal", [] { write_text(PAIR_JOURNAL_FILE_NAME, "KORVAN FILE PAIR 1\nrun 01\nsurvey.csv clusdat.01\n"); }},
      {"journal that is a folder",
       [] {
         std::filesystem::remove(PAIR_JOURNAL_FILE_NAME);
         std::filesystem::create_directory(PAIR_JOURNAL_FILE_NAME);
       }},
      {"temporary file that is a link",
       [] {
         std::filesystem::remove("labels.01.new");
         std::filesystem::create_symlink("survey.csv", "labels.01.new");
       }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(PAIR_JOURNAL_FILE_NAME);
    std::filesystem::remove("labels.01.new");
    write_text("survey.csv", "id,x\n1,2\n");
    write_text("control.00", "");
    kill_writer_after(PAIR_JOURNAL_WRITTEN);
    c.make();
    const auto before = folder_names();
    EXPECT_EQ(settle_file_pairs(), PairOutcome::JOURNAL_DAMAGED) << c.name;

    const std::string clusout_before = read_file("clusout.01");
    keys().press(' ');
    run_engine();
    EXPECT_EQ(trimmed_row(screens().back(), 12, 10), "THERE IS AN ERROR READING THE CLUSDAT FILE.") << c.name;
    EXPECT_EQ(trimmed_row(screens().back(), 13, 10), ".korvan.pair is damaged; check the run files and remove it.") << c.name;
    EXPECT_EQ(read_file("clusout.01"), clusout_before) << c.name;

    keys().press(' ');
    EXPECT_EQ(ending_status([] { edit_labels(RUN); }), 0) << c.name;
    EXPECT_EQ(trimmed_row(screens().back(), 22, 3),
              ".korvan.pair is damaged; check the run files and remove it.  Press any key.") << c.name;

    try {
      write_prepared_files(RUN, NEW_DATA, NEW_LABELS, SURVEY);
      ADD_FAILURE() << c.name << ": clusprep wrote the files";
    } catch (const PrepError& error) {
      EXPECT_STREQ(error.what(), ".korvan.pair is damaged; check the run files and remove it.") << c.name;
    }
    EXPECT_EQ(pair_on_disk(), "old") << c.name;
    EXPECT_EQ(read_file("clusdat.01.new"), NEW_DATA) << c.name;
    EXPECT_EQ(folder_names(), before) << c.name;
  }
}

// While a batch holds the folder, clusprep and cluslab write nothing and say why.
TEST_F(KilledPairWriter, CompanionsWriteNothingWhileABatchRuns) {
  write_file("clusdat.01", OLD_DATA);
  write_text("labels.01", OLD_LABELS);
  const FolderLock batch = FolderLock::try_lock();
  ASSERT_EQ(batch.state(), FolderLock::State::HELD);
  try {
    write_prepared_files(RUN, NEW_DATA, NEW_LABELS, SURVEY);
    ADD_FAILURE() << "clusprep wrote the files";
  } catch (const PrepError& error) {
    EXPECT_STREQ(error.what(), "A batch is running in this folder; clusdat.01 and labels.01 are not written.");
  }
  keys().press(KEY_END);  // save
  keys().press(' ');      // the message
  keys().press(KEY_ESC);
  EXPECT_EQ(ending_status([] { edit_labels(RUN); }), 1);  // left with the labels not saved
  EXPECT_EQ(trimmed_row(screen_showing("a batch is running"), 24),
            "Cannot save \"labels.01\": a batch is running in this folder.  Press any key.");
  EXPECT_EQ(pair_on_disk(), "old");
  EXPECT_EQ(folder_names(), (std::vector<std::string>{".korvan.lock", "clusdat.01", "labels.01"}));
}

}  // namespace
}  // namespace korvan
