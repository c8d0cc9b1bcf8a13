/*
 * Sorts respondent weights into usable and refused ones and builds weighted summaries over
 * segments. weight_refusal classifies a number, or a text cell with its parsed number, and
 * WeightAccount tallies those verdicts along with Kish's effective size. weighted_sizes,
 * weighted_table and weighted_means each check their inputs through the detail helpers, then make
 * one pass over respondents. Each pass adds every weight to the cells that its segment and
 * category index.
 */
#include "statistics/survey_weights.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "statistics/weighted_inputs.h"

namespace korvan {

namespace {

constexpr double NOT_DEFINED = std::numeric_limits<double>::quiet_NaN();

std::string_view without_blanks(std::string_view text) {
  // Only space, tab, carriage return and newline count as blanks.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

WeightRefusal weight_refusal(double weight) {
  // Order matters: NaN is MISSING, and both infinities are NOT_A_NUMBER before the sign test. -0.0
  // is not below 0.0, so it lands on ZERO.
  if (std::isnan(weight)) return WeightRefusal::MISSING;
  if (std::isinf(weight)) return WeightRefusal::NOT_A_NUMBER;
  if (weight < 0.0) return WeightRefusal::NEGATIVE;
  if (weight == 0.0) return WeightRefusal::ZERO;
  return WeightRefusal::NONE;
}

WeightRefusal weight_refusal(std::string_view cell, std::optional<double> number) {
  const std::string_view text = without_blanks(cell);
  // After trimming, only these five spellings mean missing. Other unparsed text is NOT_A_NUMBER,
  // and a parsed number goes through the numeric rules.
  if (text.empty() || text == "NA" || text == "na" || text == "N/A" || text == "n/a") return WeightRefusal::MISSING;
  if (!number) return WeightRefusal::NOT_A_NUMBER;
  return weight_refusal(*number);
}

double kish_effective_sample_size(std::span<const double> weights) {
  double sum = 0.0;
  double sum_of_squares = 0.0;
  for (const double w : weights) {
    sum += w;
    sum_of_squares += w * w;
  }
  // Example: weights 1, 1, 2 give 16 / 6 ≈ 2.67; an empty span or all-zero weights give 0.
  return sum_of_squares > 0.0 ? sum * sum / sum_of_squares : 0.0;
}

void WeightAccount::add(WeightRefusal refusal, double weight) {
  // Only NONE adds to the sums; each refusal increments its own counter, and a value outside the
  // enum changes nothing.
  switch (refusal) {
    case WeightRefusal::NONE:
      ++used;
      sum_of_weights += weight;
      sum_of_squared_weights += weight * weight;
      return;
    case WeightRefusal::MISSING: ++missing; return;
    case WeightRefusal::NOT_A_NUMBER: ++not_a_number; return;
    case WeightRefusal::ZERO: ++zero; return;
    case WeightRefusal::NEGATIVE: ++negative; return;
  }
}

double WeightAccount::effective_sample_size() const {
  return sum_of_squared_weights > 0.0 ? sum_of_weights * sum_of_weights / sum_of_squared_weights : 0.0;
}

double WeightedSizes::share(int segment) const {
  // With no total weight, NaN is returned without looking at the segment; otherwise at() throws
  // std::out_of_range for a segment out of range.
  return total_weight > 0.0 ? weight.at(static_cast<std::size_t>(segment)) / total_weight : NOT_DEFINED;
}

WeightedSizes weighted_sizes(std::span<const int> segment, std::span<const double> weight, int segments) {
  detail::check_respondents(segment, weight, segments, "segment");
  WeightedSizes sizes;
  sizes.respondents.assign(static_cast<std::size_t>(segments), 0);
  sizes.weight.assign(static_cast<std::size_t>(segments), 0.0);
  for (std::size_t i = 0; i < segment.size(); ++i) {
    // Segment numbers index the vectors directly, with no bounds test in this loop.
    const auto s = static_cast<std::size_t>(segment[i]);
    ++sizes.respondents[s];
    sizes.weight[s] += weight[i];
    sizes.total_weight += weight[i];
  }
  return sizes;
}

double WeightedTable::column_percent(int category, int segment) const {
  const auto s = static_cast<std::size_t>(segment);
  const double column = segment_weight.at(s);
  // The segment is bounds-checked first, and the category only when the column has weight.
  // Example: 15 of a segment's 60 gives 25.
  return column > 0.0 ? 100.0 * weight.at(static_cast<std::size_t>(category)).at(s) / column : NOT_DEFINED;
}

WeightedTable weighted_table(std::span<const int> category, std::span<const int> segment,
                             std::span<const double> weight, int categories, int segments) {
  detail::check_respondents(segment, weight, segments, "segment");
  detail::check_indexes(category, segment.size(), categories, "category");
  WeightedTable table;
  table.weight.assign(static_cast<std::size_t>(categories), std::vector<double>(static_cast<std::size_t>(segments), 0.0));
  table.respondents.assign(static_cast<std::size_t>(categories), std::vector<int>(static_cast<std::size_t>(segments), 0));
  table.segment_weight.assign(static_cast<std::size_t>(segments), 0.0);
  table.category_weight.assign(static_cast<std::size_t>(categories), 0.0);
  // One pass fills cell, column, row and grand totals together, so each total is its cells' sum
  // accumulated in respondent order.
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto c = static_cast<std::size_t>(category[i]);
    const auto s = static_cast<std::size_t>(segment[i]);
    table.weight[c][s] += weight[i];
    ++table.respondents[c][s];
    table.segment_weight[s] += weight[i];
    table.category_weight[c] += weight[i];
    table.total_weight += weight[i];
  }
  return table;
}

WeightedMeans weighted_means(std::span<const double> value, std::span<const int> segment,
                             std::span<const double> weight, int segments) {
  detail::check_respondents(segment, weight, segments, "segment");
  detail::check_values(value, segment.size());
  const auto g = static_cast<std::size_t>(segments);
  WeightedMeans means;
  means.respondents.assign(g, 0);
  means.weight.assign(g, 0.0);
  std::vector<double> weighted_sums(g, 0.0);
  double weighted_total = 0.0;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto s = static_cast<std::size_t>(segment[i]);
    ++means.respondents[s];
    means.weight[s] += weight[i];
    weighted_sums[s] += weight[i] * value[i];
    means.total_weight += weight[i];
    weighted_total += weight[i] * value[i];
  }
  means.mean.assign(g, NOT_DEFINED);
  for (std::size_t s = 0; s < g; ++s) {
    // A segment's mean is its weighted sum over its weight; segments without respondents keep NaN.
    if (means.respondents[s] > 0) means.mean[s] = weighted_sums[s] / means.weight[s];
  }
  // The grand mean is NaN only without respondents; otherwise it is the weighted total over the
  // total weight.
  means.grand_mean = segment.empty() ? NOT_DEFINED : weighted_total / means.total_weight;
  return means;
}

}  // namespace korvan
