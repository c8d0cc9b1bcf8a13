// Scoring from a bundle: the bundle's round trip, the scorer against a plain loop, the CSV kept
// byte for byte with two cells appended, the same bytes at any thread count, the refusals, and
// the pieces of SQL text.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/scoring_sql.h"
#include "analysis/survey_scoring.h"
#include "engine/core/squared_distance.h"
#include "formats/scoring_bundle.h"
#include "formats/sql_text.h"
#include "formats/data_file.h"
#include "formats/prep_record.h"
#include "formats/study_files.h"
#include "prep/data_preparation.h"
#include "results/analysis_error.h"
#include "survey/stat_survey.h"
#include "survey/csv_records.h"
#include "test_support.h"

namespace {

using namespace korvan;
using namespace korvan::testing;

// Two variables, standardized and weighted, the second filled with its mean when missing; three
// segments, and an outlier threshold.
ScoringBundle small_bundle() {
  ScoringBundle bundle;
  bundle.run_number = 4;
  bundle.title = "Shoppers";
  bundle.date = "2026-12-15 08:00:00";
  bundle.preparation.survey_name = "survey.csv";
  bundle.preparation.survey_format = "csv";
  bundle.preparation.respondent_column = "id";
  bundle.preparation.respondent_position = 1;
  bundle.preparation.missing = "mean";
  bundle.preparation.preprocessing = "standardize";
  bundle.preparation.variables = {
      {"price", 2, "Price matters", {{"1", "Not at all"}}, 3.25, 3.5, 1.25, 2.0},
      {"a\"; DROP TABLE t; --", 3, "", {}, 0.1, 0.2, 0.7, std::nullopt},
  };
  bundle.clusters = 3;
  // -1.0f / 3.0f is not exactly a third. Widened to a double it is -0.3333333432674408, the text
  // the refusal test below finds in the bundle. Together with the round trip, that checks that
  // centres go through the text as exact 32-bit values.
  bundle.centres = {{-1.0f / 3.0f, 0.5f}, {1.5f, -0.25f}, {0.1f, 2.0f}};
  bundle.outlier_distance = 3;
  // The scorer test below compares the nearest squared distance with this value, with a strict
  // greater-than: 4.0 itself keeps its segment, and 4.0001 makes the respondent an outlier,
  // segment 0.
  bundle.outlier_threshold = 4.0;
  // The third number is the segment's respondents in the study. Together with the 100 respondents
  // and the 5 outliers below, these give the shares the summary compares against: 40/100 is 40.0%
  // and 5/100 is 5.0%.
  bundle.segments = {{1, "Segment 1", 40}, {2, "Thrifty", 30}, {3, "Segment 3", 25}};
  bundle.study_respondents = 100;
  bundle.study_outliers = 5;
  return bundle;
}

// The header names the awkward variable as a quoted cell with a doubled quote. The rows have a
// padded number, an NA and an empty cell as missing answers, a blank row, and CR LF after every
// line.
const char* const SURVEY =
    "id,price,\"a\"\"; DROP TABLE t; --\",note\r\n"
    "1,3,0.2,\"quoted, \"\"text\"\"\"\r\n"
    "\r\n"
    "2,  9  ,NA,plain\r\n"
    "3,,0.4,x\r\n"
    "4,-20,30,far\r\n";

// The text written from the parsed bundle must equal the first text, and the floats must compare
// exactly equal, so the writer must give enough digits for each value to read back unchanged.
TEST(ScoringBundle, ReadsBackToTheSameBytesAndTheSameFloats) {
  const ScoringBundle bundle = small_bundle();
  const std::string text = scoring_bundle_text(bundle);
  const ScoringBundle read = parse_scoring_bundle(text);
  EXPECT_EQ(scoring_bundle_text(read), text);
  EXPECT_EQ(read.centres, bundle.centres);
  EXPECT_EQ(read.preparation.variables[1].column, "a\"; DROP TABLE t; --");
  EXPECT_EQ(read.outlier_threshold, 4.0);
  EXPECT_EQ(read.segments[1].name, "Thrifty");
}

// The typing rule of the small bundle: two questions, the second the awkward name.
BundleTypingRule small_typing_rule() {
  return {{"price", "a\"; DROP TABLE t; --"},
          {"Price matters", ""},
          {{0.5, -1.0 / 3.0}, {-2.0, 1e-7}, {0.0, 1.25}},
          {0.1, 3.0, -2.5}};
}

// The version number follows only from whether typing is set: absent gives 1 and present gives 2.
// The parse gives typing back as absent for a version 1 text.
TEST(ScoringBundle, CarriesTheTypingRuleAsVersion2AndWithoutItAsVersion1) {
  ScoringBundle bundle = small_bundle();
  EXPECT_NE(scoring_bundle_text(bundle).find("\"version\": 1,"), std::string::npos);
  EXPECT_FALSE(parse_scoring_bundle(scoring_bundle_text(bundle)).typing.has_value());
  bundle.typing = small_typing_rule();
  const std::string text = scoring_bundle_text(bundle);
  EXPECT_NE(text.find("\"version\": 2,"), std::string::npos);
  const ScoringBundle read = parse_scoring_bundle(text);
  EXPECT_EQ(scoring_bundle_text(read), text);
  ASSERT_TRUE(read.typing.has_value());
  EXPECT_EQ(read.typing->columns, bundle.typing->columns);
  EXPECT_EQ(read.typing->labels, bundle.typing->labels);
  EXPECT_EQ(read.typing->coefficients, bundle.typing->coefficients);
  EXPECT_EQ(read.typing->constants, bundle.typing->constants);
}

TEST(ScoringBundle, RefusesABundleOfAnotherVersionOrDamaged) {
  ScoringBundle typed = small_bundle();
  typed.typing = small_typing_rule();
  const std::string typed_text = scoring_bundle_text(typed);
  // Both helpers replace the first place where the piece occurs. The EXPECT_NE names the piece
  // when the writer no longer produces it, before replace throws for a position past the end.
  const auto typed_with = [&](const std::string& from, const std::string& to) {
    std::string text = typed_text;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string good = scoring_bundle_text(small_bundle());
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Each text differs from a valid bundle by one replacement, so the reason can name just that one
  // defect. For example, removing "0.1," leaves two constants for the three segments.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {with("\"version\": 1", "\"version\": 3"), "it is a bundle of version 3; this program reads versions 1 to 2"},
      {typed_with("\"constants\": [\n   0.1,", "\"constants\": ["), "\"typing\" does not hold a constant per segment"},
      {typed_with("1e-07", "\"x\""), "\"typing\" holds a coefficient that is not a number"},
      {typed_with("\"column\": \"price\",\n    \"label\"", "\"column\": \"\",\n    \"label\""), "\"typing\" has a question without a column"},
      {with("korvan scoring bundle", "korvan run record"), "it is not a scoring bundle"},
      {with("\"clusters\": 3", "\"clusters\": 4"), "\"centres\" is not a row per segment"},
      {with("-0.3333333432674408", "-0.3333333333333333"), "\"centres\" holds something other than a 32-bit value"},
      {with("\"deviation\": 1.25", "\"deviation\": -1.25"), "its \"preparation\": \"deviation\" is out of its range"},
      {with("\"number\": 2", "\"number\": 3"), "\"segments\" are not numbered 1 to 3 in order"},
  };
  // Only ScoringBundleError is caught, and what() is the bare reason with no file name. Any other
  // exception type fails the test.
  for (const auto& c : cases) {
    try {
      parse_scoring_bundle(c.text);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const ScoringBundleError& error) {
      EXPECT_STREQ(error.what(), c.reason);
    }
  }
}

// The scorer is the preparation's arithmetic, a rounding to 32 bits and the engine's distance
// with ties to the lower segment: checked against that plain loop for every k from 2 to 10.
TEST(SegmentScorer, GivesThePlainLoopsSegmentsForEveryK) {
  // The centres lie on a grid: x is (c % 4) * 0.75 - 1 and y is (c / 4) * 0.5. For example, c = 5
  // gives (-0.25, 0.5), which is segment 6. For k up to 10, y takes only the values 0, 0.5 and 1.
  for (int k = 2; k <= 10; ++k) {
    ScoringBundle bundle = small_bundle();
    bundle.clusters = k;
    bundle.centres.clear();
    bundle.segments.clear();
    for (int c = 0; c < k; ++c) {
      bundle.centres.push_back({static_cast<float>(c % 4) * 0.75f - 1.0f, static_cast<float>(c / 4) * 0.5f});
      bundle.segments.push_back({c + 1, "Segment", 1});
    }
    // Segments 1 and 5 have the same centre: a respondent is always as near to both.
    if (k >= 5) bundle.centres[4] = bundle.centres[0];
    const SegmentScorer scorer(bundle);
    std::vector<float> prepared;
    std::vector<std::array<double, 2>> survey;
    // The first value runs through [-1, 8). The second is NaN on every seventh respondent (0, 7,
    // 14, and so on), so the fill path is exercised many times.
    for (int r = 0; r < 700; ++r) survey.push_back({std::fmod(r * 0.37, 9.0) - 1.0, r % 7 == 0 ? NAN : std::fmod(r * 0.11, 3.0)});
    for (const auto& values : survey) {
      float two[2];
      // prepare succeeds on every row here because each NaN is replaced by the variable's fill
      // value.
      ASSERT_TRUE(scorer.prepare(values.data(), two));
      prepared.insert(prepared.end(), two, two + 2);
    }
    std::vector<std::int16_t> segment(survey.size());
    std::vector<double> distance(survey.size());
    // The prepared values are laid out flat, two per respondent, at index 2 * r + v. score fills
    // one segment and one distance per respondent.
    scorer.score(prepared.data(), static_cast<int>(survey.size()), segment.data(), distance.data());
    for (std::size_t r = 0; r < survey.size(); ++r) {
      float expected[2];
      for (std::size_t v = 0; v < 2; ++v) {
        const PrepVariable& variable = bundle.preparation.variables[v];
        // The expected value is computed in double and rounded to float once, at the end. Exact
        // float equality then requires the scorer to use the same steps in the same order.
        double value = std::isnan(survey[r][v]) ? *variable.fill_value : survey[r][v];
        value = (value - *variable.mean) / *variable.deviation;
        if (variable.weight) value = value * *variable.weight;
        expected[v] = static_cast<float>(value);
        ASSERT_EQ(prepared[2 * r + v], expected[v]);
      }
      // The strict less-than keeps the first, lowest segment on a tie. With centres 1 and 5 equal,
      // segment 5 can never win.
      int best = 0;
      double best_distance = INFINITY;
      for (int c = 0; c < k; ++c) {
        const double d = squared_distance(expected, bundle.centres[static_cast<std::size_t>(c)].data(), 2);
        if (d < best_distance) {
          best_distance = d;
          best = c + 1;
        }
      }
      // Even when the respondent is an outlier, the distance reported stays the nearest distance;
      // only the segment becomes 0.
      if (best_distance > 4.0) best = 0;
      ASSERT_EQ(segment[r], best) << "k " << k << ", respondent " << r;
      ASSERT_EQ(distance[r], best_distance);
    }
  }
}

TEST(ScoreSurvey, KeepsEveryByteOfTheCsvAndAppendsTheSegmentAndTheDistance) {
  TempFolder folder;
  write_text("survey.csv", SURVEY);
  const ScoringBundle bundle = small_bundle();
  ScoreRequest request{"survey.csv", "id", "scored.csv", 1};
  const ScoreCounts counts = score_survey(bundle, request);
  const std::string scored = read_file("scored.csv");
  // Each line of the survey as it was, with the two cells before its line end.
  std::vector<std::string> lines;
  // Every line is split at the next CR LF. Each line of SURVEY ends in CR LF, so the scored text
  // does too, and the six lines include the blank one.
  for (std::size_t at = 0, end; at < scored.size(); at = end + 2) {
    end = scored.find("\r\n", at);
    lines.push_back(scored.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 6u) << scored;
  EXPECT_EQ(lines[0], "id,price,\"a\"\"; DROP TABLE t; --\",note,segment,squared_distance");
  EXPECT_TRUE(lines[1].starts_with("1,3,0.2,\"quoted, \"\"text\"\"\",1,")) << lines[1];
  // The blank row gets no appended cells and stays empty.
  EXPECT_EQ(lines[2], "");
  // Respondents 2 and 4 are far from every centre: outliers.
  EXPECT_TRUE(lines[3].starts_with("2,  9  ,NA,plain,0,")) << lines[3];
  // rows counts the four respondent rows and leaves out the blank one. missing is 0 because the
  // mean fills the NA and the empty price.
  EXPECT_EQ(counts.rows, 4);
  EXPECT_EQ(counts.missing, 0);
  EXPECT_TRUE(lines[5].starts_with("4,-20,30,far,0,")) << lines[5];
  // segments[0] counts the outliers, here respondents 2 and 4. Index s counts segment s.
  EXPECT_EQ(counts.segments[0], 2);

  // The same bytes whatever the number of threads.
  request.threads = 4;
  request.output_path = "scored4.csv";
  score_survey(bundle, request);
  EXPECT_EQ(read_file("scored4.csv"), scored);
}

TEST(ScoreSurvey, LeavesTheSegmentEmptyWhereAValueIsMissingAndTheRunFillsNone) {
  TempFolder folder;
  write_text("survey.csv", SURVEY);
  ScoringBundle bundle = small_bundle();
  // With the fill values removed and the rule set to drop, the NA in row 2 and the empty price in
  // row 3 leave two respondents unscored. Both get two empty cells before their CR LF.
  bundle.preparation.missing = "drop";
  for (PrepVariable& variable : bundle.preparation.variables) variable.fill_value.reset();
  const ScoreCounts counts = score_survey(bundle, {"survey.csv", "id", "scored.csv", 2});
  EXPECT_EQ(counts.missing, 2);
  const std::string scored = read_file("scored.csv");
  EXPECT_NE(scored.find("2,  9  ,NA,plain,,\r\n"), std::string::npos) << scored;
  EXPECT_NE(scored.find("3,,0.4,x,,\r\n"), std::string::npos) << scored;
}

// Each refusal says why and writes nothing.
TEST(ScoreSurvey, RefusesWithAClearMessageAndWritesNothing) {
  const struct {
    const char* survey;
    const char* output;
    const char* message;
  } cases[] = {
      {"id,price,note\n1,2,x\n", "scored.csv",
       "\"survey.csv\" has no column \"a\"; DROP TABLE t; --\", a clustering variable of run 4; nothing is written."},
      {"id,price,\"a\"\"; DROP TABLE t; --\"\n1,2,3\n2,cheap,4\n", "scored.csv",
       "\"survey.csv\", line 3, column \"price\": \"cheap\" is not a number; nothing is written."},
      {"id,price,\"a\"\"; DROP TABLE t; --\"\n1,2,3\nx,2,4\n", "scored.csv",
       "\"survey.csv\", line 3: \"x\" is not a respondent number; nothing is written."},
      {"id,price,\"a\"\"; DROP TABLE t; --\",segment\n1,2,3,4\n", "scored.csv",
       "\"survey.csv\" already has a column \"segment\", the name of an appended column; rename it first. Nothing "
       "is written."},
      {"id,price,\"a\"\"; DROP TABLE t; --\"\n1,2,3\n", "scored.json",
       "\"scored.json\": the scored survey is written as a CSV export (.csv, .tsv or .txt), an Excel workbook (.xlsx) "
       "or an SPSS file (.sav); name a file with one of these endings."},
      {"id,price,\"a\"\"; DROP TABLE t; --\"\n1,2,3\n", "respid.04",
       "Cannot write \"respid.04\": Is the study's file respid.04."},
  };
  // Each case runs in its own temporary folder, so a file left by an earlier case cannot be taken
  // for this case's output. The survey text is written fresh each time.
  for (const auto& c : cases) {
    TempFolder folder;
    write_text("survey.csv", c.survey);
    try {
      score_survey(small_bundle(), {"survey.csv", "id", c.output, 1});
      ADD_FAILURE() << "scored: " << c.message;
    } catch (const AnalysisError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_FALSE(file_exists(c.output)) << c.message;
  }
}

// An SPSS survey (user-missing codes and ranges, value labels): clusprep's record of it, its
// data file's values given back bit for bit by the scorer's preparation, and the scored survey as
// an SPSS file (every variable kept, the two appended, the segments labelled) and as a CSV.
TEST(ScoreSurvey, ScoresAnSpssSurveyAsItWasPrepared) {
  TempFolder folder;
  // KORVAN_FIXTURES is the folder of test fixtures that the build provides.
  std::filesystem::copy_file(std::string(KORVAN_FIXTURES) + "/stat/survey.sav", "survey.sav");
  PrepRequest request;
  request.csv_path = "survey.sav";
  request.run_number = 2;
  request.respondent_column = "respid";
  request.variables = {"q1-q4"};
  request.missing = MissingValues::FILL_WITH_MEAN;
  request.preprocessing.standardize = true;
  // prepare_data writes run 2's preparation record and its data file. The test reads both back
  // below and checks them against the scorer.
  prepare_data(request);
  const PrepDetails details = *read_prep_record(2)->details;
  EXPECT_EQ(details.survey_format, "sav");
  EXPECT_EQ(details.respondent_column, "respid");
  ASSERT_EQ(details.variables.size(), 4u);
  EXPECT_EQ(details.variables[0].column, "q1");
  EXPECT_FALSE(details.variables[0].label.empty());
  EXPECT_FALSE(details.variables[0].value_labels.empty());

  ScoringBundle bundle = small_bundle();
  bundle.run_number = 2;
  bundle.preparation = details;
  bundle.clusters = 2;
  // Four coordinates per centre match the four prepared variables q1 to q4.
  bundle.centres = {{-0.5f, -0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
  bundle.segments = {{1, "Low", 20}, {2, "High", 20}};
  // With no threshold, no respondent is made an outlier.
  bundle.outlier_threshold.reset();
  // The data file's values, from the survey through the bundle's constants.
  DataFile data;
  ASSERT_TRUE(data.open(2));
  DataFileHeader header;
  data.read_data_header(header);
  const StatSurvey survey = read_stat_survey("survey.sav");
  const SegmentScorer scorer(bundle);
  for (std::size_t row = 0; row < survey.row_count; ++row) {
    float values[4];
    std::int32_t id = 0;
    // read_respondent gives the next respondent's four prepared values and returns 1 for each
    // respondent it reads.
    ASSERT_EQ(data.read_respondent(4, values, id), 1);
    double raw[4];
    for (std::size_t v = 0; v < 4; ++v) {
      // The test takes q1 to q4 as the survey's columns 3 to 6, counted from 0. A cell with no
      // value becomes NaN, so prepare fills it the way the preparation did.
      const StatValue cell = survey.cell(row, 3 + v);
      raw[v] = cell.has_value() ? cell.number : NAN;
    }
    float prepared[4];
    ASSERT_TRUE(scorer.prepare(raw, prepared));
    // The values must be equal bit for bit: scoring must repeat the preparation's arithmetic
    // exactly.
    for (int v = 0; v < 4; ++v) ASSERT_EQ(prepared[v], values[v]) << "row " << row << ", q" << v + 1;
  }

  const ScoreCounts counts = score_survey(bundle, {"survey.sav", "respid", "scored.02.sav", 3});
  EXPECT_EQ(counts.rows, 40);
  EXPECT_EQ(counts.missing, 0);
  const StatSurvey scored = read_stat_survey("scored.02.sav");
  // The two appended variables come after every original one: segment first, then squared_distance
  // last.
  ASSERT_EQ(scored.variables.size(), survey.variables.size() + 2);
  EXPECT_EQ(scored.variables[survey.variables.size()].name, "segment");
  EXPECT_EQ(scored.variables.back().name, "squared_distance");
  const StatLabelSet* labels = scored.label_set_of(scored.variables[survey.variables.size()]);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->labels.back().label, "High");
  // The same survey is also scored to CSV. Each row's segment there must match the segment in the
  // SPSS output.
  score_survey(bundle, {"survey.sav", "respid", "scored.csv", 1});
  std::istringstream csv(read_file("scored.csv"));
  std::string line;
  std::getline(csv, line);
  for (std::size_t row = 0; std::getline(csv, line); ++row) {
    // This drops the last cell, the distance, and then takes the last remaining cell, the segment.
    // The first getline has already skipped the header.
    const std::string segment = line.substr(0, line.rfind(','));
    EXPECT_EQ(std::stod(segment.substr(segment.rfind(',') + 1)), scored.cell(row, survey.variables.size()).number);
  }
}

// The bundle and the scored files of a run's name are the study's: no other output replaces them.
TEST(ScoreSurvey, TheRunsBundleAndScoredFilesAreTheStudys) {
  TempFolder folder;
  for (const char* name : {"bundle.04.json", "scored.04.csv", "scored.04.xlsx", "scored.04.sav"}) {
    // This is the same reason text that the respid.04 refusal above puts after "Cannot write
    // \"respid.04\": ".
    EXPECT_EQ(study_output_refusal(name), std::string("Is the study's file ") + name);
  }
  // Saving to the run's own bundle name is allowed. Saving a bundle over a scored file's name is
  // refused with AnalysisError.
  save_bundle(small_bundle(), "bundle.04.json");
  EXPECT_EQ(read_scoring_bundle("bundle.04.json").title, "Shoppers");
  EXPECT_THROW(save_bundle(small_bundle(), "scored.04.csv"), AnalysisError);
}

TEST(ScoreSurvey, WarnsWhenASegmentsShareMovesOrTheOutliersTriple) {
  ScoreCounts counts;
  counts.rows = 100;
  // Index 0 holds the outliers: 20 of 100, against 5.0% in the study. Segment 1 goes from 40% to
  // 20% and is warned about. Segment 2 stays at 30% against 30% and gets no warning.
  counts.segments = {20, 20, 30, 30};
  const std::vector<std::string> lines = score_summary_lines(small_bundle(), {"new.csv", "id", "out.csv", 1}, counts);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_NE(text.find("2 Thrifty                       30   30.0%   30.0%"), std::string::npos) << text;
  EXPECT_EQ(text.find("share of segment 2 moved"), std::string::npos) << text;
  EXPECT_NE(text.find("Warning: the share of segment 1 moved from 40.0% to 20.0%"), std::string::npos) << text;
  EXPECT_NE(text.find("Warning: the share of outliers went from 5.0% to 20.0%"), std::string::npos) << text;
}

// The records read as a stream are those of the whole text, also where a record, a doubled quote
// or a CR LF falls across the blocks it is read in (a text of several blocks, with quoted cells
// holding delimiters, quotes and line ends, blank rows and a byte-order mark).
TEST(CsvRecordStream, GivesTheRecordsOfTheWholeText) {
  std::string text = "\xEF\xBB\xBF" "id,note\r\n";
  const char* const rows[] = {"1,\"a, \"\"b\"\"\r\nc\"\r\n", "\r\n", "2,plain\n", " , \r", "3,\"\"\"\"\r\n",
                              "4,\"x\ny\"\r\n", "5,zz\r\n"};
  // The text keeps adding the seven kinds of row until it passes 3.5 million bytes, so records,
  // doubled quotes and CR LF pairs fall across the blocks the stream reads. The last record has no
  // line end.
  for (int r = 0; text.size() < 3'500'000; ++r) text += rows[r % 7];
  text += "6,last";
  const std::vector<CsvRecord> whole = split_csv_records(text, ',');
  std::istringstream in(text);
  CsvRecordStream stream(in, ',');
  std::string bytes;
  CsvRecord record;
  std::string joined;
  std::size_t count = 0;
  std::size_t at = 0;
  while (stream.next(bytes, record)) {
    ASSERT_LT(count, whole.size());
    // The same record: where its cells end, whether it has cells and whether it is blank.
    ASSERT_EQ(at + record.cells_end, whole[count].cells_end) << "record " << count;
    ASSERT_EQ(record.has_cells, whole[count].has_cells) << "record " << count;
    ASSERT_EQ(record.blank, whole[count].blank) << "record " << count;
    joined += bytes;
    at += bytes.size();
    ++count;
  }
  EXPECT_EQ(count, whole.size());
  // The joined bytes equal the text, so the records cover every byte with no gap and no overlap.
  EXPECT_EQ(joined, text);
}

TEST(SqlText, QuotesNamesSoThatNoNameChangesTheStatementAndWritesExactDoubles) {
  // A name is wrapped in double quotes and each quote inside it is doubled. An empty name and a
  // name holding a NUL byte are refused.
  EXPECT_EQ(sql_identifier("a\"; DROP TABLE t; --"), "\"a\"\"; DROP TABLE t; --\"");
  EXPECT_EQ(sql_identifier("plain"), "\"plain\"");
  EXPECT_THROW(sql_identifier(""), SqlTextError);
  EXPECT_THROW(sql_identifier(std::string("a\0b", 3)), SqlTextError);
  // Each literal carries an exponent written as E and reads back with strtod to exactly the same
  // double. The cases include a subnormal value and the largest finite double.
  for (const double value : {0.1, -1.0 / 3.0, 1e-300, 4.9e-324, 1.7976931348623157e308, 0.0, 123456789.0}) {
    const std::string literal = sql_double(value);
    EXPECT_NE(literal.find('E'), std::string::npos) << literal;
    EXPECT_EQ(std::strtod(literal.c_str(), nullptr), value) << literal;
  }
  EXPECT_THROW(sql_double(INFINITY), SqlTextError);
}

TEST(ScoringSql, IsOneStatementEndedBySemicolonWithTheNamesQuoted) {
  for (const SqlDialect dialect : {SqlDialect::STANDARD, SqlDialect::POSTGRESQL, SqlDialect::SQLITE}) {
    const std::string sql = scoring_sql(small_bundle(), "t\"x", "id", dialect);
    EXPECT_EQ(sql.substr(0, 7), "SELECT ");
    // Outside the quoted names, one semicolon, the last character.
    std::string unquoted;
    bool in_name = false;
    for (const char c : sql) {
      if (c == '"') in_name = !in_name;
      else if (!in_name) unquoted += c;
    }
    EXPECT_EQ(unquoted.find(';'), unquoted.size() - 1) << sql;
    EXPECT_EQ(sql.back(), ';');
    EXPECT_NE(sql.find("FROM \"t\"\"x\""), std::string::npos);
    EXPECT_NE(sql.find("\"a\"\"; DROP TABLE t; --\""), std::string::npos);
    // The awkward name ends in "--" followed directly by its closing quote. Any "-- " in the text
    // would therefore be a comment mark the statement itself wrote.
    EXPECT_EQ(sql.find("-- "), std::string::npos) << "a comment mark outside quotes";
  }
}

// The typing rule's statement: one SELECT of the respondent and the segment, the names quoted;
// in SQLite's arithmetic (the same doubles) each row gets the rule's segment, a NULL answer none.
TEST(TypingSql, IsOneStatementWithTheNamesQuoted) {
  const BundleTypingRule rule = small_typing_rule();
  for (const SqlDialect dialect : {SqlDialect::STANDARD, SqlDialect::POSTGRESQL, SqlDialect::SQLITE}) {
    const std::string sql = typing_sql(rule, "t\"x", "id", dialect);
    std::string unquoted;
    bool in_name = false;
    for (const char c : sql) {
      if (c == '"') in_name = !in_name;
      else if (!in_name) unquoted += c;
    }
    EXPECT_EQ(unquoted.find(';'), unquoted.size() - 1) << sql;
    // An rfind starting at position 0 only matches at the start, so this checks that the statement
    // begins with this text.
    EXPECT_EQ(sql.rfind("SELECT korvan_respondent AS \"id\",\n  CASE WHEN korvan_missing = 1 THEN NULL ELSE CASE", 0), 0u)
        << sql;
    EXPECT_NE(sql.find("FROM \"t\"\"x\""), std::string::npos);
    // The awkward column appears in an IS NULL test: that is how a NULL answer leads to
    // korvan_missing and a NULL segment.
    EXPECT_NE(sql.find("\"a\"\"; DROP TABLE t; --\" IS NULL"), std::string::npos);
    EXPECT_NE(sql.find(" AS segment\n"), std::string::npos);
    EXPECT_EQ(sql.find("-- "), std::string::npos) << "a comment mark outside quotes";
    // Ties to the lowest segment: the first no lower than every later one.
    EXPECT_NE(sql.find("WHEN korvan_s1 >= korvan_s2 AND korvan_s1 >= korvan_s3 THEN 1 WHEN korvan_s2 >= korvan_s3 THEN 2 "
                       "ELSE 3 END"),
              std::string::npos)
        << sql;
  }
}

}  // namespace
