// Reading "profile.NN.json": a whole record is read; a damaged or hand-made one is refused with
// a reason, never drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/profile_record.h"

namespace korvan {
namespace {

// One numeric and two categorical variables over two clusters; the second untested.
const std::string RECORD = R"({
 "format": "korvan profile record", "version": 2, "run": 3, "clusters": 2, "survey": "survey.csv",
 "join": {"respondents": 10, "profiled": 8, "outliers": 1, "without_row": 1, "with_missing_value": 0,
          "rows_not_in_run": 2},
 "sizes": [5, 3], "overall_f": 4.5,
 "numeric": [{"name": "age", "label": "age", "means": [40.0, 30.5], "n": [5, 3], "grand_mean": 36.4, "f_ratio": 4.5,
              "df1": 1, "df2": 6, "p_value": 0.078, "with_value": 8, "missing": 0}],
 "categorical": [
  {"name": "gender", "label": "gender", "categories": ["F", "M"], "counts": [[4, 0], [1, 3]],
   "residuals": [[2.5, -2.5], [-2.5, 2.5]], "chi_square": 4.8, "df": 1, "p_value": 0.028, "missing": 0,
   "cells": 4, "small_expected_cells": 4, "small_expected_percent": 100.0, "minimum_expected": 1.5},
  {"name": "region", "label": "region", "categories": ["North"], "counts": [[5, 3]],
   "residuals": null, "chi_square": null, "df": 0, "p_value": null, "missing": 0,
   "cells": 0, "small_expected_cells": 0, "small_expected_percent": null, "minimum_expected": null}]
}
)";

// Replaces only the first match of `what` in `text`, which is RECORD unless given, and returns the
// result. A pattern that is not found fails the test but is not fatal, and the text comes back
// unchanged, so a stale pattern shows up instead of passing as an untouched record. "\"df\": 0"
// thus hits only the region, because the gender's df is 1.
std::string replaced(const std::string& what, const std::string& with, std::string text = RECORD) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// One figure from each part of the record: the join, the sizes, a numeric variable, and both the
// tested and the untested categorical variable.
TEST(ProfileRecordTest, ReadsAWholeRecord) {
  const ProfileRecord record = parse_profile_record(RECORD);
  EXPECT_EQ(record.run_number, 3);
  EXPECT_EQ(record.clusters, 2);
  EXPECT_EQ(record.join.rows_not_in_run, 2);
  EXPECT_EQ(record.sizes, (std::vector<int>{5, 3}));
  EXPECT_EQ(record.numeric[0].means, (std::vector<double>{40.0, 30.5}));
  EXPECT_EQ(record.categorical[0].counts, (std::vector<std::vector<int>>{{4, 0}, {1, 3}}));
  // `residuals` is optional, so it is dereferenced only because the gender table carries them; the
  // region's null leaves it empty, as the next line checks.
  EXPECT_EQ((*record.categorical[0].residuals)[1][1], 2.5);
  EXPECT_FALSE(record.categorical[1].residuals.has_value());
  EXPECT_FALSE(record.categorical[1].chi_square.has_value());
  EXPECT_EQ(record.numeric[0].n, (std::vector<int>{5, 3}));
  EXPECT_EQ(record.categorical[0].small_expected_cells, 4);
  EXPECT_EQ(record.categorical[0].minimum_expected, 1.5);
}

