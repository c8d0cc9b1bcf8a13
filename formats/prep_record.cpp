#include "formats/prep_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "formats/engine_limits.h"
#include "formats/run_control.h"
#include "formats/weights_file.h"
#include "output/text_format.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* FORMAT_NAME = "korvan prep record";
// A record is a few hundred bytes, or some hundred kilobytes with the labels of 300 variables;
// a path longer than the system's longest is no path.
constexpr std::size_t LONGEST_RECORD = std::size_t{1} << 24;
constexpr std::size_t LONGEST_PATH = 4096;
constexpr std::int64_t LARGEST_SIZE = std::int64_t{1} << 62;
constexpr std::int64_t LATEST_TIME = std::int64_t{1} << 40;  // seconds: some 35,000 years

const Json& field(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) throw PrepRecordError(std::string("\"") + name + "\" is missing");
  return object.at(name);
}

std::int64_t whole(const Json& object, const char* name, std::int64_t low, std::int64_t high) {
  const Json& value = field(object, name);
  bool in_range = false;
  std::int64_t number = 0;
  if (value.is_number_unsigned()) {
    const std::uint64_t unsigned_number = value.get<std::uint64_t>();
    in_range = unsigned_number <= static_cast<std::uint64_t>(high);
    number = in_range ? static_cast<std::int64_t>(unsigned_number) : 0;
    in_range = in_range && number >= low;
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
    in_range = number >= low && number <= high;
  }
  if (!in_range) {
    throw PrepRecordError(string_printf("\"%s\" is not a whole number from %lld to %lld", name, static_cast<long long>(low),
                                        static_cast<long long>(high)));
  }
  return number;
}

// Device and inode numbers take the whole unsigned range.
std::uint64_t identifier(const Json& object, const char* name) {
  const Json& value = field(object, name);
  if (!value.is_number_unsigned()) throw PrepRecordError(std::string("\"") + name + "\" is not a whole number from 0");
  return value.get<std::uint64_t>();
}

Json identity_json(const FileIdentity& file) {
  return Json{{"path", file.path},
              {"device", file.device},
              {"inode", file.inode},
              {"size", file.size},
              {"modified", file.modified_seconds},
              {"modified_nanoseconds", file.modified_nanoseconds}};
}

FileIdentity identity_of(const Json& json) {
  if (!json.is_object()) throw PrepRecordError("\"survey\" is not an object");
  FileIdentity file;
  const Json& path = field(json, "path");
  if (!path.is_string()) throw PrepRecordError("\"path\" is not text");
  file.path = path.get<std::string>();
  if (file.path.empty() || file.path.front() != '/' || file.path.size() > LONGEST_PATH ||
      file.path.find('\0') != std::string::npos) {
    throw PrepRecordError("\"path\" is not a file's absolute path");
  }
  file.device = identifier(json, "device");
  file.inode = identifier(json, "inode");
  file.size = whole(json, "size", 0, LARGEST_SIZE);
  file.modified_seconds = whole(json, "modified", -LATEST_TIME, LATEST_TIME);
  file.modified_nanoseconds = whole(json, "modified_nanoseconds", 0, 999'999'999);
  return file;
}

// The respondent weights' object of a record, apart from the rest of it.
Json weights_json(const PrepWeights& weights) {
  return Json{{"column", weights.column},
              {"file", weights.file},
              {"respondents", weights.respondents},
              {"sum_of_weights", weights.sum_of_weights},
              {"effective_sample_size", weights.effective_sample_size}};
}

double positive_number(const Json& object, const char* name) {
  const Json& value = field(object, name);
  if (!value.is_number() || !(value.get<double>() > 0.0) || !std::isfinite(value.get<double>())) {
    throw PrepRecordError(std::string("\"") + name + "\" is not a number above 0");
  }
  return value.get<double>();
}

PrepWeights weights_of(const Json& json, int run_number) {
  if (!json.is_object()) throw PrepRecordError("\"weights\" is not an object");
  PrepWeights weights;
  const Json& column = field(json, "column");
  if (!column.is_string() || column.get<std::string>().empty()) throw PrepRecordError("\"column\" is not a column's name");
  weights.column = column.get<std::string>();
  const Json& file = field(json, "file");
  if (!file.is_string() || file.get<std::string>() != weights_file_name(run_number)) {
    throw PrepRecordError("\"file\" is not " + weights_file_name(run_number));
  }
  weights.file = file.get<std::string>();
  weights.respondents = static_cast<int>(whole(json, "respondents", 1, std::numeric_limits<int>::max()));
  weights.sum_of_weights = positive_number(json, "sum_of_weights");
  weights.effective_sample_size = positive_number(json, "effective_sample_size");
  return weights;
}

// ---- Version 2: the survey's columns and the preparation's constants ----

constexpr const char* FORMAT_NAMES[] = {"csv", "sav", "zsav", "por", "dta", "sas7bdat", "xpt"};
constexpr const char* MISSING_POLICIES[] = {"refuse", "drop", "mean"};
constexpr const char* PREPROCESSINGS[] = {"none", "center", "standardize"};
constexpr int MOST_COLUMNS = 1 << 24;

