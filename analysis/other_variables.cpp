#include "analysis/other_variables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "results/analysis_error.h"
#include "formats/prep_record.h"
#include "formats/weights_file.h"
#include "statistics/survey_weights.h"
#include "output/text_format.h"
#include "statistics/f_ratio.h"
#include "survey/column_selection.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "survey/column_labels.h"
#include "survey/respondent_table.h"
#include "survey/survey_values.h"
#include "survey/csv_reader.h"
#include "survey/survey_file.h"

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
  std::vector<int> variables;        // every column profiled, in the order named
  std::vector<bool> marked_categorical;  // per variable: named as categorical
  std::vector<bool> marked_numeric;      // per variable: named as numeric, against the file's word
  // Per variable: the codes that have value labels, where those labels may make it categorical
  // (a numeric variable neither marked nor nominal); empty otherwise.
  std::vector<std::unordered_set<std::string>> labelled_codes;
};

// The respondent column and the variables; the reader's words are about clustering variables, so
// the two refusals that would use them are made here first.
Columns columns_of(const ProfileRequest& request) {
  if (request.variables.empty() && request.categorical.empty()) throw AnalysisError("Name the variables to profile.");
  Columns columns;
  columns.header = read_survey_header(request.csv_path);
  columns.respondent = find_column(columns.header.names, request.respondent_column);
  const int most = std::numeric_limits<int>::max();
  columns.variables = request.variables.empty() ? std::vector<int>{}
                                                : select_columns(columns.header.names, request.variables, -1, most);
  const std::vector<int> categorical = request.categorical.empty()
                                           ? std::vector<int>{}
                                           : select_columns(columns.header.names, request.categorical, -1, most);
  const std::vector<int> numeric =
      request.numeric.empty() ? std::vector<int>{} : select_columns(columns.header.names, request.numeric, -1, most);
  const auto named = [](const std::vector<int>& list, int column) {
    return std::find(list.begin(), list.end(), column) != list.end();
  };
  for (const int column : categorical) {
    if (named(numeric, column)) {
      throw AnalysisError(column_title(columns.header, column) + " is named both as categorical and as numeric.");
    }
    if (!named(columns.variables, column)) columns.variables.push_back(column);
  }
  for (const int column : numeric) {
    if (!named(columns.variables, column)) columns.variables.push_back(column);
  }
  for (const int column : columns.variables) {
    const auto at = static_cast<std::size_t>(column);
    const ColumnDetail* detail = at < columns.header.details.size() ? &columns.header.details[at] : nullptr;
    if (detail != nullptr && detail->date) {
      throw AnalysisError(column_title(columns.header, column) + " holds dates or times, which cannot be profiled.");
    }
    const bool as_numbers = named(numeric, column);
    if (as_numbers && detail != nullptr && detail->text) {
      throw AnalysisError(column_title(columns.header, column) + " holds text, which cannot be profiled as numbers.");
    }
    // A string variable or one measured as nominal is categorical by the file's own word.
    const bool by_file = detail != nullptr && (detail->text || (detail->nominal && !as_numbers));
    columns.marked_categorical.push_back(by_file || named(categorical, column));
    columns.marked_numeric.push_back(as_numbers);
    std::unordered_set<std::string> codes;
    if (detail != nullptr && !columns.marked_categorical.back() && !as_numbers) {
      for (const auto& [code, label] : detail->value_labels) codes.insert(code);
    }
    columns.labelled_codes.push_back(std::move(codes));
  }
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

std::string_view trimmed(std::string_view cell) {
  const std::size_t first = cell.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

// An empty cell or NA: no value. Anything else is a value, a number or a category.
bool is_missing_text(std::string_view cell) {
  const std::string_view text = trimmed(cell);
  return text.empty() || text == "NA" || text == "na" || text == "N/A" || text == "n/a";
}

// A categorical column's cells as codes, one per respondent of the table: each distinct text
// (blanks around it trimmed) is kept once, and MISSING where the cell has no value.
struct CategoryColumn {
  static constexpr std::uint32_t MISSING = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::string> texts;
  std::unordered_map<std::string, std::uint32_t> code_of;
  std::vector<std::uint32_t> codes;

  void add(const std::string& cell) {
    if (is_missing_text(cell)) {
      codes.push_back(MISSING);
      return;
    }
    const auto [found, fresh] = code_of.emplace(std::string(trimmed(cell)), static_cast<std::uint32_t>(texts.size()));
    if (fresh) texts.push_back(found->first);
    codes.push_back(found->second);
  }
};

// The categories of a column as the profile lists them, from the distinct values in the order
// they are first met: codes in rising order when every value is a number, otherwise the texts in
// byte order.
std::vector<std::string> categories_of(const std::vector<std::string>& distinct, char delimiter) {
  std::vector<std::string> categories = distinct;
  bool all_numbers = true;
  for (const std::string& value : categories) all_numbers = all_numbers && parse_survey_value(value, delimiter).has_value();
  if (all_numbers) {
    std::stable_sort(categories.begin(), categories.end(), [&](const std::string& a, const std::string& b) {
      return *parse_survey_value(a, delimiter) < *parse_survey_value(b, delimiter);
    });
  } else {
    std::sort(categories.begin(), categories.end());
  }
  return categories;
}

// One numeric variable through the engine's own two-pass arithmetic on the values as read (double),
// on the profiled respondents who have a value, into column v of the profile's statistics. The
// test is made on the clusters that hold values: g of them, on g - 1 and n - g degrees of freedom.
void profile_numeric(int v, int k, const std::vector<std::pair<std::size_t, int>>& profiled,
                     const std::vector<double>& values, ClusterProfile& profile, OverallFRatio& overall) {
  ProfileStatistics single;
  for (const auto& [row, cluster] : profiled) {
    if (!is_missing(values[row])) add_to_cluster_sums(1, cluster, &values[row], single);
  }
  compute_means(1, k, single);
  for (const auto& [row, cluster] : profiled) {
    if (!is_missing(values[row])) add_to_within_squares(1, cluster, &values[row], single);
  }
  NumericTest test;
  test.with_value = single.clustered;
  test.missing = static_cast<int>(profiled.size()) - test.with_value;
  int groups = 0;  // g
  double between = 0.0;
  for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) {
    const int n = single.sizes[c];
    test.cluster_with_value.push_back(n);
    if (n == 0) continue;
    ++groups;
    const double difference = single.means[c][0] - single.grand_means[0];
    between += n * (difference * difference);
  }
  const double within = single.within_squares[0];
  test.df1 = std::max(groups - 1, 0);
  test.df2 = std::max(test.with_value - groups, 0);
  test.f_ratio = f_ratio_of(between, within, groups - 1, test.with_value - groups, single.varies(0));
  test.p_value = f_p_value(test.f_ratio, test.df1, test.df2);
  overall.add(between, within, groups - 1, test.with_value - groups, single.varies(0));

  ProfileStatistics& stats = profile.stats;
  const auto at = static_cast<std::size_t>(v);
  for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) {
    const bool held = single.sizes[c] > 0;
    stats.sums[c][at] = single.sums[c][0];
    stats.means[c][at] = held ? single.means[c][0] : F_UNDEFINED;
    stats.deviations[c][at] = held ? single.deviations[c][0] : F_UNDEFINED;
  }
  stats.grand_sums[at] = single.grand_sums[0];
  stats.grand_means[at] = test.with_value > 0 ? single.grand_means[0] : F_UNDEFINED;
  stats.lowest[at] = single.lowest[0];
  stats.highest[at] = single.highest[0];
  stats.between_squares[at] = between;
  stats.within_squares[at] = within;
  stats.between_mean_squares[at] = groups > 1 ? between / (groups - 1) : 0.0;
  stats.within_mean_squares[at] = test.with_value > groups ? within / (test.with_value - groups) : 0.0;
  stats.f_ratios[at] = test.f_ratio;
  profile.numeric_tests.push_back(test);
}

