/*
 * Writes a run's validity evidence as JSON and reads it back with type and range checks on every
 * field. validity_record_text nests the silhouette, gap and stability settings in their own
 * objects and writes each solution through solution_json, which solution_of reverses.
 * parse_validity_record reads fields in an order where later ranges depend on earlier values:
 * respondents bounds subsample_size, and the number of gap rows bounds chosen_k.
 * read_validity_record treats a file it cannot open as absent and refuses a record whose run
 * number differs from the one asked for.
 */
#include "formats/validity_record.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "formats/engine_limits.h"
#include "formats/run_record.h"
#include "output/text_format.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* FORMAT_NAME = "korvan validity record";
// The figures as the which-k table prints them, with a few more decimals.
constexpr int INDEX_DECIMALS = 4;
constexpr int SUM_DECIMALS = 4;
constexpr int CALINSKI_HARABASZ_DECIMALS = 2;

// An absent figure becomes null. A present one is written as as_printed gives it for those
// decimals, not in full double precision.
Json rounded(const std::optional<double>& value, int decimals) {
  return value ? Json(as_printed(*value, decimals)) : Json(nullptr);
}

Json solution_json(const ValiditySolutionFigures& solution) {
  Json segments = Json::array();
  for (const ValiditySegmentFigures& segment : solution.segments) {
    segments.push_back(Json{{"cluster", segment.cluster},
                            {"members", segment.members},
                            {"silhouette", rounded(segment.silhouette, INDEX_DECIMALS)},
                            {"jaccard", rounded(segment.jaccard, INDEX_DECIMALS)},
                            {"stability", segment.stability}});
  }
  // JSON has no infinity, so an infinite index is written as the string "inf", and solution_of
  // looks for that string before reading a number.
  const Json calinski_harabasz = solution.calinski_harabasz_infinite
                                     ? Json("inf")
                                     : rounded(solution.calinski_harabasz, CALINSKI_HARABASZ_DECIMALS);
  return Json{{"clusters", solution.clusters},
              {"within_ss", as_printed(solution.within_ss, SUM_DECIMALS)},
              {"calinski_harabasz", calinski_harabasz},
              {"silhouette", rounded(solution.silhouette, INDEX_DECIMALS)},
              {"stability", rounded(solution.stability, INDEX_DECIMALS)},
              {"segments", segments}};
}

// Reading: every field checked for its type and range.
const Json& field(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) {
    throw ValidityRecordError(std::string("\"") + name + "\" is missing");
  }
  return object.at(name);
}

// Unlike the typing record's helper, this one looks the field up itself. Only JSON integers within
// the inclusive bounds pass.
int whole_number(const Json& object, const char* name, long long low, long long high) {
  const Json& value = field(object, name);
  if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
    throw ValidityRecordError(string_printf("\"%s\" is not a whole number from %lld to %lld", name, low, high));
  }
  return static_cast<int>(value.get<long long>());
}

double number_of(const Json& value, const char* name, double low, double high) {
  // The negated range test also refuses NaN, since NaN fails both comparisons.
  if (!value.is_number() || !(value.get<double>() >= low && value.get<double>() <= high)) {
    throw ValidityRecordError(std::string("\"") + name + "\" is not a number in its range");
  }
  return value.get<double>();
}

double number(const Json& object, const char* name, double low, double high) {
  return number_of(field(object, name), name, low, high);
}

// null gives no value; any other content must be a number within the bounds.
std::optional<double> optional_number(const Json& object, const char* name, double low, double high) {
  const Json& value = field(object, name);
  if (value.is_null()) return std::nullopt;
  return number_of(value, name, low, high);
}

bool flag(const Json& object, const char* name) {
  const Json& value = field(object, name);
  if (!value.is_boolean()) throw ValidityRecordError(std::string("\"") + name + "\" is not true or false");
  return value.get<bool>();
}

// Limits only the length from above, so an empty list passes.
const Json& list(const Json& object, const char* name, std::size_t most) {
  const Json& value = field(object, name);
  if (!value.is_array() || value.size() > most) throw ValidityRecordError(std::string("\"") + name + "\" is not a list");
  return value;
}

// Bound for figures with no natural limit; a value such as 1e301 is refused as out of range.
constexpr double HUGE_FIGURE = 1e300;