// The text "inf" reads as infinity, while null reads as NaN wherever a figure stands, even a
// single mean in the list. The spelling "infinite" is refused further down.
TEST(ProfileRecordTest, InfiniteAndUndefinedFigures) {
  const ProfileRecord infinite = parse_profile_record(replaced("\"f_ratio\": 4.5", "\"f_ratio\": \"inf\""));
  EXPECT_TRUE(std::isinf(infinite.numeric[0].f_ratio));
  // Each later call passes `text` back in so the three edits add up; without the third argument
  // each would start again from RECORD.
  std::string text = replaced("\"f_ratio\": 4.5", "\"f_ratio\": null");
  text = replaced("\"p_value\": 0.078", "\"p_value\": null", text);
  text = replaced("[40.0, 30.5]", "[40.0, null]", text);
  const ProfileRecord undefined = parse_profile_record(text);
  EXPECT_TRUE(std::isnan(undefined.numeric[0].f_ratio));
  EXPECT_TRUE(std::isnan(undefined.numeric[0].p_value));
  EXPECT_TRUE(std::isnan(undefined.numeric[0].means[1]));
}

// Records written before the small expected counts and the n per cluster are read; the counts
// are worked out from the table.
TEST(ProfileRecordTest, ReadsVersionOne) {
  // A version 1 record has no "n" for the numeric variable and none of the four small-expected
  // fields for the gender table.
  std::string text = replaced("\"version\": 2", "\"version\": 1");
  text = replaced("\"n\": [5, 3], ", "", text);
  // The pattern takes the leading comma, the newline and the indent with it so the JSON stays
  // valid. It must match RECORD's spacing byte for byte, or `replaced` reports it missing.
  text = replaced(",\n   \"cells\": 4, \"small_expected_cells\": 4, \"small_expected_percent\": 100.0, \"minimum_expected\": 1.5",
                  "", text);
  const ProfileRecord record = parse_profile_record(text);
  EXPECT_TRUE(record.numeric[0].n.empty());
  EXPECT_EQ(record.categorical[0].cells, 4);
  EXPECT_EQ(record.categorical[0].small_expected_cells, 4);
  // Rows 4 and 4 against columns 5 and 3 of 8 give expected counts 2.5, 1.5, 2.5 and 1.5, so all 4
  // of the 2 x 2 cells are under 5.
  EXPECT_EQ(record.categorical[0].minimum_expected, 1.5);  // 4 x 3 / 8
}

// The batch a profile was made from goes with it; records before version 3 have none.
TEST(ProfileRecordTest, KeepsTheBatchItWasMadeFrom) {
  // RECORD is of version 2, so it carries no batch.
  EXPECT_FALSE(parse_profile_record(RECORD).batch.has_value());
  ProfileRecord record = parse_profile_record(RECORD);
  // The digests of two fixed strings stand for a batch. Written out with profile_record_text and
  // read back, it must compare equal, and once reset it must come back absent.
  record.batch = RunBatch{sha256_hex("solutions"), sha256_hex("respid")};
  const ProfileRecord back = parse_profile_record(profile_record_text(record));
  ASSERT_TRUE(back.batch.has_value());
  EXPECT_EQ(*back.batch, *record.batch);
  record.batch.reset();
  EXPECT_FALSE(parse_profile_record(profile_record_text(record)).batch.has_value());
}

// The digest against the published test vectors of SHA-256, across the block and padding edges
// (55, 56 and 64 bytes) and many blocks.
TEST(BatchDigestTest, MatchesThePublishedVectors) {
  // Each message is paired with its digest as lowercase hex.
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  // The failure prints the message's size instead of the message, which keeps the million-byte
  // case readable.
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.message), c.digest) << c.message.size() << " bytes";
}