// A numeric variable's weighted figures over the unweighted ones of column v: the clusters' and
// the grand weighted means, the deviations from it, and the design-based Wald F in place of the
// one-way F ratio; the respondents with a value and their sizes stay.
void weigh_numeric(int v, int k, const std::vector<std::pair<std::size_t, int>>& profiled,
                   const std::vector<double>& profiled_weight, const std::vector<double>& values,
                   ClusterProfile& profile) {
  std::vector<double> value;
  std::vector<int> segment;
  std::vector<double> weight;
  for (std::size_t i = 0; i < profiled.size(); ++i) {
    const auto& [row, cluster] = profiled[i];
    if (is_missing(values[row])) continue;
    value.push_back(values[row]);
    segment.push_back(cluster - 1);
    weight.push_back(profiled_weight[i]);
  }
  NumericTest& test = profile.numeric_tests.back();
  test.cluster_weight.assign(static_cast<std::size_t>(k), 0.0);
  if (value.empty()) return;
  const WeightedMeans means = weighted_means(value, segment, weight, k);
  const WaldTest wald = segment_means_wald_test(value, segment, weight, k);
  test.cluster_weight = means.weight;
  test.f_ratio = wald.f;
  test.df1 = wald.df1;
  test.df2 = wald.df2;
  test.p_value = wald.p_value;
  ProfileStatistics& stats = profile.stats;
  const auto at = static_cast<std::size_t>(v);
  for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) {
    const bool held = means.respondents[c] > 0;
    stats.means[c][at] = held ? means.mean[c] : F_UNDEFINED;
    stats.deviations[c][at] = held ? means.mean[c] - means.grand_mean : F_UNDEFINED;
  }
  stats.grand_means[at] = means.grand_mean;
  stats.f_ratios[at] = wald.f;
}

