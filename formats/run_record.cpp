/*
 * Turns a run's control values, data flags, variable labels and per-solution figures into a JSON
 * run record, and parses such text back while checking the type and range of every field. Writing
 * goes run_record_text → section_json → add_evidence_json, using ordered_json so keys come out in
 * the order they are inserted. Reading goes parse_run_record → control_values_of and section_of,
 * which calls read_final_centres and read_section_evidence last, after the counts they check
 * against are known; then come checks that span sections, such as rising cluster counts and totals
 * that add up to the respondents. read_run_record loads solutions.NN.json, requires its run number
 * to match, and prefixes each RunRecordError with the file name.
 */
#include "formats/run_record.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "output/text_format.h"
#include "formats/engine_limits.h"
#include "statistics/f_ratio.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

// An absent figure is written as JSON null, which optional_number_of reads back as nothing.
Json optional_number(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// An F ratio: "inf" where it is infinite, null where it is undefined.
Json f_ratio_json(double f) {
  // NaN becomes null and infinity the string "inf", because JSON has no number for either;
  // f_ratio_from maps both back.
  if (std::isnan(f)) return Json(nullptr);
  if (std::isinf(f)) return Json("inf");
  return Json(f);
}

Json f_ratios_json(const std::vector<double>& ratios) {
  Json list = Json::array();
  for (const double f : ratios) list.push_back(f_ratio_json(f));
  return list;
}

Json control_values(const RunControl& run) {
  Json values = Json::object();
  // The keys come from named_control_values, which uses the same names that control_values_of
  // reads.
  for (const auto& [name, value] : named_control_values(run)) values[name] = value;
  return values;
}

// The evidence beside the agreement (version 3), written only where the engine computed it.
void add_evidence_json(const SectionFigures& section, Json& json) {
  // A field the engine did not compute is left out entirely rather than written as null, so the
  // file reads like an older record for that field.
  if (section.best_replication) json["best_replication"] = *section.best_replication;
  if (section.best_within_ss) json["best_within_ss"] = *section.best_within_ss;
  if (section.best_variance_explained) json["best_variance_explained"] = *section.best_variance_explained;
  if (section.ari_best_chosen) json["ari_best_chosen"] = *section.ari_best_chosen;
  if (!section.adjusted_rand.empty()) {
    Json rows = Json::array();
    for (const auto& row : section.adjusted_rand) {
      Json cells = Json::array();
      // Each cell without a figure becomes null.
      for (const auto& cell : row) cells.push_back(optional_number(cell));
      rows.push_back(cells);
    }
    json["adjusted_rand"] = rows;
  }
  // Only true is written; a reader that finds no key keeps the struct's own value.
  if (section.copies) json["copies"] = true;
}

Json section_json(const SectionFigures& section) {
  Json replications = Json::array();
  for (const ReplicationFigures& r : section.replications) {
    replications.push_back(Json{{"start", r.start_code},
                                {"iterations", r.iterations},
                                {"smallest_cluster", r.smallest_cluster},
                                {"average_agreement", optional_number(r.average_agreement)}});
    // These keys are added after the object is built so that they can be left out when absent.
    if (r.within_ss) replications.back()["within_ss"] = *r.within_ss;
    if (r.variance_explained) replications.back()["variance_explained"] = *r.variance_explained;
  }
  Json agreement = Json::array();
  for (const auto& row : section.agreement) {
    Json cells = Json::array();
    for (const auto& cell : row) cells.push_back(optional_number(cell));
    agreement.push_back(cells);
  }
  // With ordered_json, the keys appear in the file in this order.
  Json json{{"clusters", section.clusters},
              {"replications", replications},
              {"agreement", agreement},
              {"chosen", section.chosen},
              {"reproducibility", optional_number(section.reproducibility)},
              {"mean_agreement", optional_number(section.mean_agreement)},
              {"outliers", section.outliers},
              {"sizes", section.sizes},
              {"means", section.means},
              {"grand_means", section.grand_means},
              {"f_ratios", f_ratios_json(section.f_ratios)},
              {"overall_f", f_ratio_json(section.overall_f)},
              {"variance_explained", section.variance_explained},
              {"previous_table", section.previous_table},
              // Version 3: a float widened to a double is written in digits that read back to it.
              {"centres", section.centres},
              {"outlier_threshold", optional_number(section.outlier_threshold)}};
  add_evidence_json(section, json);
  // Version 3's optional deviations, written when the engine gave them.
  if (!section.deviations.empty()) json["deviations"] = section.deviations;
  return json;
}

// Reading: every field checked for its type and range, so that a damaged or hand-made file is
// refused with a reason rather than read as figures.
const Json& field(const Json& object, const char* name) {
  // A parent that is not an object is reported the same way as a missing key, so a wrong shape
  // higher up still produces a named message.
  if (!object.is_object() || !object.contains(name)) throw RunRecordError(std::string("\"") + name + "\" is missing");
  return object.at(name);
}

int whole_number(const Json& object, const char* name, int low, int high) {
  const Json& value = field(object, name);
  // is_number_integer refuses a figure like 3.0, and the bounds are compared on the 64-bit value
  // before it is narrowed to int.
  if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
    throw RunRecordError(string_printf("\"%s\" is not a whole number from %d to %d", name, low, high));
  }
  return static_cast<int>(value.get<long long>());
}

