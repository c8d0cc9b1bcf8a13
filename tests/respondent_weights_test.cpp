// Respondent weights in: the weights file beside the data file (its bytes read back and refused
// when damaged or tied to another data file), clusprep's weight column with the respondents it
// leaves out by why, its summary, the prep record's entry, and the pair journal that writes the
// weights with the data file and removes weights that no longer belong to it.
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "formats/pair_journal.h"
#include "formats/prep_record.h"
#include "formats/weights_file.h"
#include "prep/data_preparation.h"
#include "prep/prepared_files.h"
#include "survey/prep_error.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Every test here starts from this request: run 3 from survey.csv, respondents numbered by column
// id, weights from column wt, clustering on x and y. So the files checked are clusdat.03 and
// weights.03, and each test changes its own copy for its case.
PrepRequest weighted_request() {
  PrepRequest request;
  request.csv_path = "survey.csv";
  request.run_number = 3;
  request.respondent_column = "id";
  request.weight_column = "wt";
  request.variables = {"x", "y"};
  return request;
}

TEST(WeightsFile, ReadsBackWhatItWritesAndRefusesDamage) {
  // The tie comes from the 13 bytes of "clusdat bytes"; 1e10 among the weights shows that a large
  // value reads back exactly, as the vector comparison below demands.
  const WeightsFile file{data_file_tie("clusdat bytes"), {1.0, 0.25, 1e10, 3.5}};
  const std::string bytes = weights_file_bytes(file);
  // Each weight takes 8 bytes after the header, so four weights make 32 and the length alone fixes
  // how many weights there are.
  ASSERT_EQ(bytes.size(), WEIGHTS_HEADER_BYTES + 4 * 8);
  const WeightsFile read = parse_weights_file(bytes);
  EXPECT_EQ(read.weights, file.weights);
  EXPECT_EQ(read.data.size, 13u);
  EXPECT_EQ(read.data.digest, file.data.digest);
  // One changed byte of the data file gives another digest, which is what lets a weights file be
  // matched to its own data file.
  EXPECT_NE(data_file_tie("clusdat bytez").digest, file.data.digest);

  std::string zero_weight = bytes;
  // The second weight sits in bytes header + 8 to header + 15; eight zero bytes read as the double
  // 0.0, which must be refused as respondent 2's weight.
  for (std::size_t i = 0; i < 8; ++i) zero_weight[WEIGHTS_HEADER_BYTES + 8 + i] = '\0';
  std::string other_version = bytes;
  // Byte 8 comes right after the eight-byte tag that the second case replaces, and the refusal
  // shows it carries the version.
  other_version[8] = 2;
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "it is not a weights file"},
      {"KORVANWX" + bytes.substr(8), "it is not a weights file"},
      {other_version, "it is not of version 1"},
      {bytes.substr(0, bytes.size() - 1), "its length is not that of the 4 weights its header gives"},
      {bytes + std::string(8, '\0'), "its length is not that of the 4 weights its header gives"},
      {zero_weight, "respondent 2's weight is not a number above 0"},
  };
  // Each damaged copy must throw WeightsFileError with exactly its reason; a parse that returns is
  // a failure. One weight's worth of extra bytes is refused just as one missing byte is.
  for (const auto& c : cases) {
    try {
      parse_weights_file(c.bytes);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const WeightsFileError& error) {
      EXPECT_STREQ(error.what(), c.reason);
    }
  }
}

