#include "analysis/other_variables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "analysis/analysis_error.h"
#include "console/text_format.h"
#include "prep/column_selection.h"
#include "prep/message_text.h"
#include "prep/prep_error.h"
#include "prep/prepared_files.h"
#include "prep/respondent_table.h"

namespace korvan {

namespace {

constexpr std::size_t SHOWN_NAME_LENGTH = 30;

std::string shown_name(const std::string& path) {
  if (path.size() <= SHOWN_NAME_LENGTH) return path;
  return "..." + path.substr(path.size() - (SHOWN_NAME_LENGTH - 3));
}

struct Columns {
  CsvHeader header;
  int respondent = 0;
  std::vector<int> variables;
};

// The respondent column and the variables; the reader's words are about clustering variables, so
// the two refusals that would use them are made here first.
Columns columns_of(const ProfileRequest& request) {
  if (request.variables.empty()) throw AnalysisError("Name the variables to profile.");
  Columns columns;
  columns.header = read_csv_header(request.csv_path);
  columns.respondent = find_column(columns.header.names, request.respondent_column);
  columns.variables = select_columns(columns.header.names, request.variables, -1, std::numeric_limits<int>::max());
  if (std::find(columns.variables.begin(), columns.variables.end(), columns.respondent) != columns.variables.end()) {
    throw AnalysisError("The respondent numbers, " + column_title(columns.header, columns.respondent) +
                        ", cannot be profiled.");
  }
  if (static_cast<int>(columns.variables.size()) > MAX_VARIABLES) {
    throw AnalysisError(std::to_string(columns.variables.size()) + " variables are named; at most " +
                        std::to_string(MAX_VARIABLES) + " are profiled at once.");
  }
  return columns;
}

bool is_missing(double value) { return std::isnan(value); }

}  // namespace

ClusterProfile profile_on_other_variables(const RunSolutions& solutions, const ProfileRequest& request) {
  const int solution = solutions.solution_with(request.clusters);
  if (solution < 0) {
    throw AnalysisError("\"" + respid_file_name(solutions.run_number) + "\" holds " + solutions.held() +
                        ", not the solution of " + std::to_string(request.clusters) + " clusters.");
  }
  refuse_repeated_respondents(solutions);

  ClusterProfile profile;
  profile.run_number = solutions.run_number;
  profile.clusters = request.clusters;
  profile.respondents = solutions.respondent_count();
  profile.csv_path = request.csv_path;
  RespondentTable table;
  try {
    const Columns columns = columns_of(request);
    profile.respondent_title = column_title(columns.header, columns.respondent);
    // Rows with missing values stay, NaN marking each gap: they are left out below, and counted.
    TableRequest table_request{request.csv_path, columns.respondent, columns.variables, MissingValues::KEEP_AS_MISSING,
                               std::numeric_limits<int>::max(), false};
    table = read_respondents(table_request);
    for (std::size_t v = 0; v < columns.variables.size(); ++v) {
      const auto& values = table.values[v];
      if (std::all_of(values.begin(), values.end(), is_missing)) {
        throw AnalysisError(in_quotes(request.csv_path) + ": " + column_title(columns.header, columns.variables[v]) +
                            " holds no numbers; only numeric variables can be profiled.");
      }
      profile.names.push_back(columns.header.names[static_cast<std::size_t>(columns.variables[v])]);
      profile.labels[v] = label_from_name(profile.names.back(), static_cast<int>(v) + 1, LABEL_WIDTH);
    }
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }

  std::unordered_map<std::int32_t, std::size_t> row_of;
  for (std::size_t r = 0; r < table.respondent_numbers.size(); ++r) row_of.emplace(table.respondent_numbers[r], r);
  std::vector<bool> row_joined(table.respondent_numbers.size(), false);
  const int variables = profile.variable_count();
  const int k = request.clusters;
  ProfileStatistics& stats = profile.stats;
  JoinCounts& counts = profile.counts;
  const auto& members = solutions.clusters[static_cast<std::size_t>(solution)];
  // The joined rows of the clustered respondents, in the run's order, with their clusters.
  std::vector<std::pair<std::size_t, int>> profiled;
  for (int i = 0; i < solutions.respondent_count(); ++i) {
    const auto found = row_of.find(solutions.respondents[static_cast<std::size_t>(i)]);
    if (found == row_of.end()) {
      ++counts.without_row;
      continue;
    }
    const std::size_t row = found->second;
    row_joined[row] = true;
    bool complete = true;
    for (int v = 0; v < variables; ++v) complete = complete && !is_missing(table.values[static_cast<std::size_t>(v)][row]);
    if (!complete) {
      ++counts.missing;
      continue;
    }
    const int m = members[static_cast<std::size_t>(i)];
    if (m == 0) {
      ++counts.outliers;
      continue;
    }
    ++counts.profiled;
    profiled.emplace_back(row, m);
  }
  counts.rows_not_in_run = std::count(row_joined.begin(), row_joined.end(), false);
  if (counts.profiled == 0) {
    throw AnalysisError("No respondent of the run is left in a cluster to profile: " +
                        count_of(counts.without_row, "respondent") + " without a row in the CSV, " +
                        count_of(counts.missing, "respondent") + " with a missing value, " +
                        count_of(counts.outliers, "outlier") + ".");
  }
  // The values as the data file would hold them (single precision), in the run's order and
  // through the engine's own arithmetic, so that a solution profiled on its clustering
  // variables gives the engine's figures.
  std::vector<float> x(static_cast<std::size_t>(variables));
  const auto values_of = [&](std::size_t row) {
    for (int v = 0; v < variables; ++v) {
      x[static_cast<std::size_t>(v)] = static_cast<float>(table.values[static_cast<std::size_t>(v)][row]);
    }
    return x.data();
  };
  for (const auto& [row, cluster] : profiled) add_to_cluster_sums(variables, cluster, values_of(row), stats);
  compute_means(variables, k, stats);
  for (const auto& [row, cluster] : profiled) add_to_within_squares(variables, cluster, values_of(row), stats);
  compute_f_ratios(variables, k, stats);
  return profile;
}

std::vector<std::string> join_summary_lines(const ClusterProfile& profile) {
  const JoinCounts& counts = profile.counts;
  const std::string csv = shown_name(profile.csv_path);
  return {
      respid_file_name(profile.run_number) + ": " + count_of(profile.respondents, "respondent") +
          string_printf(", the solution of %d clusters.", profile.clusters),
      csv + ": " + count_of(profile.variable_count(), "variable") + "; respondent numbers in " +
          profile.respondent_title + ".",
      "Profiled: " + count_of(counts.profiled, "respondent") + string_printf(" in the %d clusters.", profile.clusters),
      string_printf("Outliers of the solution, not profiled: %d.", counts.outliers),
      string_printf("Left out, without a row in the CSV: %d.", counts.without_row),
      string_printf("Left out, with a missing value: %d.", counts.missing),
      string_printf("Rows of the CSV for no respondent of the run: %ld.", counts.rows_not_in_run),
  };
}

}  // namespace korvan
