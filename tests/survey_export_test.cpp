// A run's solutions merged into the survey as an Excel workbook (checked in its XML parts) and as
// an SPSS file (read back through the library: the appended variables with their labels, and
// every variable of the survey as it was), and the merges refused before anything is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "results/analysis_error.h"
#include "statistics/profile_tests.h"
#include "analysis/sav_merge.h"
#include "analysis/survey_merge.h"
#include "analysis/survey_workbook.h"
#include "analysis/workbook_file.h"
#include "formats/prep_record.h"
#include "formats/run_record.h"
#include "survey/stat_survey.h"
#include "survey/stat_survey_writing.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

const std::string FIXTURES = KORVAN_FIXTURES;

// The engine fixture's run 1: 12 respondents 1001 to 1012 in solutions of 2 and 3 clusters, 1012
// an outlier, with its record.
RunSolutions fixture_run() {
  std::filesystem::copy_file(FIXTURES + "/engine_batch/expected/respid.01", "respid.01");
  std::filesystem::copy_file(FIXTURES + "/engine_batch/expected/solutions.01.json", "solutions.01.json");
  RunSolutions run = read_run_solutions(1);
  run.first_clusters = 2;
  return run;
}

// A part of a zip file, through unzip.
std::string zip_part(const std::string& zip, const std::string& part) {
  std::FILE* pipe = ::popen(("unzip -p '" + zip + "' '" + part + "'").c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) text.append(block, got);
  ::pclose(pipe);
  return text;
}

// The XML of one cell of a sheet, "" when the sheet has none there.
std::string cell_xml(const std::string& sheet, const std::string& reference) {
  std::smatch found;
  const std::regex cell("<c r=\"" + reference + "\"[^>]*(/>|>.*?</c>)");
  return std::regex_search(sheet, found, cell) ? found.str() : std::string();
}

// A cell stored as a number (no type attribute, the number in <v>), or NaN.
double number_in(const std::string& sheet, const std::string& reference) {
  std::smatch found;
  const std::string xml = cell_xml(sheet, reference);
  if (xml.find(" t=\"") != std::string::npos) return std::nan("");
  if (!std::regex_search(xml, found, std::regex("<v>([^<]*)</v>"))) return std::nan("");
  return std::stod(found[1].str());
}

// A text cell: a shared string, or a string inline (as the workbook writes them, row by row).
bool is_text_cell(const std::string& sheet, const std::string& reference) {
  const std::string xml = cell_xml(sheet, reference);
  return xml.find(" t=\"s\"") != std::string::npos || xml.find(" t=\"inlineStr\"") != std::string::npos;
}

// Every text of the workbook's cells, wherever the workbook keeps them: in its sheets, inline,
// and in its table of shared strings.
std::string workbook_texts(const std::string& zip) {
  return zip_part(zip, "xl/worksheets/*.xml") + zip_part(zip, "xl/sharedStrings.xml");
}

class SurveyWorkbookTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(SurveyWorkbookTest, RespondentsProfilesAndWhichK) {
  const RunSolutions run = fixture_run();
  // Semicolons with decimal commas, a quoted text with the delimiter, bytes that are no UTF-8, a
  // respondent the run did not cluster (999) and the outlier 1012.
  write_text("survey.csv",
             "id;name;score\r\n1001;\"Smith; J.\";3,5\r\n999;M\xFCller;\r\n1005;NA;-2\r\n1012;x;1e3\r\n");
  const MergeCounts counts = merge_into_survey(run, {"survey.csv", "id", "merged.xlsx"});
  EXPECT_EQ(counts.rows, 4);
  EXPECT_EQ(counts.not_clustered, 1);
  EXPECT_EQ(counts.not_in_survey, 9);

  EXPECT_NE(zip_part("merged.xlsx", "xl/workbook.xml")
                .find("<sheets><sheet name=\"Respondents\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"k2\" sheetId=\"2\" "
                      "r:id=\"rId2\"/><sheet name=\"k3\" sheetId=\"3\" r:id=\"rId3\"/><sheet name=\"Which k\" "
                      "sheetId=\"4\" r:id=\"rId4\"/></sheets>"),
            std::string::npos);

