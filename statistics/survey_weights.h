// Respondent weights and the weighted descriptions of segments: which weights a study can use, the
// sum of weights and Kish's effective sample size, and the weighted sizes, category tables and
// means of the segments. Segments and categories are numbered from 0; every respondent given here
// has a usable weight (the caller has left the others out and counted them with `WeightAccount`).
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvan {

// Why a respondent's weight cannot be used, or NONE when it can: only a finite number above zero
// weighs a respondent.
enum class WeightRefusal { NONE, MISSING, NOT_A_NUMBER, ZERO, NEGATIVE };

// A weight read as a number; a system-missing value (NaN) is MISSING, an infinite one NOT_A_NUMBER.
WeightRefusal weight_refusal(double weight);

// A weight cell of a text export: `cell` as the file has it and `number`, what the study's reader
// made of it (nothing when the cell is no number). A blank cell or NA is MISSING; other text that
// is no number is NOT_A_NUMBER.
WeightRefusal weight_refusal(std::string_view cell, std::optional<double> number);

// Kish's effective sample size, (sum w)^2 / sum w^2: the number of equally weighted respondents
// that would give a mean as precise as these weights allow; n when all weights are equal, 0
// without respondents.
double kish_effective_sample_size(std::span<const double> weights);

// The weights of a study's respondents as they are read: the usable ones summed, the others
// counted by the reason they are left out.
struct WeightAccount {
  int used = 0;
  int missing = 0;
  int not_a_number = 0;
  int zero = 0;
  int negative = 0;
  double sum_of_weights = 0.0;          // of the used weights
  double sum_of_squared_weights = 0.0;  // of the used weights

  // Counts one respondent: its weight is summed when `refusal` is NONE, else ignored.
  void add(WeightRefusal refusal, double weight);
  int refused() const { return missing + not_a_number + zero + negative; }
  // (sum w)^2 / sum w^2 of the used weights; 0 without any.
  double effective_sample_size() const;
};

// Every segment's respondents and their sum of weights; a segment's share is its weight over the
// total (NaN without respondents at all).
struct WeightedSizes {
  std::vector<int> respondents;  // [segment]
  std::vector<double> weight;    // [segment]
  double total_weight = 0.0;
  double share(int segment) const;  // 0..1
};

// `segment[i]` in 0..segments-1 and `weight[i]` for respondent i.
WeightedSizes weighted_sizes(std::span<const int> segment, std::span<const double> weight, int segments);

// A segment x category table of weighted counts beside the respondents they stand for.
struct WeightedTable {
  std::vector<std::vector<double>> weight;     // [category][segment]
  std::vector<std::vector<int>> respondents;   // [category][segment]
  std::vector<double> segment_weight;          // column totals
  std::vector<double> category_weight;         // row totals
  double total_weight = 0.0;
  int categories() const { return static_cast<int>(weight.size()); }
  int segments() const { return static_cast<int>(segment_weight.size()); }
  // The category's share of the segment's weight in per cent; NaN for a segment without weight.
  double column_percent(int category, int segment) const;
};

WeightedTable weighted_table(std::span<const int> category, std::span<const int> segment,
                             std::span<const double> weight, int categories, int segments);

// The weighted mean of a variable in every segment and over all respondents given; NaN for a
// segment without respondents (and for the grand mean without any).
struct WeightedMeans {
  std::vector<double> mean;      // [segment]
  std::vector<double> weight;    // [segment]
  std::vector<int> respondents;  // [segment]
  double grand_mean = 0.0;
  double total_weight = 0.0;
};

WeightedMeans weighted_means(std::span<const double> value, std::span<const int> segment,
                             std::span<const double> weight, int segments);

}  // namespace korvan
