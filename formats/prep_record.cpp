/*
 * Writes and reads the JSON record that ties a prepared run to the survey file its data came from,
 * along with the run's optional respondent weights. prep_record_text builds the object with an
 * order-preserving JSON type, so the same record always gives the same bytes. parse_prep_record
 * checks the format name and version, then reads each field through helpers that check its type
 * and range and throw PrepRecordError naming the field. read_prep_record loads the file for a run
 * number, caps how much it reads, requires the stored run to match, and prefixes any error with
 * the file name. file_identity_of captures a file's identity with stat, in the form the "survey"
 * object stores.
 */
#include "formats/prep_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "formats/run_control.h"
#include "formats/weights_file.h"
#include "output/text_format.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

// Every record is written with this name, and a text whose "format" differs is refused before any
// other field is read.
constexpr const char* FORMAT_NAME = "korvan prep record";
// A record is a few hundred bytes; a path longer than the system's longest is no path.
constexpr std::size_t LONGEST_RECORD = 1 << 16;
// identity_of refuses any "path" longer than this many bytes.
constexpr std::size_t LONGEST_PATH = 4096;
// This is the upper bound for "size", which leaves headroom below the int64 maximum.
constexpr std::int64_t LARGEST_SIZE = std::int64_t{1} << 62;
// This is used as both bounds of "modified", so a time before 1970 is accepted as a negative
// number of seconds.
constexpr std::int64_t LATEST_TIME = std::int64_t{1} << 40;  // seconds: some 35,000 years

// A value that is not an object also reports the field as missing, so a "survey" that is a list
// fails here with the first field's name.
const Json& field(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) throw PrepRecordError(std::string("\"") + name + "\" is missing");
  return object.at(name);
}

// The JSON library keeps non-negative integers as unsigned and negative ones as signed, so both
// cases are handled. A float such as 1.5, or text, matches neither branch and leaves in_range
// false.
std::int64_t whole(const Json& object, const char* name, std::int64_t low, std::int64_t high) {
  const Json& value = field(object, name);
  bool in_range = false;
  std::int64_t number = 0;
  if (value.is_number_unsigned()) {
    const std::uint64_t unsigned_number = value.get<std::uint64_t>();
    // Comparing in unsigned form first keeps a value above the int64 maximum, such as 2^63, from
    // wrapping to a negative number. This relies on high not being negative.
    in_range = unsigned_number <= static_cast<std::uint64_t>(high);
    number = in_range ? static_cast<std::int64_t>(unsigned_number) : 0;
    // A small unsigned value can still be under a positive low. For example, 0 for "respondents"
    // fails the low of 1.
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
  // Only unsigned values pass, so a negative device or inode number is refused while values up to
  // 2^64-1 are kept as they are.
  if (!value.is_number_unsigned()) throw PrepRecordError(std::string("\"") + name + "\" is not a whole number from 0");
  return value.get<std::uint64_t>();
}

// The key names must match what identity_of reads. modified_seconds is stored under "modified".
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
  // The path must be non-empty, start with '/', be at most LONGEST_PATH bytes long and contain no
  // NUL byte. "data.csv" or "" is refused.
  if (file.path.empty() || file.path.front() != '/' || file.path.size() > LONGEST_PATH ||
      file.path.find('\0') != std::string::npos) {
    throw PrepRecordError("\"path\" is not a file's absolute path");
  }
  // Fields are read in this order, so the first bad one is the one named in the error.
  file.device = identifier(json, "device");
  file.inode = identifier(json, "inode");
  file.size = whole(json, "size", 0, LARGEST_SIZE);
  file.modified_seconds = whole(json, "modified", -LATEST_TIME, LATEST_TIME);
  file.modified_nanoseconds = whole(json, "modified_nanoseconds", 0, 999'999'999);
  return file;
}

// The respondent weights' object of a record, apart from the rest of it.
Json weights_json(const PrepWeights& weights) {
  // The keys written here are the ones weights_of reads back.
  return Json{{"column", weights.column},
              {"file", weights.file},
              {"respondents", weights.respondents},
              {"sum_of_weights", weights.sum_of_weights},
              {"effective_sample_size", weights.effective_sample_size}};
}

