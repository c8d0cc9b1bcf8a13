/*
 * Writes a run's typing record as JSON and reads it back, refusing any file whose fields break the
 * record's shape. typing_record_text builds an ordered JSON object field by field, so the output
 * order is the insertion order. parse_typing_record checks format and version first. It then reads
 * the cluster count k and the question list of length q, which fix the length every later list
 * must have. read_typing_record loads the run's file, reports an absent file as no record and
 * prefixes any parse failure with the file name.
 */
#include "formats/typing_record.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "formats/engine_limits.h"
#include "formats/run_control.h"
#include "output/text_format.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

const char* const FORMAT_NAME = "korvan typing record";

// Reading: every field checked for its type, range and size, so that a damaged or hand-made file
// is refused with a reason rather than used to type anybody.
const Json& field(const Json& object, const char* name) {
  // A value that is not an object and an absent key give the same "missing" message. So a step or
  // question entry that is not an object is reported as lacking its first field.
  if (!object.is_object() || !object.contains(name)) throw TypingRecordError(std::string("\"") + name + "\" is missing");
  return object.at(name);
}

long long whole_of(const Json& value, const char* name, long long low, long long high) {
  // Only JSON integers pass, so 3.0, parsed as a float, is refused even though it is whole. Both
  // bounds are inclusive.
  if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
    throw TypingRecordError(string_printf("\"%s\" is not a whole number from %lld to %lld", name, low, high));
  }
  return value.get<long long>();
}

// Narrowing to int cannot lose anything, because the bounds passed in are themselves ints.
int whole(const Json& object, const char* name, int low, int high) {
  return static_cast<int>(whole_of(field(object, name), name, low, high));
}

// Integers and floats both pass and come back as doubles; a non-finite value is refused.
double number_of(const Json& value, const char* name) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    throw TypingRecordError(std::string("\"") + name + "\" holds something other than a number");
  }
  return value.get<double>();
}

double percent_of(const Json& value, const char* name) {
  // null marks a segment none of whose members was tested and becomes NaN, the reverse of
  // percent_json. Any other value must be a finite number from 0 to 100 inclusive.
  if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
  const double percent = number_of(value, name);
  if (percent < 0.0 || percent > 100.0) throw TypingRecordError(std::string("\"") + name + "\" is not a percentage");
  return percent;
}

std::string text_of(const Json& object, const char* name) {
  const Json& value = field(object, name);
  if (!value.is_string()) throw TypingRecordError(std::string("\"") + name + "\" is not text");
  return value.get<std::string>();
}

// Demands an exact length, not a bound. Callers pass k or q, so a list of the wrong size is
// refused before any element is read.
const Json& list(const Json& value, const char* name, std::size_t size) {
  if (!value.is_array() || value.size() != size) throw TypingRecordError(string_printf("\"%s\" is not a list of %zu", name, size));
  return value;
}

// NaN is written as null because JSON has no NaN; percent_of turns null back into NaN.
Json percent_json(double value) { return std::isnan(value) ? Json(nullptr) : Json(value); }

// Builds the four accuracy figures as one object. typing_record_text uses it whole for
// reference_accuracy and copies its members one by one into each step.
Json accuracy_json(const TypingRecordAccuracy& accuracy) {
  Json segments = Json::array();
  for (const double value : accuracy.segment_accuracy) segments.push_back(percent_json(value));
  return Json{{"accuracy", percent_json(accuracy.accuracy)},
              {"accuracy_min", percent_json(accuracy.accuracy_min)},
              {"accuracy_max", percent_json(accuracy.accuracy_max)},
              {"segment_accuracy", segments}};
}

// Reads the four fields from any object that holds them, which is how both a step entry and
// reference_accuracy are read. segment_accuracy must have exactly k entries.
TypingRecordAccuracy accuracy_of(const Json& json, std::size_t k) {
  TypingRecordAccuracy accuracy;
  accuracy.accuracy = percent_of(field(json, "accuracy"), "accuracy");
  accuracy.accuracy_min = percent_of(field(json, "accuracy_min"), "accuracy_min");
  accuracy.accuracy_max = percent_of(field(json, "accuracy_max"), "accuracy_max");
  for (const Json& value : list(field(json, "segment_accuracy"), "segment_accuracy", k)) {
    accuracy.segment_accuracy.push_back(percent_of(value, "segment_accuracy"));
  }
  return accuracy;
}

}  // namespace

// Run numbers are zero-padded to two digits, so run 7 gives typing.07.json.
std::string typing_record_file_name(int run_number) { return string_printf("typing.%02d.json", run_number); }
std::string typing_workbook_file_name(int run_number) { return string_printf("typing.%02d.xlsx", run_number); }