double number(const Json& value, const char* name) {
  // Both integers and floating numbers pass; a string or null does not.
  if (!value.is_number()) throw RunRecordError(std::string("\"") + name + "\" holds something other than a number");
  return value.get<double>();
}

std::optional<double> optional_number_of(const Json& value, const char* name) {
  if (value.is_null()) return std::nullopt;
  return number(value, name);
}

// A percentage of `low` to 100: agreements go down to -100 (no respondent on the matched
// diagonal of two 2-cluster solutions), shares of the variance to 0.
double percentage(double figure, const char* name, double low) {
  // The condition is negated so that a NaN, which fails every comparison, is also refused.
  if (!(figure >= low && figure <= 100.0)) {
    throw RunRecordError(string_printf("\"%s\" is not a percentage from %.0f to 100", name, low));
  }
  return figure;
}

std::optional<double> optional_agreement(const Json& value, const char* name) {
  const std::optional<double> figure = optional_number_of(value, name);
  // The figure is only checked; percentage's return value is not used.
  if (figure) percentage(*figure, name, -100.0);
  return figure;
}

const Json& list(const Json& object, const char* name, std::size_t size) {
  const Json& value = field(object, name);
  // The list must have exactly `size` entries, so a short or long list is refused, not padded or
  // cut.
  if (!value.is_array() || value.size() != size) {
    throw RunRecordError(string_printf("\"%s\" is not a list of %zu", name, size));
  }
  return value;
}

double f_ratio_from(const Json& value, const char* name) {
  // This reverses f_ratio_json: null gives F_UNDEFINED and "inf" gives F_INFINITE; any other
  // string falls through to number() and is refused there.
  if (value.is_null()) return F_UNDEFINED;
  if (value.is_string() && value.get<std::string>() == "inf") return F_INFINITE;
  const double f = number(value, name);
  // The negated test refuses NaN as well as negative ratios.
  if (!(f >= 0.0)) throw RunRecordError(std::string("\"") + name + "\" holds a negative F ratio");
  return f;
}

std::vector<double> numbers(const Json& object, const char* name, std::size_t size) {
  std::vector<double> values;
  for (const Json& value : list(object, name, size)) values.push_back(number(value, name));
  return values;
}

RunControl control_values_of(const Json& json) {
  RunControl run;
  // Each value is checked against its own bounds here and only then narrowed to 16 bits.
  const auto value = [&](const char* name, int low, int high) {
    return static_cast<std::int16_t>(whole_number(json, name, low, high));
  };
  run.run_number = value("run_number", 1, MAX_RUNS);
  run.respondents = value("respondents", 0, MAX_RESPONDENTS);
  run.variables = value("variables", 1, MAX_VARIABLES);
  run.min_clusters = value("min_clusters", 2, MAX_CLUSTERS);
  run.max_clusters = value("max_clusters", 2, MAX_CLUSTERS);
  run.replications = value("replications", 1, MAX_REPLICATIONS);
  run.start_strategy = value("start_strategy", 1, 5);
  run.max_iterations = value("max_iterations", 1, 32767);
  run.pause_each_screen = value("pause_each_screen", 0, 1);
  run.min_cluster_size = value("min_cluster_size", 0, 32767);
  run.lines_per_page = value("lines_per_page", 0, 32767);
  run.color = value("color", 0, 255);
  run.outlier_distance = value("outlier_distance", 0, 32767);
  return run;
}

