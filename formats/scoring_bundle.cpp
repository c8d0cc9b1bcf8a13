/*
 * Turns a ScoringBundle into JSON text and back. Writing borrows the prep record's writer for the
 * preparation block, and reading wraps that block in a prep record again so parse_prep_record
 * checks it. The helpers in the unnamed namespace each fetch one field and throw
 * ScoringBundleError naming it. Reading checks the format and version first, then each field
 * against the engine limits and the cluster count, so the centres, segments and typing rows all
 * match it; read_scoring_bundle adds the path to any message.
 */
#include "formats/scoring_bundle.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "formats/engine_limits.h"
#include "formats/run_control.h"
#include "output/text_format.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* FORMAT_NAME = "korvan scoring bundle";
// This is 2^26 bytes (64 MiB); longer text is refused before parsing, and read_scoring_bundle
// reads one byte more so that an oversized file reaches that check.
constexpr std::size_t LONGEST_BUNDLE = std::size_t{1} << 26;

// A value that is not an object counts as missing its field, so a segment or question given as a
// number is reported as lacking "number" or "column".
const Json& field(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) throw ScoringBundleError(std::string("\"") + name + "\" is missing");
  return object.at(name);
}

int whole(const Json& object, const char* name, long long low, long long high) {
  const Json& value = field(object, name);
  if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
    throw ScoringBundleError(string_printf("\"%s\" is not a whole number from %lld to %lld", name, low, high));
  }
  return static_cast<int>(value.get<long long>());
}

std::string text(const Json& object, const char* name) {
  const Json& value = field(object, name);
  if (!value.is_string()) throw ScoringBundleError(std::string("\"") + name + "\" is not text");
  return value.get<std::string>();
}

// Takes the value itself rather than an object and a name, since coefficients and constants are
// unnamed array elements; `name` only fills the message.
double finite(const Json& value, const char* name) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    throw ScoringBundleError(std::string("\"typing\" holds ") + name + " that is not a number");
  }
  return value.get<double>();
}

// Questions number 1 to MAX_VARIABLES, each with a non-empty column (labels may be empty); there
// is one coefficient row per cluster, each as long as the question list, and one constant per
// cluster.
BundleTypingRule typing_rule_of(const Json& typing, int clusters) {
  BundleTypingRule rule;
  const Json& questions = field(typing, "questions");
  if (!questions.is_array() || questions.empty() || questions.size() > static_cast<std::size_t>(MAX_VARIABLES)) {
    throw ScoringBundleError("\"typing\" has no list of questions");
  }
  for (const Json& question : questions) {
    rule.columns.push_back(text(question, "column"));
    rule.labels.push_back(text(question, "label"));
    if (rule.columns.back().empty()) throw ScoringBundleError("\"typing\" has a question without a column");
  }
  const Json& coefficients = field(typing, "coefficients");
  if (!coefficients.is_array() || coefficients.size() != static_cast<std::size_t>(clusters)) {
    throw ScoringBundleError("\"typing\" does not hold a row of coefficients per segment");
  }
  for (const Json& row : coefficients) {
    if (!row.is_array() || row.size() != questions.size()) {
      throw ScoringBundleError("\"typing\" does not hold a coefficient per question");
    }
    std::vector<double> values;
    for (const Json& value : row) values.push_back(finite(value, "a coefficient"));
    rule.coefficients.push_back(std::move(values));
  }
  const Json& constants = field(typing, "constants");
  if (!constants.is_array() || constants.size() != static_cast<std::size_t>(clusters)) {
    throw ScoringBundleError("\"typing\" does not hold a constant per segment");
  }
  for (const Json& value : constants) rule.constants.push_back(finite(value, "a constant"));
  return rule;
}

}  // namespace

