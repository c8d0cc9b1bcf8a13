// The question texts that the report page and the workbook give the clustering variables: the
// survey's labels in full from the run's prep record, only where the run's labels are still
// those clusprep cut from them; otherwise, and without a readable record, the run's labels.
#include <gtest/gtest.h>

#include "results/question_texts.h"
#include "test_support.h"

namespace korvan {
namespace {

const std::string LONG_TEXT = "How satisfied are you with our service overall?";

PrepRecord prep_with_labels(const std::vector<std::string>& labels) {
  PrepRecord prep;
  prep.run_number = 1;
  prep.survey.path = "/study/survey.sav";
  PrepDetails details;
  details.survey_name = "survey.sav";
  details.survey_format = "sav";
  details.respondent_column = "respid";
  details.respondent_position = 1;
  for (std::size_t v = 0; v < labels.size(); ++v) {
    PrepVariable variable;
    variable.column = "q" + std::to_string(v + 1);
    variable.position = static_cast<int>(v) + 2;
    variable.label = labels[v];
    details.variables.push_back(variable);
  }
  prep.details = details;
  return prep;
}

TEST(QuestionTexts, TheFullTextOnlyWhereTheRunsLabelIsStillItsCut) {
  struct Case {
    const char* what;
    std::string run_label;
    std::string full_label;
    std::string expected;
  };
  const Case cases[] = {
      {"cut by clusprep", "How satisfied are you with our", LONG_TEXT, LONG_TEXT},
      {"edited with cluslab", "Satisfaction overall", LONG_TEXT, "Satisfaction overall"},
      {"edited to the same start", "How satisfied are you with ou", LONG_TEXT, "How satisfied are you with ou"},
      {"padded with blanks in labels.NN", "How satisfied are you with our  ", LONG_TEXT, LONG_TEXT},
      {"prepared with --labels names", "q1", LONG_TEXT, "q1"},
      {"no variable label", "q1", "", "q1"},
      {"short enough already", "Price", "Price", "Price"},
      // labels.NN holds ASCII; the text keeps the survey's own characters.
      {"transliterated", "Qualitat der Beratung durch un", "Qualit\xC3\xA4t der Beratung durch unsere Filiale",
       "Qualit\xC3\xA4t der Beratung durch unsere Filiale"},
      {"line breaks in the label", "How satisfied are you with our", "How satisfied are you\nwith our service overall? ",
       "How satisfied are you with our service overall?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(question_texts({c.run_label}, prep_with_labels({c.full_label})), std::vector<std::string>{c.expected})
        << c.what;
  }
  // Without details (a record of version 1, or none), or of another number of variables (the run
  // prepared again since), the run's labels stand.
  const std::vector<std::string> run = {"How satisfied are you with our"};
  PrepRecord version_1 = prep_with_labels({LONG_TEXT});
  version_1.details.reset();
  EXPECT_EQ(question_texts(run, version_1), run);
  EXPECT_EQ(question_texts(run, std::nullopt), run);
  EXPECT_EQ(question_texts(run, prep_with_labels({LONG_TEXT, "Price"})), run);
}

TEST(QuestionTexts, FromTheRunsPrepRecordInTheFolder) {
  const testing::TempFolder folder;
  RunRecord record;
  record.run.run_number = 1;
  record.labels = {"How satisfied are you with our", "Price"};
  EXPECT_EQ(run_question_texts(record), record.labels);  // no record
  testing::write_text("prep.01.json", prep_record_text(prep_with_labels({LONG_TEXT, "Price paid"})));
  EXPECT_EQ(run_question_texts(record), (std::vector<std::string>{LONG_TEXT, "Price"}));
  testing::write_text("prep.01.json", "{\"format\": ");
  EXPECT_EQ(run_question_texts(record), record.labels);  // damaged
}

}  // namespace
}  // namespace korvan
