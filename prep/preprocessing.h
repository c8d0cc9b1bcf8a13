// Preprocessing of the clustering variables before they are written: missing values filled with
// their variable's mean, then centering or standardizing, then weighting. Values are held as
// [variable][respondent]; a missing value is NaN.
#pragma once

#include <string>
#include <vector>

namespace korvan {

struct Preprocessing {
  bool standardize = false;     // z-scores with the sample standard deviation
  bool center = false;          // the mean subtracted
  std::vector<double> weights;  // none, one for every variable, or one per variable
};

// Throws PrepError unless there are no weights, one, or one per variable, each a positive number.
void check_weights(const std::vector<double>& weights, int variables);

// Replaces each missing value by the mean of its variable's present values; returns how many were
// filled. Throws PrepError for a variable without any value, naming it by its title in `titles`.
int fill_with_means(std::vector<std::vector<double>>& values, const std::vector<std::string>& titles);

// Centers or standardizes, then weights. Throws PrepError for a variable with no spread when
// standardizing, naming it by its title in `titles`.
void preprocess(std::vector<std::vector<double>>& values, const Preprocessing& options,
                const std::vector<std::string>& titles);

}  // namespace korvan