// Writes a PrepRecord through prep_record_text, parses it again and keeps only its "preparation"
// object, so this block has the prep record's exact layout and parse_scoring_bundle can hand it
// back to parse_prep_record; the survey identity written alongside is dropped.
std::string scoring_bundle_text(const ScoringBundle& bundle) {
  // The variables and constants are written as the prep record writes them, read back by it too.
  const Json preparation =
      Json::parse(prep_record_text(PrepRecord{bundle.run_number, FileIdentity{"/", 0, 0, 0, 0, 0}, std::nullopt, bundle.preparation}))
          .at("preparation");
  Json segments = Json::array();
  for (const BundleSegment& segment : bundle.segments) {
    segments.push_back(Json{{"number", segment.number}, {"name", segment.name}, {"study_size", segment.study_size}});
  }
  // The version is 1 when there is no typing rule and SCORING_BUNDLE_VERSION when there is one.
  Json json{{"format", FORMAT_NAME},
                  {"version", bundle.typing ? SCORING_BUNDLE_VERSION : 1},
                  {"run", bundle.run_number},
                  {"title", bundle.title},
                  {"date", bundle.date},
                  {"preparation", preparation},
                  {"clusters", bundle.clusters},
                  // A float widened to a double is written in digits that read back to it.
                  {"centres", bundle.centres},
                  {"outlier_distance", bundle.outlier_distance},
                  {"outlier_threshold", bundle.outlier_threshold ? Json(*bundle.outlier_threshold) : Json(nullptr)},
                  {"segments", segments},
                  {"study_respondents", bundle.study_respondents},
                  {"study_outliers", bundle.study_outliers}};
  if (bundle.typing) {
    Json questions = Json::array();
    // The columns decide the number of questions; a question past the end of the labels gets an
    // empty label.
    for (std::size_t q = 0; q < bundle.typing->columns.size(); ++q) {
      questions.push_back(Json{{"column", bundle.typing->columns[q]},
                               {"label", q < bundle.typing->labels.size() ? bundle.typing->labels[q] : std::string()}});
    }
    json["typing"] = Json{{"questions", questions},
                          {"coefficients", bundle.typing->coefficients},
                          {"constants", bundle.typing->constants}};
  }
  // Uses an indent of one space and keeps non-ASCII text as UTF-8, with invalid bytes replaced
  // rather than thrown on; ordered_json keeps insertion order, so the same bundle gives the same
  // bytes.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

ScoringBundle parse_scoring_bundle(const std::string& bundle_text) {
  if (bundle_text.size() > LONGEST_BUNDLE) throw ScoringBundleError("it is too long for a scoring bundle");
  // With exceptions off, bad JSON yields a discarded value instead of throwing.
  const Json json = Json::parse(bundle_text, nullptr, false);
  if (json.is_discarded()) throw ScoringBundleError("it is not JSON");
  const Json& format = field(json, "format");
  if (!format.is_string() || format.get<std::string>() != FORMAT_NAME) throw ScoringBundleError("it is not a scoring bundle");
  // Any number in a broad range is accepted here, so that a version outside 1 to
  // SCORING_BUNDLE_VERSION gets the message below naming both rather than a range error.
  const int version = whole(json, "version", 0, 1000000);
  if (version < 1 || version > SCORING_BUNDLE_VERSION) {
    throw ScoringBundleError(string_printf("it is a bundle of version %d; this program reads versions 1 to %d", version,
                                           SCORING_BUNDLE_VERSION));
  }
  ScoringBundle bundle;
  bundle.run_number = whole(json, "run", 1, MAX_RUNS);
  bundle.title = text(json, "title");
  bundle.date = text(json, "date");
  // The preparation is wrapped in a prep record of the current PREP_RECORD_VERSION with a zeroed
  // survey identity, so parse_prep_record applies all its checks. A missing "preparation" throws
  // ScoringBundleError from field, which is not caught here.
  try {
    Json record{{"format", "korvan prep record"},
                {"version", PREP_RECORD_VERSION},
                {"run", bundle.run_number},
                {"survey", Json{{"path", "/"}, {"device", 0}, {"inode", 0}, {"size", 0}, {"modified", 0},
                                {"modified_nanoseconds", 0}}},
                {"preparation", field(json, "preparation")}};
    bundle.preparation = *parse_prep_record(record.dump()).details;
  } catch (const PrepRecordError& error) {
    throw ScoringBundleError(std::string("its \"preparation\": ") + error.what());
  }
  // The variable count from the preparation fixes the length of every centre row.
  const auto variables = bundle.preparation.variables.size();
  bundle.clusters = whole(json, "clusters", 2, MAX_CLUSTERS);
  const Json& centres = field(json, "centres");
  if (!centres.is_array() || centres.size() != static_cast<std::size_t>(bundle.clusters)) {
    throw ScoringBundleError("\"centres\" is not a row per segment");
  }
  for (const Json& row : centres) {
    if (!row.is_array() || row.size() != variables) throw ScoringBundleError("\"centres\" is not a value per variable");
    std::vector<float> centre;
    for (const Json& value : row) {
      // Non-numbers become NaN, so one test refuses them. A double that changes when narrowed to
      // float is refused: 0.5 passes, but 0.1 as a double is not a float value. Written centres
      // are widened floats, so they always pass.
      const double figure = value.is_number() ? value.get<double>() : std::nan("");
      if (!std::isfinite(figure) || static_cast<double>(static_cast<float>(figure)) != figure) {
        throw ScoringBundleError("\"centres\" holds something other than a 32-bit value");
      }
      centre.push_back(static_cast<float>(figure));
    }
    bundle.centres.push_back(std::move(centre));
  }
  bundle.outlier_distance = whole(json, "outlier_distance", 0, 32767);
  const Json& threshold = field(json, "outlier_threshold");
  if (!threshold.is_null()) {
    // A null threshold leaves the optional empty; a negative one is refused.
    if (!threshold.is_number() || !std::isfinite(threshold.get<double>()) || !(threshold.get<double>() >= 0.0)) {
      throw ScoringBundleError("\"outlier_threshold\" is not a squared distance");
    }
    bundle.outlier_threshold = threshold.get<double>();
  }
  const Json& segments = field(json, "segments");
  if (!segments.is_array() || segments.size() != static_cast<std::size_t>(bundle.clusters)) {
    throw ScoringBundleError("\"segments\" is not one per segment");
  }
  for (const Json& item : segments) {
    BundleSegment segment{whole(item, "number", 1, bundle.clusters), text(item, "name"),
                          whole(item, "study_size", 0, MAX_RESPONDENTS)};
    // The numbers must run 1, 2, … in list order; whole already bounds each one to 1..clusters.
    if (segment.number != static_cast<int>(bundle.segments.size()) + 1) {
      throw ScoringBundleError("\"segments\" are not numbered 1 to " + std::to_string(bundle.clusters) + " in order");
    }
    bundle.segments.push_back(std::move(segment));
  }
  bundle.study_respondents = whole(json, "study_respondents", 1, MAX_RESPONDENTS);
  bundle.study_outliers = whole(json, "study_outliers", 0, MAX_RESPONDENTS);
  // A version-1 bundle's "typing" is ignored, even when present.
  if (version >= 2 && json.contains("typing")) bundle.typing = typing_rule_of(field(json, "typing"), bundle.clusters);
  return bundle;
}

// Reads at most LONGEST_BUNDLE + 1 bytes into a preallocated buffer, then shrinks it to the count
// read, so an oversized file fails the length check in the parse.
ScoringBundle read_scoring_bundle(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScoringBundleError("Cannot read the bundle \"" + path + "\".");
  std::string bundle_text(LONGEST_BUNDLE + 1, '\0');
  in.read(bundle_text.data(), static_cast<std::streamsize>(bundle_text.size()));
  bundle_text.resize(static_cast<std::size_t>(in.gcount()));
  // Only parse errors gain the path prefix and final period; the open failure above already names
  // the path.
  try {
    return parse_scoring_bundle(bundle_text);
  } catch (const ScoringBundleError& error) {
    throw ScoringBundleError("\"" + path + "\" cannot be read as a scoring bundle: " + error.what() + ".");
  }
}

}  // namespace korvan