// ---- Version 3: the final centres and outlier threshold, optional in older records ----
void read_final_centres(const Json& json, int variables, SectionFigures& section) {
  // Records older than version 3 have no "centres", which leaves section.centres empty.
  if (json.contains("centres")) {
    const Json& rows = json.at("centres");
    // An empty list is accepted; otherwise there must be one row for each of the section's
    // clusters.
    if (!rows.is_array() || (!rows.empty() && rows.size() != static_cast<std::size_t>(section.clusters))) {
      throw RunRecordError("\"centres\" is not a row per cluster");
    }
    for (const Json& row : rows) {
      if (!row.is_array() || row.size() != static_cast<std::size_t>(variables)) {
        throw RunRecordError("\"centres\" is not a row of every variable per cluster");
      }
      std::vector<float> centre;
      for (const Json& value : row) {
        // A non-number becomes NaN, so the single finiteness test below refuses it.
        const double figure = value.is_number() ? value.get<double>() : std::nan("");
        // A centre is a 32-bit value: its digits read back to one exactly.
        if (!std::isfinite(figure) || static_cast<double>(static_cast<float>(figure)) != figure) {
          throw RunRecordError("\"centres\" holds something other than a 32-bit value");
        }
        centre.push_back(static_cast<float>(figure));
      }
      section.centres.push_back(std::move(centre));
    }
  }
  if (json.contains("outlier_threshold")) {
    const std::optional<double> threshold = optional_number_of(json.at("outlier_threshold"), "outlier_threshold");
    // A threshold that is present must be finite and not negative; a null is accepted as no
    // threshold.
    if (threshold && !(*threshold >= 0.0 && std::isfinite(*threshold))) {
      throw RunRecordError("\"outlier_threshold\" is not a squared distance");
    }
    section.outlier_threshold = threshold;
  }
}

// The evidence beside the agreement (version 3): each field optional, checked where present.
std::optional<double> optional_field(const Json& object, const char* name) {
  // An absent key and a null both give nothing; only a present value is checked.
  if (!object.contains(name)) return std::nullopt;
  return optional_number_of(object.at(name), name);
}

std::optional<double> within_ss_of(const Json& object, const char* name) {
  const std::optional<double> figure = optional_field(object, name);
  if (figure && !(*figure >= 0.0 && std::isfinite(*figure))) {
    throw RunRecordError(std::string("\"") + name + "\" is not a sum of squares");
  }
  return figure;
}

std::optional<double> variance_share_of(const Json& object, const char* name) {
  const std::optional<double> figure = optional_field(object, name);
  if (figure) percentage(*figure, name, 0.0);
  return figure;
}

std::optional<double> adjusted_rand_of(const Json& value, const char* name) {
  const std::optional<double> figure = optional_number_of(value, name);
  // The negated range test also refuses NaN.
  if (figure && !(*figure >= -1.0 && *figure <= 1.0)) {
    throw RunRecordError(std::string("\"") + name + "\" is not an adjusted Rand index from -1 to 1");
  }
  return figure;
}

void read_replication_evidence(const Json& json, ReplicationFigures& replication) {
  replication.within_ss = within_ss_of(json, "within_ss");
  replication.variance_explained = variance_share_of(json, "variance_explained");
}

void read_section_evidence(const Json& json, SectionFigures& section) {
  // The replications must already be read, because their count bounds best_replication and sizes
  // the table; that is why section_of calls this last.
  const auto count = section.replications.size();
  if (json.contains("best_replication")) {
    // best_replication is counted from 1, like chosen.
    section.best_replication = whole_number(json, "best_replication", 1, static_cast<int>(count));
  }
  section.best_within_ss = within_ss_of(json, "best_within_ss");
  section.best_variance_explained = variance_share_of(json, "best_variance_explained");
  // The key is tested first because at() would throw for an absent key instead of giving a
  // RunRecordError.
  if (json.contains("ari_best_chosen")) section.ari_best_chosen = adjusted_rand_of(json.at("ari_best_chosen"), "ari_best_chosen");
  if (json.contains("adjusted_rand")) {
    // Like "agreement", the table must have one row and one column for each replication.
    for (const Json& row : list(json, "adjusted_rand", count)) {
      if (!row.is_array() || row.size() != count) throw RunRecordError("\"adjusted_rand\" is not a square table");
      std::vector<std::optional<double>> cells;
      for (const Json& cell : row) cells.push_back(adjusted_rand_of(cell, "adjusted_rand"));
      section.adjusted_rand.push_back(cells);
    }
  }
  if (json.contains("copies")) {
    if (!json.at("copies").is_boolean()) throw RunRecordError("\"copies\" is not true or false");
    // copies is only overwritten when the key is present.
    section.copies = json.at("copies").get<bool>();
  }
}