Json optional_constant(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json details_json(const PrepDetails& details) {
  Json variables = Json::array();
  for (const PrepVariable& variable : details.variables) {
    Json value_labels = Json::array();
    for (const auto& [code, label] : variable.value_labels) value_labels.push_back(Json::array({code, label}));
    variables.push_back(Json{{"column", variable.column},
                             {"position", variable.position},
                             {"label", variable.label},
                             {"value_labels", value_labels},
                             {"fill_value", optional_constant(variable.fill_value)},
                             {"mean", optional_constant(variable.mean)},
                             {"deviation", optional_constant(variable.deviation)},
                             {"weight", optional_constant(variable.weight)}});
  }
  return Json{{"name", details.survey_name},
              {"format", details.survey_format},
              {"respondent_column", details.respondent_column},
              {"respondent_position", details.respondent_position},
              {"missing", details.missing},
              {"preprocessing", details.preprocessing},
              {"variables", variables}};
}

std::string text_of(const Json& object, const char* name) {
  const Json& value = field(object, name);
  if (!value.is_string()) throw PrepRecordError(std::string("\"") + name + "\" is not text");
  return value.get<std::string>();
}

template <std::size_t N>
std::string one_of(const Json& object, const char* name, const char* const (&choices)[N]) {
  std::string value = text_of(object, name);
  for (const char* choice : choices) {
    if (value == choice) return value;
  }
  throw PrepRecordError(std::string("\"") + name + "\" is not one of its known values");
}

// A constant is a finite number; a deviation or a weight is above 0.
std::optional<double> constant_of(const Json& object, const char* name, bool positive) {
  const Json& value = field(object, name);
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) throw PrepRecordError(std::string("\"") + name + "\" is not a number");
  const double number = value.get<double>();
  if (!std::isfinite(number) || (positive && !(number > 0.0))) {
    throw PrepRecordError(std::string("\"") + name + "\" is out of its range");
  }
  return number;
}

PrepDetails details_of(const Json& json) {
  PrepDetails details;
  details.survey_name = text_of(json, "name");
  details.survey_format = one_of(json, "format", FORMAT_NAMES);
  details.respondent_column = text_of(json, "respondent_column");
  details.respondent_position = static_cast<int>(whole(json, "respondent_position", 1, MOST_COLUMNS));
  details.missing = one_of(json, "missing", MISSING_POLICIES);
  details.preprocessing = one_of(json, "preprocessing", PREPROCESSINGS);
  const Json& variables = field(json, "variables");
  if (!variables.is_array() || variables.empty() || variables.size() > MAX_VARIABLES) {
    throw PrepRecordError("\"variables\" is not a list of 1 to " + std::to_string(MAX_VARIABLES));
  }
  for (const Json& item : variables) {
    PrepVariable variable;
    variable.column = text_of(item, "column");
    variable.position = static_cast<int>(whole(item, "position", 1, MOST_COLUMNS));
    variable.label = text_of(item, "label");
    const Json& value_labels = field(item, "value_labels");
    if (!value_labels.is_array()) throw PrepRecordError("\"value_labels\" is not a list");
    for (const Json& pair : value_labels) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        throw PrepRecordError("\"value_labels\" holds something other than a code and its label");
      }
      variable.value_labels.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    variable.fill_value = constant_of(item, "fill_value", false);
    variable.mean = constant_of(item, "mean", false);
    variable.deviation = constant_of(item, "deviation", true);
    variable.weight = constant_of(item, "weight", true);
    // The constants are those of the steps the record names, no more and no fewer.
    const bool mean_wanted = details.preprocessing != "none";
    if (variable.mean.has_value() != mean_wanted || variable.deviation.has_value() != (details.preprocessing == "standardize") ||
        variable.fill_value.has_value() != (details.missing == "mean")) {
      throw PrepRecordError("the constants of \"" + variable.column + "\" do not match its preparation");
    }
    details.variables.push_back(std::move(variable));
  }
  return details;
}

}  // namespace

std::optional<FileIdentity> file_identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  FileIdentity file;
  file.path = absolute.lexically_normal().string();
  file.device = static_cast<std::uint64_t>(status.st_dev);
  file.inode = static_cast<std::uint64_t>(status.st_ino);
  file.size = static_cast<std::int64_t>(status.st_size);
  file.modified_seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  file.modified_nanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return file;
}

std::string prep_record_text(const PrepRecord& record) {
  Json json{{"format", FORMAT_NAME},
                  {"version", PREP_RECORD_VERSION},
                  {"run", record.run_number},
                  {"survey", identity_json(record.survey)}};
  if (record.weights) json["weights"] = weights_json(*record.weights);
  if (record.details) json["preparation"] = details_json(*record.details);
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

PrepRecord parse_prep_record(const std::string& text) {
  if (text.size() > LONGEST_RECORD) throw PrepRecordError("it is too long for a prep record");
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) throw PrepRecordError("it is not JSON");
  const Json& format = field(json, "format");
  if (!format.is_string() || format.get<std::string>() != FORMAT_NAME) throw PrepRecordError("it is not a prep record");
  // Later versions add fields; each version's reader reads the versions before it.
  const int version = static_cast<int>(whole(json, "version", 1, 1000000));
  if (version > PREP_RECORD_VERSION) {
    throw PrepRecordError(string_printf("it is not of version 1 to %d", PREP_RECORD_VERSION));
  }
  PrepRecord record;
  record.run_number = static_cast<int>(whole(json, "run", 1, MAX_RUNS));
  record.survey = identity_of(field(json, "survey"));
  if (json.contains("weights")) record.weights = weights_of(json.at("weights"), record.run_number);
  if (version >= 2 && json.contains("preparation")) record.details = details_of(json.at("preparation"));
  return record;
}

std::optional<PrepRecord> read_prep_record(int run_number) {
  const std::string name = prep_record_file_name(run_number);
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) throw PrepRecordError(name + " cannot be read: " + std::strerror(errno) + ".");
  // Never more than a record can be: a larger file is refused as too long.
  std::string text(LONGEST_RECORD + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  try {
    PrepRecord record = parse_prep_record(text);
    if (record.run_number != run_number) throw PrepRecordError("it is the record of another run");
    return record;
  } catch (const PrepRecordError& error) {
    throw PrepRecordError(name + " cannot be read: " + error.what() + ".");
  }
}

}  // namespace korvan
