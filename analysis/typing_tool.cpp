/*
 * Builds the typing tool and writes its files. make_typing_tool gathers candidate questions,
 * either the run's clustering variables from its data file or numeric survey columns joined by
 * respondent number. It keeps the respondents who are in a segment of the chosen solution (and
 * have a survey row), has select_typing_questions add questions step by step under
 * cross-validation, fits the discriminant rule on the chosen ones and fills a TypingRecord.
 * write_typing_files writes that record as JSON and as a workbook whose formulas apply the rule;
 * the summary and bundle functions read the same record. The clustering variables always serve as
 * the nearest-centre reference.
 */
#include "analysis/typing_tool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <unordered_map>

#include "analysis/workbook_file.h"
#include "formats/data_file.h"
#include "formats/engine_limits.h"
#include "formats/file_names.h"
#include "formats/labels_file.h"
#include "formats/prep_record.h"
#include "output/file_replacement.h"
#include "output/folder_lock.h"
#include "output/text_format.h"
#include "results/analysis_error.h"
#include "survey/column_labels.h"
#include "survey/column_selection.h"
#include "survey/prep_error.h"
#include "survey/respondent_table.h"
#include "survey/survey_file.h"
#include "survey/survey_values.h"

namespace korvan {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The run's data file, whole: its records must be the respondents of respid.NN, in its order.
std::vector<std::vector<double>> clustering_values(const RunSolutions& solutions) {
  const int run = solutions.run_number;
  const std::string name = data_file_name(run);
  DataFile file;
  if (!file.open(run)) throw AnalysisError("\"" + name + "\" cannot be opened: " + std::strerror(errno) + ".");
  DataFileHeader header;
  if (!file.read_data_header(header) || header.file_variables < 1) throw AnalysisError("\"" + name + "\" has no header.");
  const int variables = header.file_variables;
  // Columns by variable, rows by the run's respondents: columns[v][r]. The file's float values are
  // widened to double.
  std::vector<std::vector<double>> columns(at(variables), std::vector<double>(at(solutions.respondent_count())));
  std::vector<float> values(at(variables));
  // Exactly respondent_count records are read; any records after them are not looked at.
  for (int r = 0; r < solutions.respondent_count(); ++r) {
    std::int32_t number = 0;
    if (file.read_respondent(variables, values.data(), number) != 1) {
      throw AnalysisError("\"" + name + "\" holds fewer respondents than \"" + respid_file_name(run) + "\".");
    }
    // Respondent numbers must match respid.NN position by position, so that columns[v][r] belongs
    // to solutions.respondents[r] and to the cluster memberships at r.
    if (number != solutions.respondents[at(r)]) {
      throw AnalysisError("\"" + name + "\" and \"" + respid_file_name(run) + "\" do not hold the same respondents.");
    }
    for (int v = 0; v < variables; ++v) columns[at(v)][at(r)] = values[at(v)];
  }
  return columns;
}

// Candidates from the survey: numeric columns joined by respondent number, NaN where missing or
// where the respondent has no row.
struct SurveyCandidates {
  // Names and labels run parallel to values, one entry per selected column.
  std::vector<std::string> names;
  std::vector<std::string> labels;
  std::vector<std::vector<double>> values;  // [candidate][respondent of the run]
  std::vector<char> has_row;                // per respondent of the run
};

// Reads the selected survey columns and lays them out by the run's respondents; a PrepError from
// reading becomes an AnalysisError, so callers catch a single type.
SurveyCandidates survey_candidates(const RunSolutions& solutions, const TypingRequest& request) {
  SurveyCandidates candidates;
  RespondentTable table;
  std::vector<int> columns;
  try {
    const CsvHeader header = read_survey_header(request.survey_path);
    const int respondent = find_column(header.names, request.respondent_column);
    // The request's candidates become column indices, at most MAX_VARIABLES of them.
    columns = select_columns(header.names, request.candidates, respondent, MAX_VARIABLES);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto column = at(columns[c]);
      // A column that the header marks as text or date is refused before any row is read; columns
      // beyond the header's details are checked only row by row below.
      if (column < header.details.size() && (header.details[column].text || header.details[column].date)) {
        throw AnalysisError(column_title(header, columns[c]) + " does not hold numbers: it cannot be a typing question.");
      }
      candidates.names.push_back(header.names[column]);
      candidates.labels.push_back(column_label(header, columns[c], static_cast<int>(c) + 1, LABEL_WIDTH, false));
    }
    // Missing answers are kept as missing rather than dropping the respondent, and the row limit
    // is the largest int.
    TableRequest table_request{request.survey_path, respondent, columns, MissingValues::KEEP_AS_MISSING,
                               std::numeric_limits<int>::max(), false};
    // An empty cell or NA is a missing answer; any other text makes the column no question to type by.
    table_request.on_kept_row = [&](const CsvRow& row) {
      for (const int column : columns) {
        const std::string& cell = row.cells[at(column)];
        const std::size_t first = cell.find_first_not_of(" \t");
        // Blank cells, tab-only ones included, are missing answers.
        if (first == std::string::npos) continue;
        const std::string text = cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
        // The four spellings of NA are accepted as missing. Any other text that parse_survey_value
        // cannot read stops the whole read; the file's delimiter is passed so that decimal commas
        // are read.
        if (text == "NA" || text == "na" || text == "N/A" || text == "n/a") continue;
        if (!parse_survey_value(text, header.delimiter)) {
          throw AnalysisError(row_place(header, row.line) + " of \"" + request.survey_path + "\": " +
                              column_title(header, column) + " holds \"" + text +
                              "\", not a number; a typing question must be numeric.");
        }
      }
    };
    table = read_respondents(table_request);
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  // emplace keeps the first row of a respondent number that occurs twice.
  std::unordered_map<std::int32_t, std::size_t> row_of;
  for (std::size_t r = 0; r < table.respondent_numbers.size(); ++r) row_of.emplace(table.respondent_numbers[r], r);
  const int n = solutions.respondent_count();
  // Every candidate starts as NaN for every run respondent, so a respondent without a survey row
  // has NaN answers and has_row 0, and make_typing_tool leaves such respondents out.
  candidates.values.assign(columns.size(), std::vector<double>(at(n), std::numeric_limits<double>::quiet_NaN()));
  candidates.has_row.assign(at(n), 0);
  for (int i = 0; i < n; ++i) {
    const auto found = row_of.find(solutions.respondents[at(i)]);
    if (found == row_of.end()) continue;
    candidates.has_row[at(i)] = 1;
    for (std::size_t c = 0; c < columns.size(); ++c) candidates.values[c][at(i)] = table.values[c][found->second];
  }
  return candidates;
}

// Copies only the figures the record stores; the confusion matrix is taken from the chosen step
// separately.
TypingRecordAccuracy record_accuracy(const TypingAccuracy& accuracy) {
  return TypingRecordAccuracy{accuracy.accuracy, accuracy.accuracy_min, accuracy.accuracy_max, accuracy.segment_accuracy};
}

// A column name as a spreadsheet's formulas know it: "B", "AA".
std::string column_letters(int column) {
  std::string letters;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters;
}

// Both take a 0-based row and column: cell_name(1, 1) is "B2", and fixed_cell gives "$B$2", which
// stays put when a formula is copied.
std::string cell_name(int row, int column) { return column_letters(column) + std::to_string(row + 1); }
std::string fixed_cell(int row, int column) { return "$" + column_letters(column) + "$" + std::to_string(row + 1); }

// A question's preparation as a line: the data file holds slope * answer + offset.
struct PreparedScale {
  double slope = 1.0;
  double offset = 0.0;
  // Turns a data-file value back into the survey's answer.
  double answer_of(double prepared) const { return (prepared - offset) / slope; }
};

// prepared = weight * (answer - mean) / deviation, so slope = weight / deviation and offset =
// -mean * weight / deviation; a step absent from the record is left out. With mean 3, deviation 2
// and weight 1: slope 0.5 and offset -1.5, an answer of 5 is prepared as 1.0, and answer_of(1.0) =
// (1.0 + 1.5) / 0.5 = 5.
PreparedScale prepared_scale(const PrepVariable& variable) {
  PreparedScale scale;
  if (variable.mean) scale.offset = -*variable.mean;
  if (variable.deviation) {
    scale.slope /= *variable.deviation;
    scale.offset /= *variable.deviation;
  }
  if (variable.weight) {
    scale.slope *= *variable.weight;
    scale.offset *= *variable.weight;
  }
  return scale;
}

// The rule on the survey's answers: a . (slope x + offset) + c is (a slope) . x + (c + a . offset),
// the same scores but for rounding, so the same segments.
DiscriminantRule rule_on_survey_answers(const DiscriminantRule& rule, const std::vector<PreparedScale>& scales) {
  // Only coefficients and constants change; priors and the question list are copied. For example,
  // a coefficient of 2 on a question with slope 0.5 and offset -1.5 becomes 1.0, and the constant
  // gains 2 * -1.5 = -3.
  DiscriminantRule survey = rule;
  for (std::size_t g = 0; g < rule.constants.size(); ++g) {
    for (std::size_t j = 0; j < scales.size(); ++j) {
      survey.coefficients[g][j] = rule.coefficients[g][j] * scales[j].slope;
      survey.constants[g] += rule.coefficients[g][j] * scales[j].offset;
    }
  }
  return survey;
}

FormattedNumber percent_cell(double value) { return FormattedNumber{value, "0.0"}; }

// A NaN percentage shows as the text "-"; any other as a number with one decimal.
SheetCell percent_or_empty(double value) {
  if (std::isnan(value)) return std::string("-");
  return percent_cell(value);
}

// The "Rule" sheet's layout: a header row, then one row per segment: its number, the
// coefficients in the questions' order, the constant and the prior.
constexpr int RULE_FIRST_ROW = 1;

// Segment g's coefficients on the Rule sheet sit in 0-based row RULE_FIRST_ROW + g - 1, columns 1
// to q. For segment 2 with 3 questions: "Rule!$B$3:$D$3", and rule_constant is the next column,
// "Rule!$E$3".
std::string rule_row_range(int segment, int q) {
  const int row = RULE_FIRST_ROW + segment - 1;
  return "Rule!" + fixed_cell(row, 1) + ":" + fixed_cell(row, q);
}
std::string rule_constant(int segment, int q) { return "Rule!" + fixed_cell(RULE_FIRST_ROW + segment - 1, q + 1); }

// A score's formula over the answers in `answers` (a row of q cells): empty until every answer
// is there.
std::string score_formula(int segment, int q, const std::string& answers) {
  // COUNT counts only numeric cells, so while any answer is empty or text the score is an empty
  // string; otherwise it is the SUMPRODUCT of the coefficient row with the answers, plus the
  // constant.
  return "IF(COUNT(" + answers + ")<" + std::to_string(q) + ",\"\",SUMPRODUCT(" + rule_row_range(segment, q) + "," +
         answers + ")+" + rule_constant(segment, q) + ")";
}

// The segment: the first of the highest scores, so that equal scores go to the lowest segment.
std::string segment_formula(int q, const std::string& answers, const std::string& scores) {
  // MATCH with 0 finds the first exact position of the maximum; since the scores are listed in
  // segment order from 1, that position is the segment number.
  return "IF(COUNT(" + answers + ")<" + std::to_string(q) + ",\"\",MATCH(MAX(" + scores + ")," + scores + ",0))";
}

}  // namespace