SectionFigures section_of(const Json& json, int variables) {
  SectionFigures section;
  // The cluster count is read first, because k sets the length of the sizes, means, deviations and
  // previous_table lists.
  section.clusters = whole_number(json, "clusters", 2, MAX_CLUSTERS);
  const auto k = static_cast<std::size_t>(section.clusters);
  const Json& replications = field(json, "replications");
  // The list must hold 1 to MAX_REPLICATIONS entries; an empty list is refused.
  if (!replications.is_array() || replications.empty() || replications.size() > MAX_REPLICATIONS) {
    throw RunRecordError("\"replications\" is not a list of 1 to 10");
  }
  for (const Json& r : replications) {
    // A braced list is evaluated left to right, so for a damaged entry the message names the first
    // bad field in this order.
    section.replications.push_back({whole_number(r, "start", 1, 5), whole_number(r, "iterations", 0, 32767),
                                    whole_number(r, "smallest_cluster", 0, MAX_RESPONDENTS),
                                    optional_agreement(field(r, "average_agreement"), "average_agreement")});
    read_replication_evidence(r, section.replications.back());
  }
  const std::size_t count = section.replications.size();
  // An agreement table must have one row and one column for each replication, so a record with 5
  // replications needs 5 rows of 5.
  for (const Json& row : list(json, "agreement", count)) {
    if (!row.is_array() || row.size() != count) throw RunRecordError("\"agreement\" is not a square table");
    std::vector<std::optional<double>> cells;
    for (const Json& cell : row) cells.push_back(optional_agreement(cell, "agreement"));
    section.agreement.push_back(cells);
  }
  // chosen is counted from 1 and must name one of the replications.
  section.chosen = whole_number(json, "chosen", 1, static_cast<int>(count));
  section.reproducibility = optional_agreement(field(json, "reproducibility"), "reproducibility");
  section.mean_agreement = optional_agreement(field(json, "mean_agreement"), "mean_agreement");
  section.outliers = whole_number(json, "outliers", 0, MAX_RESPONDENTS);
  for (const Json& size : list(json, "sizes", k)) {
    // Each size must be a whole count; their total is checked against the respondents in
    // parse_run_record.
    if (!size.is_number_integer() || size.get<long long>() < 0 || size.get<long long>() > MAX_RESPONDENTS) {
      throw RunRecordError("\"sizes\" holds something other than a cluster size");
    }
    section.sizes.push_back(static_cast<int>(size.get<long long>()));
  }
  for (const Json& row : list(json, "means", k)) {
    if (!row.is_array() || row.size() != static_cast<std::size_t>(variables)) {
      throw RunRecordError("\"means\" is not a row of every variable per cluster");
    }
    std::vector<double> means;
    for (const Json& value : row) means.push_back(number(value, "means"));
    section.means.push_back(means);
  }
  section.grand_means = numbers(json, "grand_means", static_cast<std::size_t>(variables));
  // Deviations are optional and only present in version 3 records; when present, they need the
  // same k-by-variables shape as "means".
  if (json.contains("deviations")) {
    for (const Json& row : list(json, "deviations", k)) {
      if (!row.is_array() || row.size() != static_cast<std::size_t>(variables)) {
        throw RunRecordError("\"deviations\" is not a row of every variable per cluster");
      }
      std::vector<double> deviations;
      for (const Json& value : row) deviations.push_back(number(value, "deviations"));
      section.deviations.push_back(deviations);
    }
  }
  // There is one F ratio per variable; the overall ratio is read separately below.
  for (const Json& value : list(json, "f_ratios", static_cast<std::size_t>(variables))) {
    section.f_ratios.push_back(f_ratio_from(value, "f_ratios"));
  }
  section.overall_f = f_ratio_from(field(json, "overall_f"), "overall_f");
  section.variance_explained =
      percentage(number(field(json, "variance_explained"), "variance_explained"), "variance_explained", 0.0);
  const Json& previous = field(json, "previous_table");
  // The table is either empty or has k rows, each with k + 1 counts; for example, 4 clusters need
  // 4 rows of 5.
  if (!previous.is_array() || (!previous.empty() && previous.size() != k)) {
    throw RunRecordError("\"previous_table\" is not a row per cluster of the previous solution");
  }
  for (const Json& row : previous) {
    if (!row.is_array() || row.size() != k + 1) throw RunRecordError("\"previous_table\" has a row of the wrong length");
    std::vector<int> counts;
    for (const Json& cell : row) {
      if (!cell.is_number_integer() || cell.get<long long>() < 0 || cell.get<long long>() > MAX_RESPONDENTS) {
        throw RunRecordError("\"previous_table\" holds something other than a count");
      }
      counts.push_back(static_cast<int>(cell.get<long long>()));
    }
    section.previous_table.push_back(counts);
  }
  // Centres and evidence come last because they are checked against the cluster and replication
  // counts read above.
  read_final_centres(json, variables, section);
  read_section_evidence(json, section);
  return section;
}

}  // namespace