// Every kind of weight that weighs nobody leaves its respondent out, counted by why; the others
// are written in data-file order and summed, with Kish's effective sample size.
TEST(WeightColumn, LeavesOutAndCountsTheRespondentsWithoutAUsableWeight) {
  // Eight respondents, five of them with a weight that weighs nobody: two missing, an empty one
  // and NA, then one each of zero, negative and text.
  TempFolder folder;
  write_text("survey.csv",
             "id,x,y,wt\n"
             "1,1,2,2\n"
             "2,2,3,\n"      // missing
             "3,3,1,NA\n"    // missing
             "4,4,4,0\n"     // zero
             "5,5,2,-1.5\n"  // negative
             "6,6,3,heavy\n"  // not a number
             "7,1,1,0.5\n"
             "8,2,2,1.5\n");
  // Only respondents 1, 7 and 8 remain, weighing 2, 0.5 and 1.5, so the sum is 4 and Kish's figure
  // is 16 / 6.5, about 2.46.
  const PrepSummary summary = prepare_data(weighted_request());
  EXPECT_EQ(summary.respondents, 3);
  EXPECT_EQ(summary.weights.missing, 2);
  EXPECT_EQ(summary.weights.zero, 1);
  EXPECT_EQ(summary.weights.negative, 1);
  EXPECT_EQ(summary.weights.not_a_number, 1);
  EXPECT_DOUBLE_EQ(summary.weights.sum_of_weights, 4.0);
  // (2 + 0.5 + 1.5)^2 / (4 + 0.25 + 2.25) = 16 / 6.5
  EXPECT_DOUBLE_EQ(summary.weights.effective_sample_size(), 16.0 / 6.5);
  // The summary prints the effective size rounded to 2.5, and no line of it may run past 70
  // characters.
  const std::vector<std::string> lines = summary_lines(summary);
  EXPECT_THAT(lines, ::testing::Contains("Left out 5 respondents without a usable weight:"));
  EXPECT_THAT(lines, ::testing::Contains("  2 missing, 1 zero, 1 negative, 1 not a number."));
  EXPECT_THAT(lines, ::testing::Contains("Weighted by wt: sum of weights 4,"));
  EXPECT_THAT(lines, ::testing::Contains("  effective sample size (Kish) 2.5."));
  for (const std::string& line : lines) EXPECT_LE(line.size(), 70u) << line;

  // The weights come back in data-file order, beside the numbers 1, 7 and 8 of the respondents
  // they belong to.
  const RunWeights weights = read_run_weights(3);
  EXPECT_EQ(weights.weights, (std::vector<double>{2.0, 0.5, 1.5}));
  EXPECT_EQ(weights.respondent_numbers, (std::vector<std::int32_t>{1, 7, 8}));
  // The prep record names the column and the file and repeats the count, sum and effective size;
  // writing, reading and writing again must give the same text.
  const std::optional<PrepRecord> record = read_prep_record(3);
  ASSERT_TRUE(record && record->weights);
  EXPECT_EQ(record->weights->column, "wt");
  EXPECT_EQ(record->weights->file, "weights.03");
  EXPECT_EQ(record->weights->respondents, 3);
  EXPECT_DOUBLE_EQ(record->weights->sum_of_weights, 4.0);
  EXPECT_DOUBLE_EQ(record->weights->effective_sample_size, 16.0 / 6.5);
  EXPECT_EQ(prep_record_text(parse_prep_record(prep_record_text(*record))), prep_record_text(*record));

  // Prepared again without weights, the run loses its weights file and its record the entry.
  PrepRequest unweighted = weighted_request();
  // An empty weight column with replacement allowed prepares run 3 again unweighted. After it no
  // weights file remains, the record has no entry, and read_run_weights returns no weights instead
  // of throwing.
  unweighted.weight_column.clear();
  unweighted.replace = true;
  prepare_data(unweighted);
  EXPECT_FALSE(file_exists("weights.03"));
  EXPECT_FALSE(read_prep_record(3)->weights.has_value());
  EXPECT_TRUE(read_run_weights(3).weights.empty());
}

