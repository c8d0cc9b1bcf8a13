/*
 * Writes a run's cluster profile as a JSON record and reads it back with strict checks.
 * profile_record_text turns NaN figures into null and infinite F ratios into "inf", and keeps keys
 * in insertion order. parse_profile_record checks the format and version, then reads each field
 * through helpers that throw ProfileRecordError naming it. Version decides which fields are
 * present: per-cluster "n" and the chi-square cell figures from version 2 (recomputed for version
 * 1), and "batch" from version 3. The weighting is read last, since its list lengths are checked
 * against the variables already parsed. The join and the variables' counts are then cross-checked,
 * and read_profile_record adds the file name to any error.
 */
#include "formats/profile_record.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "output/text_format.h"
#include "formats/engine_limits.h"
#include "formats/run_control.h"
#include "statistics/f_ratio.h"
#include "statistics/profile_tests.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

// Reading: every field checked for its type, range and size, so that a damaged or hand-made
// file is refused with a reason rather than drawn.
const Json& field(const Json& object, const char* name) {
  // A non-object container also reports the named field as missing.
  if (!object.is_object() || !object.contains(name)) throw ProfileRecordError(std::string("\"") + name + "\" is missing");
  return object.at(name);
}

// This accepts signed and unsigned integers but refuses floats, so 3.0 is not a whole number here.
long long whole_of(const Json& value, const char* name, long long low, long long high) {
  if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
    throw ProfileRecordError(string_printf("\"%s\" is not a whole number from %lld to %lld", name, low, high));
  }
  return value.get<long long>();
}

// The bounds are ints, so the cast cannot lose a value that passed the range check.
int whole(const Json& object, const char* name, int low, int high) {
  return static_cast<int>(whole_of(field(object, name), name, low, high));
}

// Both integer and floating JSON numbers are accepted and read as double.
double number_of(const Json& value, const char* name) {
  if (!value.is_number()) throw ProfileRecordError(std::string("\"") + name + "\" holds something other than a number");
  return value.get<double>();
}

// A figure that may not exist (null, read as NaN).
double figure_of(const Json& value, const char* name) {
  // null is read as F_UNDEFINED, the counterpart of figure_json, which writes NaN as null.
  if (value.is_null()) return F_UNDEFINED;
  return number_of(value, name);
}

// An F ratio: "inf" where infinite, null where undefined.
double f_ratio_from(const Json& value, const char* name) {
  // "inf" is the only text accepted. Any other string falls to number_of and is refused. A NaN
  // from null passes the negative check, because comparisons with NaN are false.
  if (value.is_string() && value.get<std::string>() == "inf") return F_INFINITE;
  const double f = figure_of(value, name);
  if (f < 0.0) throw ProfileRecordError(std::string("\"") + name + "\" holds a negative F ratio");
  return f;
}

// JSON has no NaN, so a figure that does not exist is written as null.
Json figure_json(double value) { return std::isnan(value) ? Json(nullptr) : Json(value); }

// Infinity is checked first, because isnan is false for it and figure_json would otherwise write
// it as a number.
Json f_ratio_json(double value) { return std::isinf(value) ? Json("inf") : figure_json(value); }

// This is used for chi-square figures, whose absence means the variable was not tested.
std::optional<double> optional_number_of(const Json& value, const char* name) {
  if (value.is_null()) return std::nullopt;
  return number_of(value, name);
}

std::string text_of(const Json& object, const char* name) {
  const Json& value = field(object, name);
  if (!value.is_string()) throw ProfileRecordError(std::string("\"") + name + "\" is not text");
  return value.get<std::string>();
}

// The length must match exactly. With 4 clusters, every per-cluster list must hold 4 entries.
const Json& list(const Json& value, const char* name, std::size_t size) {
  if (!value.is_array() || value.size() != size) throw ProfileRecordError(string_printf("\"%s\" is not a list of %zu", name, size));
  return value;
}