// Throws AnalysisError when the run holds no solution with request.clusters clusters, when its
// data file does not match respid.NN, when the survey columns cannot be used, or when selection or
// fitting fails.
TypingTool make_typing_tool(const RunSolutions& solutions, const TypingRequest& request) {
  const int solution = solutions.solution_with(request.clusters);
  if (solution < 0) {
    throw AnalysisError("\"" + respid_file_name(solutions.run_number) + "\" holds " + solutions.held() +
                        ", not the solution of " + std::to_string(request.clusters) + " clusters.");
  }
  refuse_repeated_respondents(solutions);
  const int run = solutions.run_number;
  // Read in every case: they are the default candidates and always the reference for the
  // nearest-centre accuracy.
  const std::vector<std::vector<double>> clustering = clustering_values(solutions);
  TypingTool tool;
  TypingRecord& record = tool.record;
  record.run_number = run;
  record.clusters = request.clusters;
  std::vector<std::vector<double>> candidate_values;
  // Every respondent counts as having a row unless survey candidates replace this.
  std::vector<char> has_row(at(solutions.respondent_count()), 1);
  // Where the run's preparation is on record, the clustering variables go by their survey names
  // and the rule is turned to the survey's own answers.
  std::optional<PrepDetails> preparation;
  if (request.candidates.empty()) {
    try {
      const std::optional<PrepRecord> prep = read_prep_record(run);
      // The preparation is used only when it describes as many variables as the data file holds,
      // so that preparation->variables[v] lines up with column v.
      if (prep && prep->details && prep->details->variables.size() == clustering.size()) preparation = prep->details;
    } catch (const PrepRecordError& error) {
      throw AnalysisError(error.what());
    }
    LabelTable labels{};
    const int labelled = read_labels(run, labels);
    for (std::size_t v = 0; v < clustering.size(); ++v) {
      const PrepVariable* variable = preparation ? &preparation->variables[v] : nullptr;
      // Names come from the prepared variable's survey column, otherwise v1, v2 and so on. Labels
      // come from the preparation, otherwise from the labels file for the first `labelled`
      // variables, otherwise empty.
      tool.candidate_names.push_back(variable ? variable->column : "v" + std::to_string(v + 1));
      tool.candidate_labels.push_back(variable && !variable->label.empty() ? variable->label
                                      : static_cast<int>(v) < labelled     ? labels[v]
                                                                           : std::string());
    }
    candidate_values = clustering;
    record.candidates = "clustering variables";
    // True only when the rule is turned to survey answers below; the workbook's instructions
    // depend on it.
    record.survey_answers = preparation.has_value();
  } else {
    SurveyCandidates survey = survey_candidates(solutions, request);
    tool.candidate_names = std::move(survey.names);
    tool.candidate_labels = std::move(survey.labels);
    candidate_values = std::move(survey.values);
    // Survey candidates are already on the survey's scale, so preparation stays empty and the rule
    // is not rescaled.
    has_row = std::move(survey.has_row);
    record.candidates = request.survey_path;
    record.survey_answers = true;
  }
  // The typed respondents: in a segment, and with a row where the candidates come from a survey.
  const auto& members = solutions.clusters[at(solution)];
  std::vector<int> typed;
  for (int i = 0; i < solutions.respondent_count(); ++i) {
    // Membership 0 marks an outlier and is tested first, so an outlier without a survey row counts
    // only as an outlier.
    if (members[at(i)] == 0) {
      ++record.outliers;
    } else if (!has_row[at(i)]) {
      ++record.without_row;
    } else {
      typed.push_back(i);
    }
  }
  record.respondents = static_cast<int>(typed.size());
  TypingInputs inputs;
  inputs.segments = request.clusters;
  inputs.names = tool.candidate_names;
  // The inputs and the reference keep only the typed respondents, in the same order, so index t in
  // every vector is respondent typed[t].
  for (const int i : typed) inputs.segment.push_back(members[at(i)]);
  for (const auto& values : candidate_values) {
    std::vector<double> kept;
    kept.reserve(typed.size());
    for (const int i : typed) kept.push_back(values[at(i)]);
    inputs.candidates.push_back(std::move(kept));
  }
  std::vector<std::vector<double>> reference;
  for (const auto& values : clustering) {
    std::vector<double> kept;
    kept.reserve(typed.size());
    for (const int i : typed) kept.push_back(values[at(i)]);
    reference.push_back(std::move(kept));
  }
  TypingSelectionRequest selection_request;
  selection_request.questions = request.questions;
  // hardware_concurrency may return 0, so at least one thread is used.
  selection_request.threads =
      request.threads > 0 ? request.threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  try {
    tool.selection = select_typing_questions(inputs, reference, selection_request);
    // chosen is a 1-based number of questions, so its step is steps[chosen - 1]; the rule is
    // fitted on all typed respondents with that step's questions.
    const TypingStep& chosen = tool.selection.steps[at(tool.selection.chosen - 1)];
    tool.rule = fit_discriminant(inputs, chosen.questions);
  } catch (const TypingError& error) {
    throw AnalysisError(error.what());
  }
  // One scale per rule question, in the rule's order. Without a preparation the scales stay at
  // slope 1 and offset 0, so the loop below reads the values unchanged.
  std::vector<PreparedScale> scales(tool.rule.questions.size());
  if (preparation) {
    for (std::size_t j = 0; j < scales.size(); ++j) {
      // tool.rule.questions holds candidate indices, which here are clustering-variable indices
      // into the preparation.
      scales[j] = prepared_scale(preparation->variables[at(tool.rule.questions[j])]);
    }
    tool.rule = rule_on_survey_answers(tool.rule, scales);
  }
  const TypingSelection& selection = tool.selection;
  for (const int c : tool.rule.questions) {
    TypingQuestion question;
    question.name = tool.candidate_names[at(c)];
    question.label = tool.candidate_labels[at(c)];
    question.lowest = std::numeric_limits<double>::infinity();
    question.highest = -question.lowest;
    // record.questions.size() is the position of c in the rule's questions, which is the index of
    // its scale.
    const PreparedScale& scale = scales[record.questions.size()];
    // Lowest and highest answers over the typed respondents, on the survey's scale when the rule
    // was rescaled. NaNs are skipped, so a question with no answers keeps +infinity and -infinity.
    for (const double prepared : inputs.candidates[at(c)]) {
      if (std::isnan(prepared)) continue;
      const double value = scale.answer_of(prepared);
      question.lowest = std::min(question.lowest, value);
      question.highest = std::max(question.highest, value);
    }
    record.questions.push_back(question);
  }
  record.coefficients = tool.rule.coefficients;
  record.constants = tool.rule.constants;
  record.priors = tool.rule.priors;
  for (const TypingStep& step : selection.steps) {
    TypingRecordStep entry;
    for (const int c : step.questions) entry.questions.push_back(tool.candidate_names[at(c)]);
    entry.accuracy = record_accuracy(step.accuracy);
    entry.left_out = step.left_out;
    record.steps.push_back(entry);
  }
  record.reference_accuracy = record_accuracy(selection.reference);
  // The confusion matrix of the chosen step. Seed and folds are the selection request's, which
  // only sets questions and threads.
  record.confusion = selection.steps[at(selection.chosen - 1)].accuracy.confusion;
  record.seed = selection_request.seed;
  record.folds = selection_request.folds;
  record.chosen_by_user = selection.chosen_by_user;
  return tool;
}

