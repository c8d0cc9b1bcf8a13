// One-way F ratios decided on quantities that do not depend on the unit of a variable: a
// variable that does not vary has no F ratio (undefined, NaN), and one on which every cluster
// is constant while the clusters differ has an infinite F ratio. Everything that prints, sorts
// or stores an F ratio meets these two cases through this header.
#pragma once

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace korvan {

// The within sum of squares counts as none when it is at most this share of the total sum of
// squares: far below any spread a survey variable can have, far above the rounding left when
// every cluster is constant.
inline constexpr double NO_WITHIN_SPREAD = 1e-12;

inline constexpr double F_INFINITE = std::numeric_limits<double>::infinity();
inline constexpr double F_UNDEFINED = std::numeric_limits<double>::quiet_NaN();

// The F ratio of a variable from its between and within sums of squares (about the grand mean
// and each cluster's own mean) and their degrees of freedom; `varies` says whether any two of
// the respondents' values differ. Undefined without variation or without degrees of freedom on
// either side.
inline double f_ratio_of(double between_squares, double within_squares, double df_between, double df_within,
                         bool varies) {
  if (!varies || !(df_between > 0.0) || !(df_within > 0.0)) return F_UNDEFINED;
  const double total = between_squares + within_squares;
  if (!(total > 0.0)) return F_UNDEFINED;
  if (within_squares <= NO_WITHIN_SPREAD * total) return F_INFINITE;
  return (between_squares / df_between) / (within_squares / df_within);
}

// The overall F ratio over several variables: the sum of their between mean squares over the
// sum of their within mean squares, on the variables whose own F ratio is defined; infinite and
// undefined as for one variable.
class OverallFRatio {
 public:
  void add(double between_squares, double within_squares, double df_between, double df_within, bool varies) {
    if (std::isnan(f_ratio_of(between_squares, within_squares, df_between, df_within, varies))) return;
    any_ = true;
    between_mean_squares_ += between_squares / df_between;
    within_mean_squares_ += within_squares / df_within;
    within_squares_ += within_squares;
    total_squares_ += between_squares + within_squares;
  }
  double value() const {
    if (!any_) return F_UNDEFINED;
    if (within_squares_ <= NO_WITHIN_SPREAD * total_squares_) return F_INFINITE;
    return between_mean_squares_ / within_mean_squares_;
  }

 private:
  bool any_ = false;
  double between_mean_squares_ = 0.0;
  double within_mean_squares_ = 0.0;
  double within_squares_ = 0.0;
  double total_squares_ = 0.0;
};

// Larger F ratios first: an infinite one before every other, an undefined one after every other.
inline bool f_ratio_before(double a, double b) {
  if (std::isnan(b)) return !std::isnan(a);
  if (std::isnan(a)) return false;
  return a > b;
}

// A figure in a field of `width` characters with `decimals` decimals, as printf's "%*.*f" gives
// it; "inf" for an infinite one and "-" for an undefined one (or a figure that does not exist,
// such as the mean of a cluster without values), right-aligned in the same field.
inline std::string figure_field(double value, int width, int decimals) {
  char text[64];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "%*s", width, "-");
  } else if (std::isinf(value)) {
    std::snprintf(text, sizeof text, "%*s", width, value > 0 ? "inf" : "-inf");
  } else {
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  }
  return text;
}

}  // namespace korvan
