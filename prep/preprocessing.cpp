/*
 * Carries out the preparation's arithmetic on columns held as [variable][respondent].
 * check_weights validates the weight list, and fill_with_means replaces each NaN by its variable's
 * mean. preprocess then finds each variable's mean, deviation and weight, applies them through
 * prepared_value and returns them, so new respondents can be scored the same way.
 */
#include "prep/preprocessing.h"

#include <cmath>

#include "output/text_format.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"

namespace korvan {

namespace {

double mean_of(const std::vector<double>& column) {
  double sum = 0.0;
  for (double value : column) sum += value;
  return sum / static_cast<double>(column.size());
}

// The sample standard deviation, around a mean already known.
double deviation_of(const std::vector<double>& column, double mean) {
  double sum = 0.0;
  for (double value : column) sum += (value - mean) * (value - mean);
  // Divides by n - 1; preprocess calls this only with two or more values, so the divisor is at
  // least 1.
  return std::sqrt(sum / static_cast<double>(column.size() - 1));
}

}  // namespace

void check_weights(const std::vector<double>& weights, int variables) {
  // No weights or one weight always pass. Otherwise the count must equal the variables, so 3
  // weights for 4 variables throw.
  if (weights.size() > 1 && static_cast<int>(weights.size()) != variables) {
    throw PrepError(string_printf("%zu weights are given for %s; give one for all, or one per variable.",
                                  weights.size(), count_of(variables, "variable").c_str()));
  }
  for (std::size_t v = 0; v < weights.size(); ++v) {
    if (!std::isfinite(weights[v]) || weights[v] <= 0.0) {
      throw PrepError(string_printf("Weight %zu is %g; a weight must be a positive number.", v + 1, weights[v]));
    }
  }
}

int fill_with_means(std::vector<std::vector<double>>& values, const std::vector<std::string>& titles,
                    std::vector<double>* means) {
  int filled = 0;
  // Every mean starts at 0, so when a variable throws, its entry and those after it stay 0.
  if (means) means->assign(values.size(), 0.0);
  for (std::size_t v = 0; v < values.size(); ++v) {
    double sum = 0.0;
    int present = 0;
    for (double value : values[v]) {
      if (std::isnan(value)) continue;
      sum += value;
      ++present;
    }
    if (present == 0) {
      throw PrepError("There is no value at all in " + titles[v] + " to take a mean from.");
    }
    const double mean = sum / present;
    if (means) (*means)[v] = mean;
    // A variable with nothing missing is left untouched. {1, NaN, 3} gets mean 2 and adds 1 to
    // filled.
    if (present == static_cast<int>(values[v].size())) continue;
    for (double& value : values[v]) {
      if (!std::isnan(value)) continue;
      value = mean;
      ++filled;
    }
  }
  return filled;
}

std::vector<VariableConstants> preprocess(std::vector<std::vector<double>>& values, const Preprocessing& options,
                                          const std::vector<std::string>& titles) {
  std::vector<VariableConstants> constants(values.size());
  for (std::size_t v = 0; v < values.size(); ++v) {
    std::vector<double>& column = values[v];
    VariableConstants& own = constants[v];
    // Standardizing wins when both options are set and includes the centering. {2, 4, 6} gives
    // mean 4, deviation sqrt(8 / 2) = 2 and values -1, 0, 1.
    if (options.standardize) {
      if (column.size() < 2) throw PrepError("Standardizing needs at least two respondents.");
      own.mean = mean_of(column);
      own.deviation = deviation_of(column, *own.mean);
      // Written as a negated test so a NaN deviation is refused along with a zero one.
      if (!(*own.deviation > 0.0)) {
        throw PrepError("Every respondent has the same value in " + titles[v] +
                        ": with no spread it cannot be standardized.");
      }
    } else if (options.center) {
      own.mean = mean_of(column);
    }
    // A single weight serves every variable. fill_value is never set here, so prepared_value
    // applies only mean, deviation and weight.
    if (!options.weights.empty()) own.weight = options.weights.size() == 1 ? options.weights.front() : options.weights[v];
    // The one arithmetic of the preparation, which scoring new respondents repeats.
    for (double& value : column) value = prepared_value(value, own);
  }
  return constants;
}

}  // namespace korvan