ValiditySolutionFigures solution_of(const Json& json) {
  ValiditySolutionFigures solution;
  solution.clusters = whole_number(json, "clusters", 2, MAX_CLUSTERS);
  solution.within_ss = number(json, "within_ss", 0.0, HUGE_FIGURE);
  const Json& calinski_harabasz = field(json, "calinski_harabasz");
  // The string "inf" sets the flag and leaves calinski_harabasz empty. Any other string falls
  // through to optional_number and is refused as not a number.
  if (calinski_harabasz.is_string() && calinski_harabasz.get<std::string>() == "inf") {
    solution.calinski_harabasz_infinite = true;
  } else {
    solution.calinski_harabasz = optional_number(json, "calinski_harabasz", 0.0, HUGE_FIGURE);
  }
  solution.silhouette = optional_number(json, "silhouette", -1.0, 1.0);
  solution.stability = optional_number(json, "stability", -1.0, 1.0);
  for (const Json& s : list(json, "segments", MAX_CLUSTERS)) {
    ValiditySegmentFigures segment;
    segment.cluster = whole_number(s, "cluster", 1, MAX_CLUSTERS);
    segment.members = whole_number(s, "members", 0, MAX_RESPONDENTS);
    segment.silhouette = optional_number(s, "silhouette", -1.0, 1.0);
    segment.jaccard = optional_number(s, "jaccard", 0.0, 1.0);
    const Json& stability = field(s, "stability");
    if (!stability.is_string()) throw ValidityRecordError("\"stability\" is not text");
    segment.stability = stability.get<std::string>();
    // Only these three texts are kept, the empty one meaning stable.
    if (segment.stability != "" && segment.stability != "unstable" && segment.stability != "doubtful") {
      throw ValidityRecordError("\"stability\" is not \"unstable\", \"doubtful\" or empty");
    }
    solution.segments.push_back(segment);
  }
  return solution;
}

}  // namespace

// Run 3 gives validity.03.json.
std::string validity_record_file_name(int run_number) { return string_printf("validity.%02d.json", run_number); }