CategoricalProfile profile_categorical(const std::string& name, int k,
                                       const std::vector<std::pair<std::size_t, int>>& profiled,
                                       const CategoryColumn& column, char delimiter,
                                       const std::vector<std::pair<std::string, std::string>>& value_labels,
                                       const std::vector<double>* weights) {
  CategoricalProfile categorical;
  categorical.name = name;
  // The values of the profiled respondents only, each once, in the run's order.
  std::vector<std::string> distinct;
  std::vector<bool> met(column.texts.size(), false);
  for (const auto& [row, cluster] : profiled) {
    const std::uint32_t code = column.codes[row];
    if (code == CategoryColumn::MISSING || met[code]) continue;
    met[code] = true;
    distinct.push_back(column.texts[code]);
  }
  categorical.categories = categories_of(distinct, delimiter);
  std::vector<std::size_t> category_of_code(column.texts.size(), 0);
  for (std::size_t c = 0; c < categorical.categories.size(); ++c) {
    category_of_code[column.code_of.at(categorical.categories[c])] = c;
  }
  categorical.counts.assign(categorical.categories.size(), std::vector<int>(static_cast<std::size_t>(k), 0));
  // Weighted: the respondents with a value, each with its category, cluster and weight.
  std::vector<int> category_index;
  std::vector<int> segment;
  std::vector<double> weight;
  for (std::size_t i = 0; i < profiled.size(); ++i) {
    const auto& [row, cluster] = profiled[i];
    const std::uint32_t code = column.codes[row];
    if (code == CategoryColumn::MISSING) {
      ++categorical.missing;
      continue;
    }
    ++categorical.counts[category_of_code[code]][static_cast<std::size_t>(cluster - 1)];
    if (weights != nullptr) {
      category_index.push_back(static_cast<int>(category_of_code[code]));
      segment.push_back(cluster - 1);
      weight.push_back((*weights)[i]);
    }
  }
  categorical.test = chi_square_test(categorical.counts);
  if (weights != nullptr) {
    const int categories = static_cast<int>(categorical.categories.size());
    categorical.weighted_counts = weighted_table(category_index, segment, weight, categories, k).weight;
    categorical.rao_scott = rao_scott_test(category_index, segment, weight, categories, k);
  }
  // Codes with value labels go by their labels, in the codes' order.
  for (std::string& category : categorical.categories) {
    for (const auto& [code, label] : value_labels) {
      if (code == category) {
        category = label;
        break;
      }
    }
  }
  return categorical;
}

// The codes of columns found to hold texts only after their rows were read as numbers: the
// survey is read again for them alone, row by row onto the respondents of the table.
void read_category_columns(const std::string& path, const RespondentTable& table, const std::vector<int>& columns,
                           std::vector<CategoryColumn*>& into) {
  std::size_t next = 0;
  read_survey(
      path, [](const CsvHeader&) {},
      [&](const CsvRow& row) {
        if (next >= table.lines.size() || table.lines[next] != row.line) return;
        ++next;
        for (std::size_t c = 0; c < columns.size(); ++c) into[c]->add(row.cells[static_cast<std::size_t>(columns[c])]);
      },
      CellBlanks::TRIM, columns);
  if (next != table.lines.size()) throw AnalysisError(in_quotes(path) + " changed while it was read.");
}