// Builds six sheets in order: Enter answers, Many respondents, Rule, Accuracy, Confusion and How
// to. The formulas on the first two sheets refer to the Rule sheet by fixed cells, so its layout
// must match rule_row_range and rule_constant. Many respondents gets max(rows, pasted.size()) data
// rows; pasted rows get numbers and answers, and the rest stay empty with their formulas ready.
std::vector<WorkbookSheet> typing_workbook_sheets(const TypingRecord& record,
                                                  const std::vector<std::vector<double>>& pasted, int rows) {
  const int q = static_cast<int>(record.questions.size());
  const int k = record.segments();
  std::vector<WorkbookSheet> sheets;

  // One respondent: the answers typed into a highlighted row, each segment's score and the segment.
  WorkbookSheet enter{"Enter answers", {}, 0, 0, 0, nullptr};
  enter.rows.push_back({string_printf("Typing tool of run %d, %d segments: type one respondent's answers into the "
                                      "yellow cells.",
                                      record.run_number, k)});
  enter.rows.push_back({});
  std::vector<SheetCell> names{std::string("Question")};
  std::vector<SheetCell> labels{std::string("Label")};
  std::vector<SheetCell> lowest{std::string("Lowest answer")};
  std::vector<SheetCell> highest{std::string("Highest answer")};
  std::vector<SheetCell> answers{std::string("Answer")};
  for (const TypingQuestion& question : record.questions) {
    names.emplace_back(question.name);
    labels.emplace_back(question.label);
    lowest.emplace_back(question.lowest);
    highest.emplace_back(question.highest);
    answers.emplace_back(InputCell{});
  }
  for (auto* row : {&names, &labels, &lowest, &highest, &answers}) enter.rows.push_back(*row);
  // The rows so far are title 0, blank 1, then Question 2, Label 3, Lowest 4, Highest 5 and Answer
  // 6, with the answers from column B on. Adding a row above moves these, so answer_row and
  // first_score_row must change with it.
  const int answer_row = 6;  // 0-based row of the answers
  const std::string answer_range = fixed_cell(answer_row, 1) + ":" + fixed_cell(answer_row, q);
  enter.rows.push_back({});
  enter.rows.push_back({std::string("Segment"), std::string("Score")});
  // After blank row 7 and heading row 8, segment g's score sits in column B of row 8 + g: with k =
  // 3, $B$10:$B$12.
  const int first_score_row = 9;
  const std::string score_range = fixed_cell(first_score_row, 1) + ":" + fixed_cell(first_score_row + k - 1, 1);
  for (int g = 1; g <= k; ++g) {
    enter.rows.push_back({static_cast<double>(g), SheetFormula{score_formula(g, q, answer_range), "0.000"}});
  }
  enter.rows.push_back({});
  enter.rows.push_back({std::string("The respondent's segment"), SheetFormula{segment_formula(q, answer_range, score_range), ""}});
  sheets.push_back(std::move(enter));

  // Many respondents: rows pasted under the header, each classified by its own formulas.
  WorkbookSheet many{"Many respondents", {}, 1, 0, 0, nullptr};
  std::vector<SheetCell> header{std::string("Respondent")};
  for (const TypingQuestion& question : record.questions) header.emplace_back(question.name);
  header.emplace_back(std::string("Segment"));
  for (int g = 1; g <= k; ++g) header.emplace_back("Score " + std::to_string(g));
  many.rows.push_back(header);
  const int total_rows = std::max(rows, static_cast<int>(pasted.size()));
  for (int r = 0; r < total_rows; ++r) {
    const int row = r + 1;
    std::vector<SheetCell> cells;
    const bool given = r < static_cast<int>(pasted.size());
    // Pasted rows are numbered 1, 2, ... as respondents; each pasted row must hold at least q
    // values.
    cells.emplace_back(given ? SheetCell(static_cast<double>(r + 1)) : SheetCell(std::monostate{}));
    for (int j = 0; j < q; ++j) {
      cells.emplace_back(given ? SheetCell(pasted[at(r)][at(j)]) : SheetCell(std::monostate{}));
    }
    // Answers fill columns B to the q-th after A, followed by Segment and then the k scores. With
    // q = 3, k = 4 and the first data row: answers $B2:$D2, Segment in E, scores F2:I2. The $
    // fixes only the columns, so copying a row down moves its row number.
    const std::string row_answers = "$" + cell_name(row, 1) + ":$" + cell_name(row, q);
    const std::string row_scores = cell_name(row, q + 2) + ":" + cell_name(row, q + 1 + k);
    cells.emplace_back(SheetFormula{segment_formula(q, row_answers, row_scores), ""});
    for (int g = 1; g <= k; ++g) cells.emplace_back(SheetFormula{score_formula(g, q, row_answers), "0.000"});
    many.rows.push_back(std::move(cells));
  }
  sheets.push_back(std::move(many));

  // The rule itself, which every formula reads.
  WorkbookSheet rule{"Rule", {}, 1, 1, 0, nullptr};
  std::vector<SheetCell> rule_header{std::string("Segment")};
  for (const TypingQuestion& question : record.questions) rule_header.emplace_back(question.name);
  rule_header.emplace_back(std::string("Constant"));
  rule_header.emplace_back(std::string("Prior"));
  rule.rows.push_back(rule_header);
  for (int g = 0; g < k; ++g) {
    std::vector<SheetCell> cells{static_cast<double>(g + 1)};
    for (const double coefficient : record.coefficients[at(g)]) cells.emplace_back(coefficient);
    cells.emplace_back(record.constants[at(g)]);
    cells.emplace_back(record.priors[at(g)]);
    rule.rows.push_back(std::move(cells));
  }
  sheets.push_back(std::move(rule));

  // Accuracy at every number of questions, cross-validated.
  WorkbookSheet accuracy{"Accuracy", {}, 1, 0, 0, nullptr};
  std::vector<SheetCell> accuracy_header{std::string("Questions"), std::string("Question added"),
                                         std::string("Accuracy %"), std::string("Lowest fold %"),
                                         std::string("Highest fold %")};
  for (int g = 1; g <= k; ++g) accuracy_header.emplace_back("Segment " + std::to_string(g) + " %");
  accuracy_header.emplace_back(std::string("Left out"));
  accuracy.rows.push_back(accuracy_header);
  for (std::size_t s = 0; s < record.steps.size(); ++s) {
    const TypingRecordStep& step = record.steps[s];
    // The last name in a step's question list is shown as the question added at that step.
    std::vector<SheetCell> cells{static_cast<double>(s + 1), step.questions.back(), percent_or_empty(step.accuracy.accuracy),
                                 percent_or_empty(step.accuracy.accuracy_min), percent_or_empty(step.accuracy.accuracy_max)};
    for (const double value : step.accuracy.segment_accuracy) cells.push_back(percent_or_empty(value));
    cells.emplace_back(static_cast<double>(step.left_out));
    accuracy.rows.push_back(std::move(cells));
  }
  // The nearest-centre reference row follows a blank row and has no Left out entry.
  std::vector<SheetCell> reference{std::string("All"), std::string("nearest centre, all clustering variables"),
                                   percent_or_empty(record.reference_accuracy.accuracy),
                                   percent_or_empty(record.reference_accuracy.accuracy_min),
                                   percent_or_empty(record.reference_accuracy.accuracy_max)};
  for (const double value : record.reference_accuracy.segment_accuracy) reference.push_back(percent_or_empty(value));
  accuracy.rows.push_back({});
  accuracy.rows.push_back(std::move(reference));
  accuracy.rows.push_back({});
  accuracy.rows.push_back({string_printf("Chosen: %d questions (%s). %d-fold cross-validation, seed %llu.", q,
                                         record.chosen_by_user ? "the user's number"
                                                               : "the fewest within one point of the best",
                                         record.folds, static_cast<unsigned long long>(record.seed))});
  sheets.push_back(std::move(accuracy));

  WorkbookSheet confusion{"Confusion", {}, 1, 1, 0, nullptr};
  std::vector<SheetCell> confusion_header{std::string("Segment \\ typed as")};
  for (int g = 1; g <= k; ++g) confusion_header.emplace_back("Typed " + std::to_string(g));
  confusion.rows.push_back(confusion_header);
  for (int g = 0; g < k; ++g) {
    std::vector<SheetCell> cells{"Segment " + std::to_string(g + 1)};
    for (const int count : record.confusion[at(g)]) cells.emplace_back(static_cast<double>(count));
    confusion.rows.push_back(std::move(cells));
  }
  sheets.push_back(std::move(confusion));

  WorkbookSheet how{"How to", {}, 0, 0, 0, nullptr};
  // The note on answers depends on survey_answers: with it, the rule takes the survey's own
  // answers; without it, the values on the data file's scale.
  const std::vector<std::string> note{
      "How to type new respondents",
      "",
      "One respondent: on the sheet \"Enter answers\", type the answers to the questions into the",
      "yellow cells. Each segment's score and the respondent's segment appear as soon as every",
      "answer is there; the highest score wins, and of equal scores the lowest segment.",
      "",
      "Many respondents: paste their answers on the sheet \"Many respondents\", one row each, the",
      "questions in the order of its header row, from the second row on; the segment appears in",
      "the column \"Segment\". Copy the formulas further down for more rows.",
      "",
      record.survey_answers ? "Answers are the survey's own, as its columns hold them: the preparation of the"
                            : "Answers are on the scale of the run's data file: where the data were standardized",
      record.survey_answers ? "run's data (centring, standardizing, weights) is already in the rule."
                            : "or centred when they were prepared, type the answers so prepared.",
      "",
      "The sheet \"Accuracy\" says how often the rule types respondents right that it was not",
      "fitted on (cross-validated), for every number of questions; \"Confusion\" shows where the",
      "respondents of each segment were typed with the chosen number. The rule itself is on",
      "the sheet \"Rule\": a score per segment, the sum of coefficient times answer plus the",
      "constant.",
  };
  for (const std::string& line : note) how.rows.push_back({line});
  sheets.push_back(std::move(how));
  return sheets;
}