double positive_number(const Json& object, const char* name) {
  const Json& value = field(object, name);
  // The negated comparison also rejects NaN. Zero, negative values and values that are not finite
  // are all refused.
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
  // The file must be exactly the name derived from this record's run number, so the run has to be
  // parsed before the weights.
  if (!file.is_string() || file.get<std::string>() != weights_file_name(run_number)) {
    throw PrepRecordError("\"file\" is not " + weights_file_name(run_number));
  }
  weights.file = file.get<std::string>();
  // The upper bound of int max makes the narrowing cast lossless. A count of 0 is refused.
  weights.respondents = static_cast<int>(whole(json, "respondents", 1, std::numeric_limits<int>::max()));
  weights.sum_of_weights = positive_number(json, "sum_of_weights");
  weights.effective_sample_size = positive_number(json, "effective_sample_size");
  return weights;
}

}  // namespace

// stat follows symbolic links. The path is made absolute against the current directory and
// normalized lexically, so "." and ".." parts are removed without consulting the filesystem.
// Either failure gives no identity.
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
  // The ordered JSON type keeps this insertion order in the output. "version" is always the
  // current version, whether or not weights are present.
  Json json{{"format", FORMAT_NAME},
                  {"version", PREP_RECORD_VERSION},
                  {"run", record.run_number},
                  {"survey", identity_json(record.survey)}};
  // The "weights" key is left out entirely when there are none, and parse_prep_record treats its
  // absence as a run without weights.
  if (record.weights) json["weights"] = weights_json(*record.weights);
  // The output uses a one-space indent. Invalid UTF-8 in a path or column name is replaced rather
  // than throwing, and a final newline ends the text.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

PrepRecord parse_prep_record(const std::string& text) {
  // Checking the size before parsing bounds the parser's work on an oversized input.
  if (text.size() > LONGEST_RECORD) throw PrepRecordError("it is too long for a prep record");
  // With exceptions turned off, malformed text yields a discarded value instead of a parse
  // exception.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) throw PrepRecordError("it is not JSON");
  const Json& format = field(json, "format");
  if (!format.is_string() || format.get<std::string>() != FORMAT_NAME) throw PrepRecordError("it is not a prep record");
  // Later versions add fields; each version's reader reads the versions before it.
  const int version = static_cast<int>(whole(json, "version", 1, 1000000));
  // Versions below the current one are accepted because the field they lack, "weights", is
  // optional.
  if (version > PREP_RECORD_VERSION) {
    throw PrepRecordError(string_printf("it is not of version 1 to %d", PREP_RECORD_VERSION));
  }
  PrepRecord record;
  record.run_number = static_cast<int>(whole(json, "run", 1, MAX_RUNS));
  record.survey = identity_of(field(json, "survey"));
  // This reads after "run" because weights_of checks the file name against the run number.
  if (json.contains("weights")) record.weights = weights_of(json.at("weights"), record.run_number);
  return record;
}

std::optional<PrepRecord> read_prep_record(int run_number) {
  const std::string name = prep_record_file_name(run_number);
  struct stat status {};
  // Only a missing file means there is no record. Any other stat failure falls through to the
  // open, so the failure is reported with the file name.
  if (::stat(name.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) throw PrepRecordError(name + " cannot be read: " + std::strerror(errno) + ".");
  // Never more than a record can be: a larger file is refused as too long.
  std::string text(LONGEST_RECORD + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount is what the read actually got, so a shorter file is trimmed to its real length.
  text.resize(static_cast<std::size_t>(in.gcount()));
  try {
    PrepRecord record = parse_prep_record(text);
    // This guards against a record copied or renamed from another run's file. It is thrown inside
    // the try so that it also gets the file name.
    if (record.run_number != run_number) throw PrepRecordError("it is the record of another run");
    return record;
  } catch (const PrepRecordError& error) {
    // Each message becomes the file name, " cannot be read: ", the reason, and a full stop.
    throw PrepRecordError(name + " cannot be read: " + error.what() + ".");
  }
}

}  // namespace korvan