  const std::string respondents = zip_part("merged.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_NE(respondents.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos);
  EXPECT_NE(respondents.find("<cols><col min=\"1\" max=\"1\" width="), std::string::npos);
  for (const char* header : {"A1", "B1", "C1", "D1", "E1"}) EXPECT_TRUE(is_text_cell(respondents, header)) << header;
  EXPECT_EQ(number_in(respondents, "A2"), 1001);
  EXPECT_TRUE(is_text_cell(respondents, "B2"));
  EXPECT_EQ(number_in(respondents, "C2"), 3.5);
  EXPECT_EQ(number_in(respondents, "D2"), 1);  // k2
  EXPECT_EQ(number_in(respondents, "E2"), 1);  // k3
  EXPECT_EQ(cell_xml(respondents, "C3"), "");  // an empty score stays empty
  EXPECT_EQ(cell_xml(respondents, "D3"), "");  // 999 was not clustered
  EXPECT_TRUE(is_text_cell(respondents, "B4"));  // "NA" is a text
  EXPECT_EQ(number_in(respondents, "C4"), -2);
  EXPECT_EQ(number_in(respondents, "E4"), 2);
  EXPECT_EQ(number_in(respondents, "C5"), 1000);
  EXPECT_EQ(number_in(respondents, "D5"), 0);  // the outlier
  const std::string strings = workbook_texts("merged.xlsx");
  EXPECT_NE(strings.find("<t>Smith; J.</t>"), std::string::npos);
  EXPECT_NE(strings.find("<t>M\xEF\xBF\xBDller</t>"), std::string::npos);

  // k2 from the record: sizes 7 and 4, Price sensitivity's means, F 422.05 on 1 and 9 df.
  const std::string k2 = zip_part("merged.xlsx", "xl/worksheets/sheet2.xml");
  EXPECT_NE(k2.find("<pane xSplit=\"1\" ySplit=\"1\""), std::string::npos);
  EXPECT_EQ(number_in(k2, "B2"), 7);
  EXPECT_EQ(number_in(k2, "C2"), 4);
  EXPECT_EQ(number_in(k2, "D2"), 11);
  EXPECT_EQ(number_in(k2, "B4"), 1.43);
  EXPECT_EQ(number_in(k2, "D4"), 4.0);
  EXPECT_EQ(number_in(k2, "E4"), 422.05);
  EXPECT_DOUBLE_EQ(number_in(k2, "F4"), f_p_value(422.05, 1, 9));
  EXPECT_LT(number_in(k2, "F4"), 1e-6);
  EXPECT_EQ(number_in(k2, "B8"), 1);  // outliers
  EXPECT_NE(strings.find("<t>Price sensitivity</t>"), std::string::npos);

  const std::string which_k = zip_part("merged.xlsx", "xl/worksheets/sheet4.xml");
  EXPECT_NE(which_k.find("state=\"frozen\""), std::string::npos);
  EXPECT_EQ(number_in(which_k, "A2"), 2);
  EXPECT_EQ(number_in(which_k, "B2"), 16.67);
  EXPECT_EQ(number_in(which_k, "A3"), 3);
  // The evidence beside reproducibility: the kept solution's within sum of squares from the run
  // record; without validity.01.json the sheet says how to make it.
  EXPECT_TRUE(is_text_cell(which_k, "J1"));
  EXPECT_NEAR(number_in(which_k, "J2"), 85.4286, 1e-9);
  EXPECT_NE(strings.find("<t>No silhouettes, gap statistic or stability yet: clusvalid --run 1 makes them.</t>"),
            std::string::npos);

  // The same files give the same bytes.
  const std::string first = read_file("merged.xlsx");
  merge_into_survey(run, {"survey.csv", "id", "merged.xlsx"});
  EXPECT_EQ(read_file("merged.xlsx"), first);
}

// The solution sheets name the clustering variables by their question texts in full where the
// run's prep record has them and the run's labels are still their cut.
TEST_F(SurveyWorkbookTest, SolutionSheetsGiveTheFullQuestionTexts) {
  const RunSolutions run = fixture_run();
  RunRecord record = read_run_record(1);
  const std::string full = "How sensitive to price are you when you buy your groceries for the week?";
  record.labels[0] = "How sensitive to price are you";
  write_text("solutions.01.json", run_record_text(record));
  PrepRecord prep;
  prep.run_number = 1;
  prep.survey.path = "/study/survey.sav";
  prep.details = PrepDetails{"survey.sav", "sav", "id", 1, "refuse", "none", {}};
  for (std::size_t v = 0; v < record.labels.size(); ++v) {
    PrepVariable variable;
    variable.column = "v" + std::to_string(v + 1);
    variable.position = static_cast<int>(v) + 2;
    variable.label = v == 0 ? full : record.labels[v] + " (asked last)";
    prep.details->variables.push_back(variable);
  }
  write_text("prep.01.json", prep_record_text(prep));
  write_text("survey.csv", "id,score\r\n1001,1\r\n");
  merge_into_survey(run, {"survey.csv", "id", "merged.xlsx"});
  const std::string strings = workbook_texts("merged.xlsx");
  EXPECT_NE(strings.find("<t>" + full + "</t>"), std::string::npos);
  EXPECT_EQ(strings.find("<t>How sensitive to price are you</t>"), std::string::npos);
  // A label that is no cut of its text (short labels are whole already) stays as the run has it.
  EXPECT_NE(strings.find("<t>" + record.labels[1] + "</t>"), std::string::npos);
  EXPECT_EQ(strings.find("(asked last)"), std::string::npos);
}

TEST_F(SurveyWorkbookTest, CategoryPercentagesOfColumnsNamedCategorical) {
  const RunSolutions run = fixture_run();
  // Women are 1001 to 1004, all in cluster 1 of k2 (1001-1004, 1009-1011); cluster 2 is 1005-1008.
  std::string survey = "id,gender\n";
  for (int id = 1001; id <= 1012; ++id) survey += std::to_string(id) + (id <= 1004 ? ",F\n" : ",M\n");
  write_text("survey.csv", survey);
  merge_into_survey(run, {"survey.csv", "id", "merged.xlsx", {"gender"}});
  const std::string k2 = zip_part("merged.xlsx", "xl/worksheets/sheet2.xml");
  const std::string strings = workbook_texts("merged.xlsx");
  EXPECT_NE(strings.find("<t>gender: percent of the cluster</t>"), std::string::npos);
  EXPECT_TRUE(is_text_cell(k2, "A12"));
  EXPECT_DOUBLE_EQ(number_in(k2, "B13"), 400.0 / 7);  // F in cluster 1
  EXPECT_EQ(number_in(k2, "C13"), 0);                 // F in cluster 2
  EXPECT_DOUBLE_EQ(number_in(k2, "D13"), 400.0 / 11);
  EXPECT_EQ(number_in(k2, "C14"), 100);               // M in cluster 2
  const ChiSquareTest test = chi_square_test({{4, 0}, {3, 4}});
  EXPECT_DOUBLE_EQ(number_in(k2, "B15"), test.statistic);
  EXPECT_EQ(number_in(k2, "B16"), 1);
  EXPECT_DOUBLE_EQ(number_in(k2, "B17"), test.p_value);
  // Expected counts 28/11, 16/11, 49/11 and 28/11: every cell under 5, the least 16/11.
  EXPECT_EQ(number_in(k2, "B18"), 4);
  EXPECT_EQ(number_in(k2, "B19"), 100);
  EXPECT_DOUBLE_EQ(number_in(k2, "B20"), 16.0 / 11);
  EXPECT_EQ(number_in(k2, "B21"), 0);  // missing

  // Only a workbook has room for them.
  try {
    merge_into_survey(run, {"survey.csv", "id", "merged.csv", {"gender"}});
    ADD_FAILURE() << "a CSV merge took categorical columns";
  } catch (const AnalysisError& error) {
    EXPECT_STREQ(error.what(), "Categorical profiles go into a workbook: name a .xlsx file for the merged survey.");
  }
  EXPECT_FALSE(file_exists("merged.csv"));
}

// Text cells go into the workbook byte for byte, as into a merged CSV: blanks around them stay;
// a row of blanks only is no respondent's row in either.
TEST_F(SurveyWorkbookTest, TextCellsKeepTheirBlanks) {
  const RunSolutions run = fixture_run();
  write_text("survey.csv", "id, name\n1001,  two blanks  \n  ,  \n1002,\tx\n");
  merge_into_survey(run, {"survey.csv", "id", "merged.xlsx"});
  const std::string strings = workbook_texts("merged.xlsx");
  EXPECT_NE(strings.find(">  two blanks  </t>"), std::string::npos) << strings;
  EXPECT_NE(strings.find("<t>name</t>"), std::string::npos) << strings;
  const std::string respondents = zip_part("merged.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(is_text_cell(respondents, "B3"));
  EXPECT_EQ(cell_xml(respondents, "A4"), "");  // two respondents' rows after the header
  merge_into_survey(run, {"survey.csv", "id", "merged.csv"});
  EXPECT_NE(read_file("merged.csv").find("1001,  two blanks  ,"), std::string::npos) << read_file("merged.csv");
}

TEST_F(SurveyWorkbookTest, TextsThatAreNoUtf8) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
      {"a\xE9z", "a\xEF\xBF\xBDz"},                   // Latin-1
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // an overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"end\xE2\x80", "end\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(workbook_text(c.text), c.kept) << c.text;
}

TEST_F(SurveyWorkbookTest, SheetsAWorkbookCannotHoldAreRefusedAndTheOldFileStays) {
  std::filesystem::create_directory("folder");
  WorkbookSheet long_text{"Respondents", {}, 1, 0};
  long_text.rows.push_back({std::string(WORKBOOK_MAX_TEXT + 1, 'x')});
  WorkbookSheet wide{"Respondents", {}, 1, 0};
  wide.rows.emplace_back(static_cast<std::size_t>(WORKBOOK_MAX_COLUMNS) + 1, SheetCell(1.0));
  const struct {
    WorkbookSheet sheet;
    const char* path;
    const char* message;
  } cases[] = {
      {long_text, "merged.xlsx",
       "A cell of the sheet \"Respondents\" holds 32768 bytes of text; a workbook's cell holds at most 32767."},
      {wide, "merged.xlsx", "The sheet \"Respondents\" would have 16385 columns; a workbook's sheet holds at most 16384."},
      {WorkbookSheet{"Respondents", {}, 1, 0}, "folder", "Cannot write \"folder\": Is a directory."},
  };
  write_text("merged.xlsx", "old");
  for (const auto& c : cases) {
    try {
      write_workbook(c.path, {c.sheet});
      ADD_FAILURE() << c.message;
    } catch (const AnalysisError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(read_file("merged.xlsx"), "old");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 2);
}

// Two numeric cells are the same value with the same missing state.
void expect_same_value(const StatValue& read, const StatValue& written, const std::string& where) {
  EXPECT_EQ(read.is_text, written.is_text) << where;
  EXPECT_EQ(read.missing, written.missing) << where;
  EXPECT_EQ(read.text, written.text) << where;
  if (!std::isnan(written.number)) {
    EXPECT_EQ(read.number, written.number) << where;
  }
}

class SavMergeTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(SavMergeTest, AppendsLabelledSolutionsAndKeepsEveryVariable) {
  const RunSolutions run = fixture_run();
  std::filesystem::copy_file(FIXTURES + "/stat/survey.sav", "survey.sav");
  const MergeCounts counts = merge_into_survey(run, {"survey.sav", "respid", "merged.sav"});
  EXPECT_EQ(counts.rows, 40);
  EXPECT_EQ(counts.not_clustered, 28);
  EXPECT_EQ(counts.not_in_survey, 0);

  const StatSurvey survey = read_stat_survey("survey.sav");
  const StatSurvey merged = read_stat_survey("merged.sav");
  ASSERT_EQ(merged.variables.size(), survey.variables.size() + 2);
  ASSERT_EQ(merged.row_count, survey.row_count);
  EXPECT_EQ(merged.file_label, survey.file_label);
  for (std::size_t v = 0; v < survey.variables.size(); ++v) {
    const StatVariable& was = survey.variables[v];
    const StatVariable& is = merged.variables[v];
    EXPECT_EQ(is.name, was.name);
    EXPECT_EQ(is.label, was.label) << was.name;
    EXPECT_EQ(is.format, was.format) << was.name;
    EXPECT_EQ(is.kind, was.kind) << was.name;
    EXPECT_EQ(is.storage, was.storage) << was.name;
    EXPECT_EQ(is.storage_width, was.storage_width) << was.name;
    EXPECT_EQ(is.measure, was.measure) << was.name;
    EXPECT_EQ(is.alignment, was.alignment) << was.name;
    EXPECT_EQ(is.display_width, was.display_width) << was.name;
    ASSERT_EQ(is.missing_ranges.size(), was.missing_ranges.size()) << was.name;
    for (std::size_t m = 0; m < was.missing_ranges.size(); ++m) {
      expect_same_value(is.missing_ranges[m].low, was.missing_ranges[m].low, was.name + " missing low");
      expect_same_value(is.missing_ranges[m].high, was.missing_ranges[m].high, was.name + " missing high");
    }
    const StatLabelSet* was_labels = survey.label_set_of(was);
    const StatLabelSet* is_labels = merged.label_set_of(is);
    ASSERT_EQ(is_labels == nullptr, was_labels == nullptr) << was.name;
    if (was_labels) {
      ASSERT_EQ(is_labels->labels.size(), was_labels->labels.size()) << was.name;
      for (std::size_t l = 0; l < was_labels->labels.size(); ++l) {
        EXPECT_EQ(is_labels->labels[l].label, was_labels->labels[l].label) << was.name;
        expect_same_value(is_labels->labels[l].key, was_labels->labels[l].key, was.name + " label key");
      }
    }
    for (std::size_t r = 0; r < survey.row_count; ++r) {
      expect_same_value(merged.cell(r, v), survey.cell(r, v), was.name + " row " + std::to_string(r + 1));
    }
  }

  // k2 and k3: labelled by run and segment, 0 for the outlier, system-missing where not clustered.
  for (const int k : {2, 3}) {
    const StatVariable& appended = merged.variables[survey.variables.size() + static_cast<std::size_t>(k) - 2];
    EXPECT_EQ(appended.name, "k" + std::to_string(k));
    EXPECT_EQ(appended.label, "KORVAN run 1: " + std::to_string(k) + " segments");
    EXPECT_EQ(appended.kind, StatKind::NUMBER);
    EXPECT_EQ(appended.measure, StatMeasure::NOMINAL);
    const StatLabelSet* labels = merged.label_set_of(appended);
    ASSERT_NE(labels, nullptr);
    std::vector<std::pair<double, std::string>> pairs;
    for (const StatValueLabel& entry : labels->labels) pairs.emplace_back(entry.key.number, entry.label);
    std::vector<std::pair<double, std::string>> expected{{0, "Outlier"}};
    for (int c = 1; c <= k; ++c) expected.emplace_back(c, "Segment " + std::to_string(c));
    EXPECT_EQ(pairs, expected);
  }
  const std::size_t k3 = survey.variables.size() + 1;
  EXPECT_EQ(merged.cell(0, k3).number, 1);    // 1001
  EXPECT_EQ(merged.cell(8, k3).number, 3);    // 1009
  EXPECT_EQ(merged.cell(11, k3).number, 0);   // 1012, the outlier
  EXPECT_EQ(*merged.value_label(merged.variables[k3], merged.cell(11, k3)), "Outlier");
  EXPECT_EQ(merged.cell(12, k3).missing, StatMissing::SYSTEM);  // 1013, not clustered
}

TEST_F(SavMergeTest, RefusedMergesWriteNothing) {
  const RunSolutions run = fixture_run();
  std::filesystem::copy_file(FIXTURES + "/stat/survey.sav", "survey.sav");
  write_text("survey.csv", "id,v\n1001,1\n");
  write_text("others.csv", "id,v\n5,1\n6,2\n");
  // A survey that has a k2 of its own (in another case).
  StatSurvey with_k2 = read_stat_survey("survey.sav");
  with_k2.variables[6].name = "K2";
  write_text("with-k2.sav", sav_file_bytes(with_k2, 0));
  struct Case {
    const char* survey;
    const char* respondent;
    const char* output;
    const char* message;
  };
  const Case cases[] = {
      {"survey.csv", "id", "merged.dta",
       "\"merged.dta\": the merged survey is written as a CSV export (.csv, .tsv or .txt), an Excel workbook (.xlsx) "
       "or an SPSS file (.sav); name a file with one of these endings."},
      {"survey.csv", "id", "merged", nullptr},
      {"survey.csv", "id", "merged.sav",
       "\"survey.csv\" is no SPSS system file: a merged .sav file is written from a .sav survey only. Name a .csv or "
       ".xlsx file for the merged survey."},
      {"with-k2.sav", "respid", "merged.sav",
       "The survey already has a variable named K2; rename it before merging the solutions, which are appended as k2 "
       "to k3."},
      {"survey.sav", "nothing", "merged.sav", "No column is named \"nothing\"."},
      {"survey.sav", "respid", "./survey.sav",
       "\"./survey.sav\" is the survey itself; the merged survey goes to a file of its own."},
      // A survey of other respondents: every segment column would be empty.
      {"others.csv", "id", "merged.csv",
       "No row of \"others.csv\" is for a respondent of run 1 (2 rows, 12 respondents in respid.01); nothing is "
       "written."},
      {"others.csv", "id", "merged.xlsx",
       "No row of \"others.csv\" is for a respondent of run 1 (2 rows, 12 respondents in respid.01); nothing is "
       "written."},
  };
  for (const Case& c : cases) {
    for (const char* output : {"merged.dta", "merged", "merged.sav", "merged.csv", "merged.xlsx"}) write_text(output, "old");
    try {
      merge_into_survey(run, {c.survey, c.respondent, c.output});
      ADD_FAILURE() << c.output;
    } catch (const AnalysisError& error) {
      if (c.message) {
        EXPECT_STREQ(error.what(), c.message);
      }
    }
    for (const char* output : {"merged.dta", "merged", "merged.sav", "merged.csv", "merged.xlsx"}) {
      EXPECT_EQ(read_file(output), "old");
    }
  }
  EXPECT_EQ(read_file("survey.sav"), read_file(FIXTURES + "/stat/survey.sav"));
}

TEST_F(SurveyWorkbookTest, RefusedWithoutTheRunsRecordOrWithAnotherBatchsRecord) {
  const RunSolutions run = fixture_run();
  write_text("survey.csv", "id,v\n1001,1\n");
  write_text("merged.xlsx", "old");
  const auto refusal = [&] {
    try {
      merge_into_survey(run, {"survey.csv", "id", "merged.xlsx"});
    } catch (const AnalysisError& error) {
      return std::string(error.what());
    }
    return std::string("written");
  };
  // The record of a batch whose solution of 2 clusters had sizes 8 and 3.
  RunRecord record = parse_run_record(read_file("solutions.01.json"));
  record.sections[0].sizes = {8, 3};
  write_text("solutions.01.json", run_record_text(record));
  EXPECT_EQ(refusal(),
            "\"solutions.01.json\" gives the solution of 2 clusters other sizes than \"respid.01\" holds: the two are "
            "of different batches. Run the batch again.");
  std::filesystem::remove("solutions.01.json");
  EXPECT_EQ(refusal().rfind("solutions.01.json is not in this folder", 0), 0u);
  EXPECT_EQ(read_file("merged.xlsx"), "old");
}

}  // namespace
}  // namespace korvan