// k is the cluster count, so every per-cluster list of the variable must have k entries.
ProfileRecordNumeric numeric_of(const Json& json, std::size_t k, int version) {
  ProfileRecordNumeric variable;
  variable.name = text_of(json, "name");
  variable.label = text_of(json, "label");
  for (const Json& mean : list(field(json, "means"), "means", k)) variable.means.push_back(figure_of(mean, "means"));
  // Version 1 records have no "n", so n stays empty. The later check against cluster sizes then
  // loops over nothing.
  if (version >= 2) {
    for (const Json& n : list(field(json, "n"), "n", k)) variable.n.push_back(static_cast<int>(whole_of(n, "n", 0, MAX_RESPONDENTS)));
  }
  variable.grand_mean = figure_of(field(json, "grand_mean"), "grand_mean");
  variable.f_ratio = f_ratio_from(field(json, "f_ratio"), "f_ratio");
  variable.df1 = whole(json, "df1", 0, MAX_CLUSTERS);
  variable.df2 = whole(json, "df2", 0, MAX_RESPONDENTS);
  variable.p_value = figure_of(field(json, "p_value"), "p_value");
  // A NaN p-value (null) passes, because both comparisons with NaN are false.
  if (variable.p_value < 0.0 || variable.p_value > 1.0) throw ProfileRecordError("\"p_value\" is not a probability");
  variable.with_value = whole(json, "with_value", 0, MAX_RESPONDENTS);
  variable.missing = whole(json, "missing", 0, MAX_RESPONDENTS);
  return variable;
}

ProfileRecordCategorical categorical_of(const Json& json, std::size_t k, int version) {
  ProfileRecordCategorical variable;
  variable.name = text_of(json, "name");
  variable.label = text_of(json, "label");
  const Json& categories = field(json, "categories");
  // The list length is capped so that a huge list is refused before it is copied.
  if (!categories.is_array() || categories.size() > MAX_RESPONDENTS) throw ProfileRecordError("\"categories\" is not a list");
  for (const Json& category : categories) {
    if (!category.is_string()) throw ProfileRecordError("\"categories\" holds something other than text");
    variable.categories.push_back(category.get<std::string>());
  }
  const std::size_t count = variable.categories.size();
  // counts is a table with one row per category and k cells per row. For example, 3 categories and
  // 4 clusters give 3 lists of 4.
  for (const Json& row : list(field(json, "counts"), "counts", count)) {
    std::vector<int> cells;
    for (const Json& cell : list(row, "counts", k)) cells.push_back(static_cast<int>(whole_of(cell, "counts", 0, MAX_RESPONDENTS)));
    variable.counts.push_back(cells);
  }
  const Json& residuals = field(json, "residuals");
  // A null here means untested. Otherwise the table must have the same shape as counts.
  if (!residuals.is_null()) {
    variable.residuals.emplace();
    for (const Json& row : list(residuals, "residuals", count)) {
      std::vector<double> cells;
      for (const Json& cell : list(row, "residuals", k)) cells.push_back(number_of(cell, "residuals"));
      variable.residuals->push_back(cells);
    }
  }
  variable.chi_square = optional_number_of(field(json, "chi_square"), "chi_square");
  variable.df = whole(json, "df", 0, MAX_RESPONDENTS * MAX_CLUSTERS);
  variable.p_value = optional_number_of(field(json, "p_value"), "p_value");
  if (variable.p_value && !(*variable.p_value >= 0.0 && *variable.p_value <= 1.0)) {
    throw ProfileRecordError("\"p_value\" is not a probability");
  }
  if (variable.chi_square && !(*variable.chi_square >= 0.0)) throw ProfileRecordError("\"chi_square\" is negative");
  variable.missing = whole(json, "missing", 0, MAX_RESPONDENTS);
  // A test exists exactly when df is above 0. Residuals, chi-square and p-value must all be
  // present then, and all absent otherwise.
  const bool tested = variable.df > 0;
  if (variable.residuals.has_value() != tested || variable.chi_square.has_value() != tested ||
      variable.p_value.has_value() != tested) {
    throw ProfileRecordError("\"" + variable.name + "\" has a test without its figures, or figures without a test");
  }
  // small_expected_cells is bounded by the cells already read. minimum_expected is read only for a
  // tested variable and is 0 otherwise.
  if (version >= 2) {
    variable.cells = whole(json, "cells", 0, MAX_RESPONDENTS * MAX_CLUSTERS);
    variable.small_expected_cells = whole(json, "small_expected_cells", 0, variable.cells);
    variable.minimum_expected = tested ? number_of(field(json, "minimum_expected"), "minimum_expected") : 0.0;
  } else {
    // Version 1 records lack these figures, so they are recomputed from the counts just read.
    const ChiSquareTest test = chi_square_test(variable.counts);
    variable.cells = test.cells;
    variable.small_expected_cells = test.small_expected_cells;
    variable.minimum_expected = test.minimum_expected;
  }
  return variable;
}