TEST(WeightColumn, RefusesAColumnThatCannotWeighAndWritesNothing) {
  TempFolder folder;
  // change adjusts the request for a case; by default it does nothing, a captureless lambda that
  // converts to the function pointer.
  struct Case {
    const char* name;
    std::string csv;
    std::string message;
    void (*change)(PrepRequest&) = [](PrepRequest&) {};
  };
  const Case cases[] = {
      {"no usable weight", "id,x,y,wt\n1,1,2,0\n2,2,3,\n3,1,1,-2\n",
       "No respondent of \"survey.csv\" has a usable weight in column \"wt\" (a number above 0); none is left."},
      {"unknown column", "id,x,y,w\n1,1,2,1\n", "No column is named \"wt\"."},
      {"the respondent numbers", "id,x,y,wt\n1,1,2,1\n",
       "column \"id\" holds the respondent numbers; it cannot be the weights.",
       [](PrepRequest& r) { r.weight_column = "id"; }},
      {"a clustering variable", "id,x,y,wt\n1,1,2,1\n",
       "column \"wt\" is the respondent weight column; it cannot be a clustering variable too.",
       [](PrepRequest& r) { r.variables = {"x", "wt"}; }},
  };
  // One folder serves every case, which only holds because a refused preparation writes nothing;
  // the check after each case asserts that neither clusdat.03 nor weights.03 exists.
  for (const Case& c : cases) {
    write_text("survey.csv", c.csv);
    PrepRequest request = weighted_request();
    c.change(request);
    try {
      prepare_data(request);
      ADD_FAILURE() << "accepted: " << c.name;
    } catch (const PrepError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
    EXPECT_FALSE(file_exists("clusdat.03") || file_exists("weights.03")) << c.name;
  }
}

// The prep record's weights entry, read back and refused where damaged; records of version 1 (no
// weights) are still read.
TEST(PrepRecordWeights, ReadsTheEntryAndRefusesADamagedOne) {
  // Run 7 with a weights entry: column wt, file weights.07, 480 respondents, sum 512.25 and
  // effective size 401.5. Each damaged case alters one of these.
  const PrepRecord record{7, {"/s/survey.csv", 1, 2, 3, 4, 5}, PrepWeights{"wt", "weights.07", 480, 512.25, 401.5}};
  const std::string good = prep_record_text(record);
  EXPECT_EQ(prep_record_text(parse_prep_record(good)), good);
  // Replaces the first occurrence of from; the EXPECT_NE flags a case whose target the written
  // text does not contain.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // The file must be the run's own weights.07, the column must be named, the count must be present
  // and at least 1, and the sum and effective size must be above 0.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {with("\"weights.07\"", "\"clusdat.07\""), "\"file\" is not weights.07"},
      {with("\"column\": \"wt\"", "\"column\": \"\""), "\"column\" is not a column's name"},
      {with("512.25", "0"), "\"sum_of_weights\" is not a number above 0"},
      {with("401.5", "-1"), "\"effective_sample_size\" is not a number above 0"},
      {with("\"respondents\": 480", "\"respondents\": 0"), "\"respondents\" is not a whole number from 1 to 2147483647"},
      {with("\"respondents\": 480,", ""), "\"respondents\" is missing"},
  };
  for (const auto& c : cases) {
    try {
      parse_prep_record(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PrepRecordError& error) {
      EXPECT_STREQ(error.what(), c.reason);
    }
  }
  // A version 1 record has no weights key and must read as unweighted instead of being refused.
  const PrepRecord version_one = parse_prep_record(
      "{\"format\": \"korvan prep record\", \"version\": 1, \"run\": 7, \"survey\": {\"path\": \"/s\", "
      "\"device\": 1, \"inode\": 2, \"size\": 3, \"modified\": 4, \"modified_nanoseconds\": 5}}");
  EXPECT_FALSE(version_one.weights.has_value());
}

// A weights file tied to another data file than the folder's is refused, not read.
TEST(WeightsFile, BelongsToTheDataFileItWasWrittenWith) {
  // Both preparations weigh the two respondents 2 and 1; only respondent 2's y differs, so the
  // data file changes while the weights stay the same.
  TempFolder folder;
  write_text("survey.csv", "id,x,y,wt\n1,1,2,2\n2,2,3,1\n");
  prepare_data(weighted_request());
  const std::string weights = read_file("weights.03");
  write_text("survey.csv", "id,x,y,wt\n1,1,2,2\n2,2,4,1\n");
  PrepRequest again = weighted_request();
  again.replace = true;
  prepare_data(again);
  // The old weights file, put back, still holds values that fit. Only its tie to the replaced
  // clusdat.03 tells it apart, and reading must refuse it.
  write_text("weights.03", weights);
  try {
    read_run_weights(3);
    ADD_FAILURE() << "weights of another data file were read";
  } catch (const WeightsFileError& error) {
    EXPECT_STREQ(error.what(), "weights.03 cannot be read: it belongs to another clusdat.03 than the one in this folder.");
  }
}

// The writer stopped after each step of a replacement with weights, then the next reader's
// settling: before the journal the old files stand, old weights with them; after it, the new ones.
TEST(PairJournal, AStoppedReplacementLeavesTheWeightsOfItsPair) {
  // step is where write_prepared_files stops. A stop before the journal is written leaves the
  // replacement undone; from the journal on, the settling finishes it.
  const struct {
    int step;
    bool completed;
  } cases[] = {{PAIR_WEIGHTS_TEMPORARY_WRITTEN, false}, {PAIR_JOURNAL_WRITTEN, true},
               {PAIR_RECORD_RENAMED, true},             {PAIR_WEIGHTS_RENAMED, true}};
  for (const auto& c : cases) {
    // A fresh folder for each case, holding run 2's old data, labels and weights.
    TempFolder folder;
    write_text("clusdat.02", "old data");
    write_text("labels.02", "old labels\n");
    write_text("weights.02", "old weights");
    write_text("survey.csv", "id,x\n1,2\n");
    const PreparedWeights weights{"new weights", {"wt", "weights.02", 1, 2.0, 1.0}};
    // The last argument stops the writer right after that step.
    write_prepared_files(2, "new data", "new labels\n", file_identity_of("survey.csv"), weights, c.step);
    EXPECT_EQ(settle_file_pairs(), PairOutcome::DONE) << c.step;
    EXPECT_EQ(read_file("clusdat.02"), c.completed ? "new data" : "old data") << c.step;
    EXPECT_EQ(read_file("weights.02"), c.completed ? "new weights" : "old weights") << c.step;
    // Whichever way the settling went, neither the temporary weights file nor the journal may be
    // left.
    EXPECT_FALSE(file_exists("weights.02.new") || file_exists(PAIR_JOURNAL_FILE_NAME)) << c.step;
  }
}

// With both flags the journal names four pairs under its first line and the run, each temporary
// name before the name it replaces.
TEST(PairJournal, NamesTheWeightsWithTheRecordOnly) {
  const std::string journal = pair_journal_text(4, true, true);
  EXPECT_EQ(journal,
            "KORVAN FILE PAIR 3\nrun 04\nclusdat.04.new clusdat.04\nlabels.04.new labels.04\n"
            "prep.04.json.new prep.04.json\nweights.04.new weights.04\n");
  const std::optional<JournalledFiles> files = pair_journal_files(journal);
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->with_record && files->with_weights);
  // Without the record the weights flag changes nothing, so weights are journalled only together
  // with the record.
  EXPECT_EQ(pair_journal_text(4, false, true), pair_journal_text(4, false));
}

}  // namespace
}  // namespace korvan