// Each damaged text must throw ProfileRecordError, and its message must contain the given reason;
// a parse that returns fails the case.
TEST(ProfileRecordTest, RefusesWhatDoesNotFit) {
  // The sums broken below hold in RECORD. Profiled 8, outliers 1, without_row 1 and
  // with_missing_value 0 make the 10 respondents; sizes 5 and 3 make the 8 profiled, as do age's
  // with_value 8 and missing 0, and so do the gender counts 4 + 0 + 1 + 3. Age's n of 5 and 3
  // stays within the sizes, so 6 exceeds the first cluster's 5.
  const struct {
    std::string text;
    // Only a fragment of the message, which may carry more around it.
    const char* reason;
  } cases[] = {
      {"", "it is not JSON"},
      {"[]", "\"format\" is missing"},
      {replaced("korvan profile record", "korvan run record"), "it is not a profile record"},
      {replaced("\"version\": 2", "\"version\": 4"), "it is not of version 3"},
      {replaced("\"version\": 2", "\"version\": 3"), "\"batch\" is missing"},
      {replaced("\"version\": 2,", "\"version\": 3, \"batch\": {\"solutions_sha256\": \"ab\", \"respid_sha256\": \"cd\"},"),
       "\"solutions_sha256\" is not a SHA-256 digest"},
      {replaced("\"f_ratio\": 4.5", "\"f_ratio\": -4.5"), "\"f_ratio\" holds a negative F ratio"},
      {replaced("\"f_ratio\": 4.5", "\"f_ratio\": \"infinite\""), "\"f_ratio\" holds something other than a number"},
      {replaced("\"n\": [5, 3]", "\"n\": [5]"), "\"n\" is not a list of 2"},
      {replaced("\"small_expected_cells\": 4", "\"small_expected_cells\": 5"), "\"small_expected_cells\" is not a whole number"},
      {replaced("\"clusters\": 2", "\"clusters\": 11"), "\"clusters\" is not a whole number from 2 to 10"},
      {replaced("\"sizes\": [5, 3]", "\"sizes\": [5]"), "\"sizes\" is not a list of 2"},
      {replaced("\"sizes\": [5, 3]", "\"sizes\": [5, -3]"), "\"sizes\" is not a whole number"},
      {replaced("[40.0, 30.5]", "[40.0, \"x\"]"), "\"means\" holds something other than a number"},
      {replaced("[[4, 0], [1, 3]]", "[[4, 0], [1]]"), "\"counts\" is not a list of 2"},
      {replaced("[[4, 0], [1, 3]]", "[[4, 0]]"), "\"counts\" is not a list of 2"},
      {replaced("[[2.5, -2.5], [-2.5, 2.5]]", "[[2.5, -2.5]]"), "\"residuals\" is not a list of 2"},
      {replaced("\"chi_square\": 4.8", "\"chi_square\": null"), "a test without its figures"},
      {replaced("\"df\": 0", "\"df\": 1"), "a test without its figures"},
      {replaced("\"categories\": [\"North\"]", "\"categories\": [7]"), "\"categories\" holds something other than text"},
      {replaced("\"survey\": \"survey.csv\"", "\"survey\": 1"), "\"survey\" is not text"},
      // Figures out of their range, and counts that do not add up.
      {replaced("\"p_value\": 0.078", "\"p_value\": 7.8"), "\"p_value\" is not a probability"},
      {replaced("\"p_value\": 0.028", "\"p_value\": -0.028"), "\"p_value\" is not a probability"},
      {replaced("\"chi_square\": 4.8", "\"chi_square\": -4.8"), "\"chi_square\" is negative"},
      {replaced("\"without_row\": 1", "\"without_row\": 2"), "\"join\" does not account for the run's respondents"},
      {replaced("\"sizes\": [5, 3]", "\"sizes\": [5, 4]"), "\"sizes\" do not add up to the respondents profiled"},
      {replaced("\"with_value\": 8", "\"with_value\": 9"), "\"age\" does not account for the respondents profiled"},
      {replaced("\"n\": [5, 3]", "\"n\": [6, 2]"), "\"n\" of \"age\" exceeds a cluster's size"},
      {replaced("[[4, 0], [1, 3]]", "[[4, 0], [1, 4]]"), "\"gender\" does not account for the respondents profiled"},
  };
  // Only ProfileRecordError is caught; any other exception escapes the loop and fails the whole
  // test.
  for (const auto& c : cases) {
    try {
      parse_profile_record(c.text);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const ProfileRecordError& error) {
      // A substring search, so the parser may add the place or the value to its message without
      // breaking these cases.
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace korvan