// A profile without a batch is written as null, which batch_of reads back as none.
Json batch_json(const std::optional<RunBatch>& batch) {
  if (!batch) return Json(nullptr);
  return Json{{"solutions_sha256", batch->solutions_sha256}, {"respid_sha256", batch->respid_sha256}};
}

// The "batch" key must be present, though it may be null. Only records of version 3 are read
// through here.
std::optional<RunBatch> batch_of(const Json& json) {
  const Json& batch = field(json, "batch");
  if (batch.is_null()) return std::nullopt;
  const auto digest = [&](const char* name) {
    const std::string text = text_of(batch, name);
    // A digest must be exactly 64 lowercase hex characters, so uppercase hex is refused.
    if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
      throw ProfileRecordError(std::string("\"") + name + "\" is not a SHA-256 digest");
    }
    return text;
  };
  return RunBatch{digest("solutions_sha256"), digest("respid_sha256")};
}

}  // namespace

// %02d pads to two digits at least, so run 7 gives "profile.07.json" and run 123 gives
// "profile.123.json".
std::string profile_record_file_name(int run_number) { return string_printf("profile.%02d.json", run_number); }

namespace {

// The key names are the ones weighting_of reads: the column is written as "weighted_by" and the
// total as "weighted_n".
Json weighting_json(const ProfileRecordWeighting& weighting) {
  Json tests = Json::array();
  for (const ProfileRecordWeighting::RaoScott& test : weighting.rao_scott) {
    tests.push_back(Json{{"f", figure_json(test.f)},
                         {"df1", figure_json(test.df1)},
                         {"df2", figure_json(test.df2)},
                         {"p_value", figure_json(test.p_value)}});
  }
  return Json{{"weighted_by", weighting.column},
              {"sizes", weighting.sizes},
              {"weighted_n", weighting.total},
              {"effective_sample_size", weighting.effective_sample_size},
              {"numeric_n", weighting.numeric_n},
              {"categorical_counts", weighting.categorical_counts},
              {"rao_scott", tests}};
}

// The weighting's figures as written; the reader checks their shape against the record's.
ProfileRecordWeighting weighting_of(const Json& json, const ProfileRecord& record) {
  if (!json.is_object()) throw ProfileRecordError("\"weighting\" is not an object");
  ProfileRecordWeighting weighting;
  weighting.column = text_of(json, "weighted_by");
  // The shapes come from the record already parsed: k per cluster, one entry per numeric or
  // categorical variable, and one row per category.
  const auto k = static_cast<std::size_t>(record.clusters);
  for (const Json& size : list(field(json, "sizes"), "sizes", k)) weighting.sizes.push_back(number_of(size, "sizes"));
  weighting.total = number_of(field(json, "weighted_n"), "weighted_n");
  weighting.effective_sample_size = number_of(field(json, "effective_sample_size"), "effective_sample_size");
  for (const Json& variable : list(field(json, "numeric_n"), "numeric_n", record.numeric.size())) {
    std::vector<double> n;
    for (const Json& value : list(variable, "numeric_n", k)) n.push_back(number_of(value, "numeric_n"));
    weighting.numeric_n.push_back(std::move(n));
  }
  const Json& counts = list(field(json, "categorical_counts"), "categorical_counts", record.categorical.size());
  for (std::size_t v = 0; v < record.categorical.size(); ++v) {
    std::vector<std::vector<double>> table;
    // counts[v] is safe to index because the list above was checked to have one entry per
    // categorical variable.
    for (const Json& row : list(counts[v], "categorical_counts", record.categorical[v].categories.size())) {
      std::vector<double> cells;
      for (const Json& value : list(row, "categorical_counts", k)) cells.push_back(number_of(value, "categorical_counts"));
      table.push_back(std::move(cells));
    }
    weighting.categorical_counts.push_back(std::move(table));
  }
  // There is one Rao-Scott test per categorical variable, and a null in any of its figures is read
  // as NaN.
  for (const Json& test : list(field(json, "rao_scott"), "rao_scott", record.categorical.size())) {
    weighting.rao_scott.push_back({figure_of(field(test, "f"), "f"), figure_of(field(test, "df1"), "df1"),
                                   figure_of(field(test, "df2"), "df2"), figure_of(field(test, "p_value"), "p_value")});
  }
  return weighting;
}

}  // namespace