// The weights of the profiled respondents, by respondent number from the run's weights file,
// where the run's prep record says it was prepared with a weight column; nothing otherwise.
std::optional<ProfileWeighting> run_weighting(const RunSolutions& solutions,
                                              const std::vector<std::pair<std::size_t, int>>& profiled,
                                              const std::vector<int>& profiled_index, int k,
                                              std::vector<double>& profiled_weight) {
  const int run = solutions.run_number;
  std::optional<PrepRecord> record;
  RunWeights run_weights;
  try {
    record = read_prep_record(run);
    if (!record || !record->weights) return std::nullopt;
    run_weights = read_run_weights(run);
  } catch (const PrepRecordError& error) {
    throw AnalysisError(error.what());
  } catch (const WeightsFileError& error) {
    throw AnalysisError(error.what());
  }
  if (run_weights.weights.empty()) {
    throw AnalysisError(weights_file_name(run) + " is missing, though run " + std::to_string(run) +
                        " was prepared weighted by " + record->weights->column + "; prepare it again, or ask for "
                        "unweighted figures.");
  }
  std::unordered_map<std::int32_t, double> weight_of;
  for (std::size_t r = 0; r < run_weights.weights.size(); ++r) {
    weight_of.emplace(run_weights.respondent_numbers[r], run_weights.weights[r]);
  }
  ProfileWeighting weighting;
  weighting.column = record->weights->column;
  weighting.cluster_weight.assign(static_cast<std::size_t>(k), 0.0);
  profiled_weight.clear();
  for (std::size_t i = 0; i < profiled.size(); ++i) {
    const std::int32_t number = solutions.respondents[static_cast<std::size_t>(profiled_index[i])];
    const auto found = weight_of.find(number);
    if (found == weight_of.end()) {
      throw AnalysisError("Respondent " + std::to_string(number) + " of " + respid_file_name(run) + " has no weight in " +
                          weights_file_name(run) + ".");
    }
    profiled_weight.push_back(found->second);
    weighting.cluster_weight[static_cast<std::size_t>(profiled[i].second - 1)] += found->second;
  }
  for (const double weight : weighting.cluster_weight) weighting.total_weight += weight;
  weighting.effective_sample_size = kish_effective_sample_size(profiled_weight);
  return weighting;
}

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
  profile.batch = run_batch_in_folder(solutions.run_number);
  RespondentTable table;
  Columns columns;
  std::vector<bool> categorical;  // per variable
  // Per variable: its codes where it is categorical, else none; read as the rows are kept.
  std::vector<CategoryColumn> category_columns;
  std::vector<bool> complete_rows;  // per respondent of the table: a value in every variable
  try {
    columns = columns_of(request);
    profile.respondent_title = column_title(columns.header, columns.respondent);
    const std::size_t count = columns.variables.size();
    category_columns.resize(count);
    std::vector<bool> text(columns.marked_categorical);
    std::vector<bool> any_value(count, false);
    // Per variable with value labels: whether every value read so far has a label.
    std::vector<bool> covered(count);
    for (std::size_t v = 0; v < count; ++v) covered[v] = !columns.labelled_codes[v].empty();
    // Rows with missing values stay, NaN marking each gap: each is left out of its variable only.
    TableRequest table_request{request.csv_path, columns.respondent, columns.variables, MissingValues::KEEP_AS_MISSING,
                               std::numeric_limits<int>::max(), false};
    table_request.on_kept_row = [&](const CsvRow& row) {
      bool complete = true;
      for (std::size_t v = 0; v < count; ++v) {
        const std::string& cell = row.cells[static_cast<std::size_t>(columns.variables[v])];
        if (columns.marked_categorical[v] || !columns.labelled_codes[v].empty()) category_columns[v].add(cell);
        if (is_missing_text(cell)) {
          complete = false;
          continue;
        }
        any_value[v] = true;
        if (covered[v] && !columns.labelled_codes[v].contains(std::string(trimmed(cell)))) covered[v] = false;
        // A column holding any text that is not a number is categorical.
        if (!text[v] && !parse_survey_value(trimmed(cell), columns.header.delimiter).has_value()) text[v] = true;
      }
      complete_rows.push_back(complete);
    };
    table = read_respondents(table_request);
    std::vector<int> late_columns;
    std::vector<CategoryColumn*> late;
    for (std::size_t v = 0; v < count; ++v) {
      if (text[v] && columns.marked_numeric[v]) {
        throw AnalysisError(column_title(columns.header, columns.variables[v]) +
                            " holds text, which cannot be profiled as numbers.");
      }
      // A column without any value is profiled as numeric, with n 0 and no figures.
      categorical.push_back((text[v] || covered[v]) && any_value[v]);
      if (categorical.back() && !columns.marked_categorical[v] && columns.labelled_codes[v].empty()) {
        late_columns.push_back(columns.variables[v]);
        late.push_back(&category_columns[v]);
      }
    }
    if (!late.empty()) read_category_columns(request.csv_path, table, late_columns, late);
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }

  std::unordered_map<std::int32_t, std::size_t> row_of;
  for (std::size_t r = 0; r < table.respondent_numbers.size(); ++r) row_of.emplace(table.respondent_numbers[r], r);
  std::vector<bool> row_joined(table.respondent_numbers.size(), false);
  const int k = request.clusters;
  JoinCounts& counts = profile.counts;
  const auto& members = solutions.clusters[static_cast<std::size_t>(solution)];
  // The joined rows of the clustered respondents, in the run's order, with their clusters.
  std::vector<std::pair<std::size_t, int>> profiled;
  std::vector<int> profiled_index;  // of each profiled respondent in the run's order
  for (int i = 0; i < solutions.respondent_count(); ++i) {
    const auto found = row_of.find(solutions.respondents[static_cast<std::size_t>(i)]);
    if (found == row_of.end()) {
      ++counts.without_row;
      continue;
    }
    const std::size_t row = found->second;
    row_joined[row] = true;
    const int m = members[static_cast<std::size_t>(i)];
    if (m == 0) {
      ++counts.outliers;
      continue;
    }
    ++counts.profiled;
    profiled.emplace_back(row, m);
    profiled_index.push_back(i);
    if (!complete_rows[row]) ++counts.missing;
  }
  counts.rows_not_in_run = std::count(row_joined.begin(), row_joined.end(), false);
  if (counts.profiled == 0) {
    throw AnalysisError(string_printf("No respondent of the run is left in a cluster to profile: %s without a row "
                                      "in the survey file, %s.",
                                      count_of(counts.without_row, "respondent").c_str(),
                                      count_of(counts.outliers, "outlier").c_str()));
  }

  // The run's respondent weights, where it was prepared with them and they are wanted.
  std::vector<double> profiled_weight;
  if (!request.unweighted) {
    if (std::optional<ProfileWeighting> weighting = run_weighting(solutions, profiled, profiled_index, k, profiled_weight)) {
      profile.weighting = std::move(weighting);
    }
  }
  const std::vector<double>* weights = profile.weighting ? &profiled_weight : nullptr;

  ProfileStatistics& stats = profile.stats;
  for (const auto& [row, cluster] : profiled) ++stats.sizes[static_cast<std::size_t>(cluster - 1)];
  OverallFRatio overall;
  for (std::size_t v = 0; v < columns.variables.size(); ++v) {
    const int column = columns.variables[v];
    const auto at = static_cast<std::size_t>(column);
    const std::string& name = columns.header.names[at];
    if (categorical[v]) {
      static const std::vector<std::pair<std::string, std::string>> no_labels;
      const auto& value_labels = at < columns.header.details.size() ? columns.header.details[at].value_labels : no_labels;
      profile.categorical.push_back(
          profile_categorical(name, k, profiled, category_columns[v], columns.header.delimiter, value_labels, weights));
      profile.categorical.back().label = column_label(
          columns.header, column, static_cast<int>(profile.categorical.size()), LABEL_WIDTH, request.labels_from_names);
      profile.categorical.back().full_label = full_column_label(
          columns.header, column, static_cast<int>(profile.categorical.size()), request.labels_from_names);
      continue;
    }
    const int numeric = profile.variable_count();
    profile.names.push_back(name);
    profile.labels[static_cast<std::size_t>(numeric)] =
        column_label(columns.header, column, numeric + 1, LABEL_WIDTH, request.labels_from_names);
    profile.full_labels.push_back(full_column_label(columns.header, column, numeric + 1, request.labels_from_names));
    profile_numeric(numeric, k, profiled, table.values[v], profile, overall);
    if (weights != nullptr) weigh_numeric(numeric, k, profiled, profiled_weight, table.values[v], profile);
  }
  // The overall F ratio pools one-way F ratios of the sample; weighted means have none.
  stats.overall_f = weights != nullptr ? F_UNDEFINED : overall.value();
  return profile;
}

