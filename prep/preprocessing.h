// Preprocessing of the clustering variables before they are written: missing values filled with
// their variable's mean, then centering or standardizing, then weighting. Values are held as
// [variable][respondent]; a missing value is NaN.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace korvan {

struct Preprocessing {
  bool standardize = false;     // z-scores with the sample standard deviation
  bool center = false;          // the mean subtracted
  std::vector<double> weights;  // none, one for every variable, or one per variable
};

// The constants a variable's preparation applies, in this order: a missing value filled with
// `fill_value`, `mean` subtracted, divided by `deviation`, multiplied by `weight`; a step not
// taken has none. A program that prepares new respondents the way a run was prepared applies
// them with prepared_value, the arithmetic of the preparation itself.
struct VariableConstants {
  std::optional<double> fill_value;
  std::optional<double> mean;
  std::optional<double> deviation;
  std::optional<double> weight;
};

inline double prepared_value(double value, const VariableConstants& constants) {
  if (constants.fill_value && std::isnan(value)) value = *constants.fill_value;
  if (constants.mean) value = value - *constants.mean;
  if (constants.deviation) value = value / *constants.deviation;
  if (constants.weight) value = value * *constants.weight;
  return value;
}

// Throws PrepError unless there are no weights, one, or one per variable, each a positive number.
void check_weights(const std::vector<double>& weights, int variables);

// Replaces each missing value by the mean of its variable's present values; returns how many were
// filled. Throws PrepError for a variable without any value, naming it by its title in `titles`.
// Where `means` is given, it gets every variable's mean of its present values, the one a missing
// value is or would be filled with.
int fill_with_means(std::vector<std::vector<double>>& values, const std::vector<std::string>& titles,
                    std::vector<double>* means = nullptr);

// Centers or standardizes, then weights, and returns each variable's constants of these steps.
// Throws PrepError for a variable with no spread when standardizing, naming it by its title in
// `titles`.
std::vector<VariableConstants> preprocess(std::vector<std::vector<double>>& values, const Preprocessing& options,
                const std::vector<std::string>& titles);

}  // namespace korvan