std::string profile_record_text(const ProfileRecord& record) {
  Json numeric = Json::array();
  for (const ProfileRecordNumeric& variable : record.numeric) {
    Json means = Json::array();
    for (const double mean : variable.means) means.push_back(figure_json(mean));
    // "n" is written as it stands, one entry per cluster for a record of version 2 or later.
    numeric.push_back(Json{{"name", variable.name},
                           {"label", variable.label},
                           {"means", means},
                           {"n", variable.n},
                           {"grand_mean", figure_json(variable.grand_mean)},
                           {"f_ratio", f_ratio_json(variable.f_ratio)},
                           {"df1", variable.df1},
                           {"df2", variable.df2},
                           {"p_value", figure_json(variable.p_value)},
                           {"with_value", variable.with_value},
                           {"missing", variable.missing}});
  }
  Json categorical = Json::array();
  for (const ProfileRecordCategorical& variable : record.categorical) {
    // The same rule as the reader, df above 0, decides whether the percent and minimum expected
    // count are written or null. For example, 3 small cells of 12 give 25.0.
    const bool tested = variable.df > 0;
    categorical.push_back(Json{{"name", variable.name},
                               {"label", variable.label},
                               {"categories", variable.categories},
                               {"counts", variable.counts},
                               {"residuals", variable.residuals ? Json(*variable.residuals) : Json(nullptr)},
                               {"chi_square", variable.chi_square ? Json(*variable.chi_square) : Json(nullptr)},
                               {"df", variable.df},
                               {"p_value", variable.p_value ? Json(*variable.p_value) : Json(nullptr)},
                               {"missing", variable.missing},
                               {"cells", variable.cells},
                               {"small_expected_cells", variable.small_expected_cells},
                               {"small_expected_percent",
                                tested ? Json(100.0 * variable.small_expected_cells / variable.cells) : Json(nullptr)},
                               {"minimum_expected", tested ? Json(variable.minimum_expected) : Json(nullptr)}});
  }
  // This format name must match the one parse_profile_record requires.
  Json json{{"format", "korvan profile record"},
                  {"version", PROFILE_RECORD_VERSION},
                  {"run", record.run_number},
                  {"clusters", record.clusters},
                  {"survey", record.survey},
                  {"join",
                   Json{{"respondents", record.respondents},
                        {"profiled", record.join.profiled},
                        {"outliers", record.join.outliers},
                        {"without_row", record.join.without_row},
                        {"with_missing_value", record.join.missing},
                        {"rows_not_in_run", record.join.rows_not_in_run}}},
                  {"sizes", record.sizes},
                  {"overall_f", f_ratio_json(record.overall_f)},
                  {"numeric", numeric},
                  {"categorical", categorical},
                  {"batch", batch_json(record.batch)}};
  // The "weighting" key is left out for an unweighted profile, and the reader treats its absence
  // as none.
  if (record.weighting) json["weighting"] = weighting_json(*record.weighting);
  // The output uses a one-space indent. Invalid UTF-8 in names or labels is replaced rather than
  // throwing, and a final newline ends the text.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace korvan

namespace korvan {

ProfileRecord parse_profile_record(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) throw ProfileRecordError("it is not JSON");
  const Json& format = field(json, "format");
  if (!format.is_string() || format.get<std::string>() != "korvan profile record") {
    throw ProfileRecordError("it is not a profile record");
  }
  const int version = whole(json, "version", 1, 1000000);
  // Versions 1 to PROFILE_RECORD_VERSION are read, and newer ones are refused.
  if (version < 1 || version > PROFILE_RECORD_VERSION) {
    throw ProfileRecordError(string_printf("it is not of version %d", PROFILE_RECORD_VERSION));
  }
  ProfileRecord record;
  record.run_number = whole(json, "run", 1, MAX_RUNS);
  // A solution needs at least 2 clusters, and k below sizes every per-cluster list.
  record.clusters = whole(json, "clusters", 2, MAX_CLUSTERS);
  record.survey = text_of(json, "survey");
  const Json& join = field(json, "join");
  record.respondents = whole(join, "respondents", 0, MAX_RESPONDENTS);
  record.join.profiled = whole(join, "profiled", 0, MAX_RESPONDENTS);
  record.join.outliers = whole(join, "outliers", 0, MAX_RESPONDENTS);
  record.join.without_row = whole(join, "without_row", 0, MAX_RESPONDENTS);
  record.join.missing = whole(join, "with_missing_value", 0, MAX_RESPONDENTS);
  // This count is not bounded by the respondents, since it counts rows of the CSV, so its bound is
  // 2^40 instead.
  record.join.rows_not_in_run = static_cast<long>(whole_of(field(join, "rows_not_in_run"), "rows_not_in_run", 0, 1LL << 40));
  const auto k = static_cast<std::size_t>(record.clusters);
  for (const Json& size : list(field(json, "sizes"), "sizes", k)) {
    record.sizes.push_back(static_cast<int>(whole_of(size, "sizes", 0, MAX_RESPONDENTS)));
  }
  record.overall_f = f_ratio_from(field(json, "overall_f"), "overall_f");
  const Json& numeric = field(json, "numeric");
  if (!numeric.is_array() || numeric.size() > MAX_VARIABLES) throw ProfileRecordError("\"numeric\" is not a list");
  for (const Json& variable : numeric) record.numeric.push_back(numeric_of(variable, k, version));
  const Json& categorical = field(json, "categorical");
  if (!categorical.is_array() || categorical.size() > MAX_VARIABLES) throw ProfileRecordError("\"categorical\" is not a list");
  for (const Json& variable : categorical) record.categorical.push_back(categorical_of(variable, k, version));
  // Records before version 3 have no "batch", and batch stays none.
  if (version >= 3) record.batch = batch_of(json);
  // This must follow the variables, because weighting_of checks its list lengths against them.
  if (json.contains("weighting")) record.weighting = weighting_of(json.at("weighting"), record);
  // The join accounts for every respondent of the run once, and each variable for every one profiled.
  const JoinCounts& counts = record.join;
  // For example, 500 respondents must split exactly, as 480 profiled plus 15 outliers plus 5
  // without a row.
  if (counts.profiled + counts.outliers + counts.without_row != record.respondents) {
    throw ProfileRecordError("\"join\" does not account for the run's respondents");
  }
  long clustered = 0;
  // The sum is held in a long, and the cluster sizes must add up exactly to the profiled count.
  for (const int size : record.sizes) clustered += size;
  if (clustered != counts.profiled) throw ProfileRecordError("\"sizes\" do not add up to the respondents profiled");
  for (const ProfileRecordNumeric& variable : record.numeric) {
    // Each numeric variable must split the profiled respondents into those with a value and those
    // missing one.
    if (variable.with_value + variable.missing != counts.profiled) {
      throw ProfileRecordError("\"" + variable.name + "\" does not account for the respondents profiled");
    }
    // n is either empty or has k entries, the same as sizes, so sizes[c] is in range.
    for (std::size_t c = 0; c < variable.n.size(); ++c) {
      if (variable.n[c] > record.sizes[c]) throw ProfileRecordError("\"n\" of \"" + variable.name + "\" exceeds a cluster's size");
    }
  }
  for (const ProfileRecordCategorical& variable : record.categorical) {
    // Missing values plus every cell of the table must equal the profiled count. For example, 470
    // counted plus 10 missing makes 480.
    long counted = variable.missing;
    for (const auto& row : variable.counts) {
      for (const int count : row) counted += count;
    }
    if (counted != counts.profiled) {
      throw ProfileRecordError("\"" + variable.name + "\" does not account for the respondents profiled");
    }
  }
  return record;
}

std::optional<ProfileRecord> read_profile_record(int run_number) {
  const std::string name = profile_record_file_name(run_number);
  std::error_code absent;
  // Only a check that succeeds and finds nothing means there is no record. A failed check falls
  // through, so the open reports the error.
  if (!std::filesystem::exists(name, absent) && !absent) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) throw ProfileRecordError(name + " cannot be read: " + std::strerror(errno) + ".");
  std::ostringstream text;
  // The whole file is read with no length limit before it is parsed.
  text << in.rdbuf();
  try {
    ProfileRecord record = parse_profile_record(text.str());
    // This is thrown inside the try so that a record of another run is also reported with this
    // file's name.
    if (record.run_number != run_number) throw ProfileRecordError("it is the record of another run");
    return record;
  } catch (const ProfileRecordError& error) {
    throw ProfileRecordError(name + " cannot be read: " + error.what() + ".");
  }
}

}  // namespace korvan