std::string validity_record_text(const ValidityRecord& record) {
  Json gap = Json::array();
  // Gap rows are written in the record's order, which the reader requires to run k = 1, 2, 3 and
  // so on.
  for (const ValidityGapFigures& row : record.gap) {
    gap.push_back(Json{{"k", row.k},
                       {"log_w", as_printed(row.log_w, INDEX_DECIMALS)},
                       {"reference_log_w", as_printed(row.reference_log_w, INDEX_DECIMALS)},
                       {"gap", as_printed(row.gap, INDEX_DECIMALS)},
                       {"standard_error", as_printed(row.standard_error, INDEX_DECIMALS)}});
  }
  Json solutions = Json::array();
  for (const ValiditySolutionFigures& solution : record.solutions) solutions.push_back(solution_json(solution));
  const Json json{{"format", FORMAT_NAME},
                  {"version", VALIDITY_RECORD_VERSION},
                  {"run_number", record.run_number},
                  {"respondents", record.respondents},
                  {"generator", record.generator},
                  // As text: a 64-bit seed is more than a JSON number holds exactly everywhere.
                  {"seed", std::to_string(record.seed)},
                  {"start", record.start_code},
                  {"silhouette",
                   Json{{"sampled", record.silhouette_sampled}, {"respondents", record.silhouette_respondents}}},
                  {"gap",
                   Json{{"reference_sets", record.reference_sets},
                        {"reference_size", record.reference_size},
                        {"reference_sampled", record.reference_sampled},
                        {"chosen_k", record.gap_k},
                        {"rows", gap}}},
                  {"stability", Json{{"subsamples", record.subsamples}, {"subsample_size", record.subsample_size}}},
                  {"solutions", solutions}};
  // Same dump settings as the typing record: one-space indent, non-ASCII kept, invalid UTF-8
  // replaced.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

ValidityRecord parse_validity_record(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) throw ValidityRecordError("it is not JSON");
  const Json& format = field(json, "format");
  if (!format.is_string() || format.get<std::string>() != FORMAT_NAME) {
    throw ValidityRecordError("it is not a validity record");
  }
  if (whole_number(json, "version", 1, 1000000) != VALIDITY_RECORD_VERSION) {
    throw ValidityRecordError(string_printf("it is not of version %d", VALIDITY_RECORD_VERSION));
  }
  ValidityRecord record;
  // Run numbers are bounded at 99, the largest that the two-digit name holds without widening.
  record.run_number = whole_number(json, "run_number", 1, 99);
  record.respondents = whole_number(json, "respondents", 1, MAX_RESPONDENTS);
  const Json& generator = field(json, "generator");
  if (!generator.is_string()) throw ValidityRecordError("\"generator\" is not text");
  record.generator = generator.get<std::string>();
  const Json& seed = field(json, "seed");
  // At most 20 decimal digits, the length of the largest 64-bit value. The digit test also refuses
  // signs and spaces that stoull would otherwise take.
  if (!seed.is_string() || seed.get<std::string>().empty() || seed.get<std::string>().size() > 20 ||
      seed.get<std::string>().find_first_not_of("0123456789") != std::string::npos) {
    throw ValidityRecordError("\"seed\" is not a whole number");
  }
  // Twenty digits can still exceed the 64-bit range, as 99999999999999999999 does. stoull then
  // throws out_of_range, which is reported here as a seed error.
  try {
    record.seed = std::stoull(seed.get<std::string>());
  } catch (const std::exception&) {
    throw ValidityRecordError("\"seed\" is not a 64-bit whole number");
  }
  // start must be a code from 1 to 5.
  record.start_code = whole_number(json, "start", 1, 5);
  const Json& silhouette = field(json, "silhouette");
  record.silhouette_sampled = flag(silhouette, "sampled");
  record.silhouette_respondents = whole_number(silhouette, "respondents", 0, MAX_RESPONDENTS);
  const Json& gap = field(json, "gap");
  record.reference_sets = whole_number(gap, "reference_sets", 2, 100000);
  record.reference_size = whole_number(gap, "reference_size", 1, MAX_RESPONDENTS);
  record.reference_sampled = flag(gap, "reference_sampled");
  const Json& rows = list(gap, "rows", MAX_CLUSTERS);
  int expected_k = 1;
  for (const Json& r : rows) {
    ValidityGapFigures row;
    // Setting both bounds to the expected k forces the rows to run 1, 2, 3 with no gaps or
    // repeats.
    row.k = whole_number(r, "k", expected_k, expected_k);
    ++expected_k;
    row.log_w = number(r, "log_w", -HUGE_FIGURE, HUGE_FIGURE);
    row.reference_log_w = number(r, "reference_log_w", -HUGE_FIGURE, HUGE_FIGURE);
    row.gap = number(r, "gap", -HUGE_FIGURE, HUGE_FIGURE);
    row.standard_error = number(r, "standard_error", 0.0, HUGE_FIGURE);
    record.gap.push_back(row);
  }
  // chosen_k must name one of the rows read. With no rows the range shrinks to just 1, so the
  // upper bound never falls below the lower.
  record.gap_k = whole_number(gap, "chosen_k", 1, std::max<int>(1, static_cast<int>(record.gap.size())));
  const Json& stability = field(json, "stability");
  record.subsamples = whole_number(stability, "subsamples", 1, 100000);
  // Read after respondents, which is the upper bound of the subsample size.
  record.subsample_size = whole_number(stability, "subsample_size", 1, record.respondents);
  // previous starts at 1, so each solution needs more clusters than the one before: 2, 3, 5
  // passes, while 3, 3 fails.
  int previous = 1;
  for (const Json& s : list(json, "solutions", MAX_CLUSTERS - 1)) {
    record.solutions.push_back(solution_of(s));
    if (record.solutions.back().clusters <= previous) {
      throw ValidityRecordError("\"solutions\" are not in rising numbers of clusters");
    }
    previous = record.solutions.back().clusters;
  }
  return record;
}

std::optional<ValidityRecord> read_validity_record(int run_number) {
  const std::string name = validity_record_file_name(run_number);
  std::ifstream in(name, std::ios::binary);
  // Any failure to open counts as no record here, not only a missing file.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  try {
    ValidityRecord record = parse_validity_record(text.str());
    // A record naming a different run is refused even when it parses cleanly.
    if (record.run_number != run_number) throw ValidityRecordError("it is the record of another run");
    return record;
  } catch (const ValidityRecordError& error) {
    throw ValidityRecordError(name + " cannot be read: " + error.what() + ".");
  }
}

}  // namespace korvan
