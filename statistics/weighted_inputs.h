// The checks at the door of the weighted statistics: one entry per respondent in every list, every
// segment and category number within its range, every weight usable and every value a finite
// number. A caller that breaks them has a fault of its own, and hears of it by an exception.
#pragma once

#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

namespace korvan::detail {

inline void check_indexes(std::span<const int> index, std::size_t respondents, int count, const char* what) {
  if (index.size() != respondents) {
    throw std::invalid_argument(std::string("weighted statistics: one ") + what + " per respondent is needed");
  }
  if (count < 0) throw std::invalid_argument(std::string("weighted statistics: a negative number of ") + what + "s");
  for (const int i : index) {
    if (i < 0 || i >= count) {
      throw std::invalid_argument(std::string("weighted statistics: ") + what + " " + std::to_string(i) +
                                  " outside 0.." + std::to_string(count - 1));
    }
  }
}

inline void check_respondents(std::span<const int> segment, std::span<const double> weight, int segments,
                              const char* what) {
  check_indexes(segment, weight.size(), segments, what);
  for (const double w : weight) {
    if (!(w > 0.0) || !std::isfinite(w)) {
      throw std::invalid_argument("weighted statistics: a respondent with an unusable weight");
    }
  }
}

inline void check_values(std::span<const double> value, std::size_t respondents) {
  if (value.size() != respondents) throw std::invalid_argument("weighted statistics: one value per respondent is needed");
  for (const double v : value) {
    if (!std::isfinite(v)) throw std::invalid_argument("weighted statistics: a respondent without a finite value");
  }
}

}  // namespace korvan::detail