std::vector<ColumnKind> column_kinds(const std::string& path) {
  try {
    const CsvHeader header = read_survey_header(path);
    const std::size_t count = header.names.size();
    std::vector<ColumnKind> kinds(count, ColumnKind::NUMBERS);
    std::vector<std::unordered_set<std::string>> labelled_codes(count);
    std::vector<bool> any_value(count, false);
    std::vector<int> needed;  // the columns whose cells decide
    for (std::size_t c = 0; c < count; ++c) {
      const ColumnDetail* detail = c < header.details.size() ? &header.details[c] : nullptr;
      if (detail == nullptr) {
        needed.push_back(static_cast<int>(c));  // a CSV column is text where any cell is
      } else if (detail->date) {
        kinds[c] = ColumnKind::DATE;
      } else if (detail->text) {
        kinds[c] = ColumnKind::TEXT;
      } else if (detail->nominal) {
        kinds[c] = ColumnKind::NOMINAL;
      } else if (!detail->value_labels.empty()) {
        for (const auto& [code, label] : detail->value_labels) labelled_codes[c].insert(code);
        kinds[c] = ColumnKind::LABELLED_CODES;  // until a value without a label is met
        needed.push_back(static_cast<int>(c));
      }
    }
    if (needed.empty()) return kinds;
    read_survey(
        path, [](const CsvHeader&) {},
        [&](const CsvRow& row) {
          for (const int column : needed) {
            const auto c = static_cast<std::size_t>(column);
            const std::string& cell = row.cells[c];
            if (is_missing_text(cell)) continue;
            any_value[c] = true;
            if (kinds[c] == ColumnKind::LABELLED_CODES && !labelled_codes[c].contains(std::string(trimmed(cell)))) {
              kinds[c] = ColumnKind::NUMBERS;
            } else if (kinds[c] == ColumnKind::NUMBERS && labelled_codes[c].empty() &&
                       !parse_survey_value(trimmed(cell), header.delimiter).has_value()) {
              kinds[c] = ColumnKind::TEXT;
            }
          }
        },
        CellBlanks::TRIM, needed);
    // Labels on a column without any value decide nothing: it is profiled with n 0.
    for (const int column : needed) {
      const auto c = static_cast<std::size_t>(column);
      if (kinds[c] == ColumnKind::LABELLED_CODES && !any_value[c]) kinds[c] = ColumnKind::NUMBERS;
    }
    return kinds;
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
}

std::vector<std::string> join_summary_lines(const ClusterProfile& profile) {
  const JoinCounts& counts = profile.counts;
  const std::string csv = shown_name(profile.csv_path);
  std::vector<std::string> lines{
      respid_file_name(profile.run_number) + ": " + count_of(profile.respondents, "respondent") +
          string_printf(", the solution of %d clusters.", profile.clusters),
      csv + ": " + count_of(profile.variable_count() + static_cast<int>(profile.categorical.size()), "variable") +
          (profile.categorical.empty() ? std::string()
                                       : string_printf(" (%d categorical)", static_cast<int>(profile.categorical.size()))) +
          "; respondent numbers in " + profile.respondent_title + ".",
      "Profiled: " + count_of(counts.profiled, "respondent") + string_printf(" in the %d clusters.", profile.clusters),
      string_printf("Outliers of the solution, not profiled: %d.", counts.outliers),
      string_printf("Left out, without a row in the survey file: %d.", counts.without_row),
      string_printf("With a missing value, left out of that variable only: %d.", counts.missing),
      string_printf("Rows of the survey file for no respondent of the run: %ld.", counts.rows_not_in_run),
  };
  if (profile.weighting) {
    for (const std::string& line : weighting_lines(*profile.weighting, counts.profiled)) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> weighting_lines(const ProfileWeighting& weighting, int respondents) {
  return {string_printf("Weighted by %.60s.", weighting.column.c_str()),
          string_printf("Weighted n %.1f, unweighted n %d, effective sample size %.1f.", weighting.total_weight,
                        respondents, weighting.effective_sample_size)};
}

}  // namespace korvan