void write_typing_workbook(const TypingRecord& record, const std::string& path,
                           const std::vector<std::vector<double>>& pasted) {
  write_workbook(path, typing_workbook_sheets(record, pasted), {typing_workbook_file_name(record.run_number)});
}

void write_typing_files(const TypingTool& tool) {
  const int run = tool.record.run_number;
  const std::string json = typing_record_file_name(run);
  // Both files are replaced while no batch can rewrite the run's files.
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) {
    throw AnalysisError("A batch is running in this folder; " + json + " and " + typing_workbook_file_name(run) +
                        " are not written.");
  }
  if (!replace_file_contents(json, typing_record_text(tool.record))) {
    throw AnalysisError("Cannot write \"" + json + "\": " + std::strerror(errno) + ".");
  }
  write_typing_workbook(tool.record, typing_workbook_file_name(run));
}

// Copies the chosen questions' names and labels and the rule's coefficients and constants, in
// question and segment order.
BundleTypingRule bundle_typing_rule(const TypingRecord& record) {
  BundleTypingRule rule;
  for (const TypingQuestion& question : record.questions) {
    rule.columns.push_back(question.name);
    rule.labels.push_back(question.label);
  }
  rule.coefficients = record.coefficients;
  rule.constants = record.constants;
  return rule;
}