// These 13 key names are the ones control_values writes and control_values_of reads back.
std::array<std::pair<const char*, int>, 13> named_control_values(const RunControl& run) {
  return {{
      {"run_number", run.run_number},
      {"respondents", run.respondents},
      {"variables", run.variables},
      {"min_clusters", run.min_clusters},
      {"max_clusters", run.max_clusters},
      {"replications", run.replications},
      {"start_strategy", run.start_strategy},
      {"max_iterations", run.max_iterations},
      {"pause_each_screen", run.pause_each_screen},
      {"min_cluster_size", run.min_cluster_size},
      {"lines_per_page", run.lines_per_page},
      {"color", run.color},
      {"outlier_distance", run.outlier_distance},
  }};
}

// Example: run 7 gives "solutions.07.json".
std::string run_record_file_name(int run_number) { return string_printf("solutions.%02d.json", run_number); }

// Rounds a value to the decimals it prints with, by formatting and reading it back: 3.14159 with 2
// decimals gives "3.14" and then 3.14. Non-finite values are returned unchanged.
double as_printed(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  return std::strtod(string_printf("%.*f", decimals, value).c_str(), nullptr);
}

std::string run_record_text(const RunRecord& record) {
  Json sections = Json::array();
  for (const SectionFigures& section : record.sections) sections.push_back(section_json(section));
  // The data flags are stored as 16-bit integers but written as booleans; any nonzero value counts
  // as true.
  const Json json{{"format", "korvan run record"},
                  {"version", RUN_RECORD_VERSION},
                  {"title", record.run.title},
                  {"control", control_values(record.run)},
                  {"data",
                   Json{{"standardized", record.header.standardized != 0},
                        {"centered", record.header.centered != 0},
                        {"weighted", record.header.weighted != 0},
                        {"respondents", record.respondents}}},
                  {"labels", record.labels},
                  {"solutions", sections}};
  // Invalid UTF-8 in a title or label (a hand-edited file) is replaced rather than refused.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

RunRecord parse_run_record(const std::string& text) {
  // Exceptions are turned off, so text that is not valid JSON comes back as a discarded value
  // instead of throwing.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) throw RunRecordError("it is not JSON");
  const Json& format = field(json, "format");
  if (!format.is_string() || format.get<std::string>() != "korvan run record") {
    throw RunRecordError("it is not a run record");
  }
  // Version 1 differs only in having no infinite or undefined F ratios, version 2 in lacking the
  // fields of version 3 (final centres and outlier thresholds, the replications' objectives and
  // adjusted Rand indices, the deviations of the cluster means), optional on reading.
  if (const int version = whole_number(json, "version", 1, 1000000); version < 1 || version > RUN_RECORD_VERSION) {
    throw RunRecordError(string_printf("it is not of version 1 to %d", RUN_RECORD_VERSION));
  }
  RunRecord record;
  // The control values are read before the labels and sections, because their variable count sets
  // those list lengths.
  record.run = control_values_of(field(json, "control"));
  const Json& title = field(json, "title");
  if (!title.is_string()) throw RunRecordError("\"title\" is not text");
  record.run.title = title.get<std::string>();
  const Json& data = field(json, "data");
  const auto flag = [&](const char* name) {
    const Json& value = field(data, name);
    if (!value.is_boolean()) throw RunRecordError(std::string("\"") + name + "\" is not true or false");
    return static_cast<std::int16_t>(value.get<bool>() ? 1 : 0);
  };
  record.header.standardized = flag("standardized");
  record.header.centered = flag("centered");
  record.header.weighted = flag("weighted");
  // The record keeps no separate count of the file's variables, so the run's count is used.
  record.header.file_variables = record.run.variables;
  record.respondents = whole_number(data, "respondents", 1, MAX_RESPONDENTS);
  for (const Json& label : list(json, "labels", static_cast<std::size_t>(record.run.variables))) {
    if (!label.is_string()) throw RunRecordError("\"labels\" holds something other than text");
    record.labels.push_back(label.get<std::string>());
  }
  const Json& sections = field(json, "solutions");
  // An empty list is accepted, and at most MAX_CLUSTERS - 1 sections are allowed, one for each
  // cluster count from 2 upward.
  if (!sections.is_array() || sections.size() > MAX_CLUSTERS - 1) throw RunRecordError("\"solutions\" is not a list");
  int previous_clusters = 0;
  for (const Json& section : sections) {
    record.sections.push_back(section_of(section, record.run.variables));
    const SectionFigures& added = record.sections.back();
    // Starting previous_clusters at 0 lets the first section pass, since it has at least 2
    // clusters; after that, cluster counts must strictly rise.
    if (added.clusters <= previous_clusters) throw RunRecordError("\"solutions\" are not in rising numbers of clusters");
    // A previous table must be present exactly when this section follows one with one cluster
    // fewer; for sections of 2, 3 and 5 clusters, only the 3-cluster section has one.
    if (added.previous_table.empty() != (previous_clusters == 0 || added.clusters != previous_clusters + 1)) {
      throw RunRecordError("\"previous_table\" does not match the solutions");
    }
    previous_clusters = added.clusters;
    // Every respondent is in one cluster or among the outliers, in each table too.
    long accounted = added.outliers;
    // Example: sizes 40, 35 and 20 plus 5 outliers account for 100 respondents.
    for (const int size : added.sizes) accounted += size;
    if (accounted != record.respondents) {
      throw RunRecordError(string_printf("\"sizes\" and \"outliers\" of the solution of %d clusters do not add up to "
                                         "the %d respondents",
                                         added.clusters, record.respondents));
    }
    long tabulated = 0;
    for (const auto& row : added.previous_table) {
      for (const int count : row) tabulated += count;
    }
    // An empty table holds no counts and is excluded; a present one must total exactly the run's
    // respondents.
    if (!added.previous_table.empty() && tabulated != record.respondents) {
      throw RunRecordError(string_printf("\"previous_table\" of the solution of %d clusters does not hold the %d "
                                         "respondents",
                                         added.clusters, record.respondents));
    }
    for (const ReplicationFigures& replication : added.replications) {
      // smallest_cluster was first bounded only by MAX_RESPONDENTS, so here it is checked against
      // this run's own count.
      if (replication.smallest_cluster > record.respondents) {
        throw RunRecordError("\"smallest_cluster\" is larger than the run's respondents");
      }
    }
  }
  return record;
}

RunRecord read_run_record(int run_number) {
  const std::string name = run_record_file_name(run_number);
  // Binary mode reads the bytes unchanged, so the CR LF line ends stay in the text given to the
  // parser.
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    throw RunRecordError(name + " is not in this folder: run " + std::to_string(run_number) +
                         " has not finished a batch since the engine began writing it.");
  }
  std::ostringstream text;
  // The whole file is read into a single string before parsing.
  text << in.rdbuf();
  try {
    RunRecord record = parse_run_record(text.str());
    // A record whose own run number differs from the one in its file name is refused.
    if (record.run.run_number != run_number) throw RunRecordError("it is the record of another run");
    return record;
  } catch (const RunRecordError& error) {
    // Each RunRecordError is thrown again with the file name in front; other exception types pass
    // through unchanged.
    throw RunRecordError(name + " cannot be read: " + error.what() + ".");
  }
}

}  // namespace korvan