std::string typing_record_text(const TypingRecord& record) {
  Json questions = Json::array();
  for (const TypingQuestion& question : record.questions) {
    questions.push_back(Json{{"name", question.name},
                             {"label", question.label},
                             {"lowest", question.lowest},
                             {"highest", question.highest}});
  }
  Json steps = Json::array();
  for (const TypingRecordStep& step : record.steps) {
    const Json accuracy = accuracy_json(step.accuracy);
    // Each step holds the accuracy figures directly rather than under a nested key, and
    // accuracy_of reads them from the step object itself.
    steps.push_back(Json{{"questions", step.questions},
                         {"accuracy", accuracy.at("accuracy")},
                         {"accuracy_min", accuracy.at("accuracy_min")},
                         {"accuracy_max", accuracy.at("accuracy_max")},
                         {"segment_accuracy", accuracy.at("segment_accuracy")},
                         {"left_out", step.left_out}});
  }
  // questions is inserted first so that it opens the file; ordered_json keeps every later key in
  // this order rather than sorting by name.
  const Json json{{"questions", questions},
                  {"coefficients", record.coefficients},
                  {"constants", record.constants},
                  {"priors", record.priors},
                  {"steps", steps},
                  {"reference_accuracy", accuracy_json(record.reference_accuracy)},
                  {"confusion", record.confusion},
                  {"seed", record.seed},
                  {"folds", record.folds},
                  {"chosen_by", record.chosen_by_user ? "user" : "within one point of the best"},
                  {"format", FORMAT_NAME},
                  {"version", TYPING_RECORD_VERSION},
                  {"run", record.run_number},
                  {"clusters", record.clusters},
                  {"candidates", record.candidates},
                  {"respondents", record.respondents},
                  {"outliers", record.outliers},
                  {"without_row", record.without_row},
                  {"answers", record.survey_answers ? "survey" : "data file"}};
  // Indents by one space, writes non-ASCII characters as they are, and replaces invalid UTF-8 in
  // names or labels instead of throwing.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

TypingRecord parse_typing_record(const std::string& text) {
  // Parsing without exceptions gives a discarded value on bad syntax, which is turned here into
  // the record's own error type.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) throw TypingRecordError("it is not JSON");
  const Json& format = field(json, "format");
  if (!format.is_string() || format.get<std::string>() != FORMAT_NAME) throw TypingRecordError("it is not a typing record");
  // The version is range-checked before it is compared, so a non-integer version gets the
  // whole-number message instead of the version one.
  if (whole(json, "version", 1, 1000000) != TYPING_RECORD_VERSION) {
    throw TypingRecordError(string_printf("it is not of version %d", TYPING_RECORD_VERSION));
  }
  TypingRecord record;
  record.run_number = whole(json, "run", 1, MAX_RUNS);
  record.clusters = whole(json, "clusters", 2, MAX_CLUSTERS);
  // k is at least 2 and fixes the length of coefficients, constants, priors, confusion and every
  // segment_accuracy list.
  const auto k = static_cast<std::size_t>(record.clusters);
  const Json& questions = field(json, "questions");
  if (!questions.is_array() || questions.empty() || questions.size() > MAX_VARIABLES) {
    throw TypingRecordError("\"questions\" is not a list of 1 to " + std::to_string(MAX_VARIABLES));
  }
  for (const Json& entry : questions) {
    TypingQuestion question;
    question.name = text_of(entry, "name");
    question.label = text_of(entry, "label");
    question.lowest = number_of(field(entry, "lowest"), "lowest");
    question.highest = number_of(field(entry, "highest"), "highest");
    // Equal bounds pass; only a lowest above highest is refused.
    if (question.lowest > question.highest) throw TypingRecordError("\"" + question.name + "\" has its range upside down");
    record.questions.push_back(question);
  }
  const std::size_t q = record.questions.size();
  // coefficients must be k rows of exactly q numbers each, one per question in the order of
  // questions.
  for (const Json& row : list(field(json, "coefficients"), "coefficients", k)) {
    std::vector<double> coefficients;
    for (const Json& value : list(row, "coefficients", q)) coefficients.push_back(number_of(value, "coefficients"));
    record.coefficients.push_back(coefficients);
  }
  for (const Json& value : list(field(json, "constants"), "constants", k)) record.constants.push_back(number_of(value, "constants"));
  double shares = 0.0;
  for (const Json& value : list(field(json, "priors"), "priors", k)) {
    const double prior = number_of(value, "priors");
    // The negated test requires each prior to be above 0 and at most 1, so a zero share is
    // refused.
    if (!(prior > 0.0 && prior <= 1.0)) throw TypingRecordError("\"priors\" holds a share outside 0 to 1");
    record.priors.push_back(prior);
    shares += prior;
  }
  // The sum may differ from 1 only by rounding: 0.5, 0.3 and 0.2 pass, while 0.5 and 0.4 with k =
  // 2 fail.
  if (std::fabs(shares - 1.0) > 1e-9) throw TypingRecordError("\"priors\" do not add up to 1");
  const Json& steps = field(json, "steps");
  // There must be at least q steps, so steps[q - 1] read below exists, and no more than
  // MAX_VARIABLES.
  if (!steps.is_array() || steps.size() < q || steps.size() > MAX_VARIABLES) throw TypingRecordError("\"steps\" is not a list of the steps");
  for (const Json& entry : steps) {
    TypingRecordStep step;
    // Step i, counting from 0, must name exactly i + 1 questions. So the steps grow by one
    // question each: the first names one, the third names three.
    const Json& names = list(field(entry, "questions"), "questions", record.steps.size() + 1);
    for (const Json& name : names) {
      if (!name.is_string()) throw TypingRecordError("\"questions\" of a step holds something other than a name");
      step.questions.push_back(name.get<std::string>());
    }
    step.accuracy = accuracy_of(entry, k);
    step.left_out = whole(entry, "left_out", 0, MAX_RESPONDENTS);
    record.steps.push_back(step);
  }
  // The chosen questions are the selection's first ones, in its order.
  for (std::size_t j = 0; j < q; ++j) {
    // Step q names q questions, and they must be the record's questions in the same order. Later
    // steps may go on to add questions that were not chosen.
    if (record.steps[q - 1].questions[j] != record.questions[j].name) {
      throw TypingRecordError("\"questions\" are not the first questions of \"steps\"");
    }
  }
  record.reference_accuracy = accuracy_of(field(json, "reference_accuracy"), k);
  for (const Json& row : list(field(json, "confusion"), "confusion", k)) {
    std::vector<int> cells;
    // confusion is k rows of k cells, each a count from 0 to MAX_RESPONDENTS.
    for (const Json& cell : list(row, "confusion", k)) cells.push_back(static_cast<int>(whole_of(cell, "confusion", 0, MAX_RESPONDENTS)));
    record.confusion.push_back(cells);
  }
  const Json& seed = field(json, "seed");
  // Accepts a stored unsigned integer or a non-negative signed one, since the parser may hold a
  // small value either way. Negatives are refused before the unsigned read.
  if (!seed.is_number_unsigned() && !(seed.is_number_integer() && seed.get<long long>() >= 0)) {
    throw TypingRecordError("\"seed\" is not a whole number");
  }
  record.seed = seed.get<std::uint64_t>();
  record.folds = whole(json, "folds", 2, MAX_RESPONDENTS);
  const std::string chosen_by = text_of(json, "chosen_by");
  // Any text other than "user" reads as false, so the other phrase the writer uses is not itself
  // checked.
  record.chosen_by_user = chosen_by == "user";
  record.candidates = text_of(json, "candidates");
  record.respondents = whole(json, "respondents", 0, MAX_RESPONDENTS);
  record.outliers = whole(json, "outliers", 0, MAX_RESPONDENTS);
  record.without_row = whole(json, "without_row", 0, MAX_RESPONDENTS);
  // answers may be absent. Without it, the survey's answers are used unless candidates is
  // "clustering variables".
  if (json.contains("answers")) {
    const std::string answers = text_of(json, "answers");
    if (answers != "survey" && answers != "data file") throw TypingRecordError("\"answers\" is neither \"survey\" nor \"data file\"");
    record.survey_answers = answers == "survey";
  } else {
    record.survey_answers = record.candidates != "clustering variables";
  }
  return record;
}

std::optional<TypingRecord> read_typing_record(int run_number) {
  const std::string name = typing_record_file_name(run_number);
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    // Only a missing file means there is no record; any other failure to open is an error carrying
    // the system's reason.
    if (errno == ENOENT) return std::nullopt;
    throw TypingRecordError("\"" + name + "\" cannot be read: " + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return parse_typing_record(text.str());
  } catch (const TypingRecordError& error) {
    // The field-level message gains the file name in front and a closing full stop.
    throw TypingRecordError("\"" + name + "\" is damaged: " + error.what() + ".");
  }
}

}  // namespace korvan