// Text report of the record: the counts, the chosen number, the reference, then one line per step.
// Each step's line gives the added question cut or padded to 12 characters, its accuracy and fold
// range, and how many were left out, when any were.
std::vector<std::string> typing_summary_lines(const TypingRecord& record) {
  std::vector<std::string> lines;
  lines.push_back(string_printf("Run %d, %d segments: %d respondents typed, %d outliers left out", record.run_number,
                                record.clusters, record.respondents, record.outliers) +
                  (record.without_row > 0 ? string_printf(", %d without a row.", record.without_row) : std::string(".")));
  const int q = static_cast<int>(record.questions.size());
  const TypingRecordStep& chosen = record.steps[at(q - 1)];
  lines.push_back(string_printf("Chosen: %d question%s, %.1f %% typed right in the cross-validation", q,
                                q == 1 ? "" : "s", chosen.accuracy.accuracy));
  lines.push_back(record.chosen_by_user ? "(your number)." : "(the fewest within 1 point of the best).");
  lines.push_back(string_printf("All clustering variables, nearest centre: %.1f %%.", record.reference_accuracy.accuracy));
  for (std::size_t s = 0; s < record.steps.size(); ++s) {
    const TypingRecordStep& step = record.steps[s];
    lines.push_back(string_printf("%3zu  %-12.12s %5.1f %%  (%5.1f to %5.1f)%s", s + 1, step.questions.back().c_str(),
                                  step.accuracy.accuracy, step.accuracy.accuracy_min, step.accuracy.accuracy_max,
                                  step.left_out > 0 ? string_printf("  %d left out", step.left_out).c_str() : ""));
  }
  lines.push_back("Wrote " + typing_record_file_name(record.run_number) + " and " +
                  typing_workbook_file_name(record.run_number) + ".");
  return lines;
}

}  // namespace korvan
