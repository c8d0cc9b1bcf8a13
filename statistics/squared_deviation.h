// One respondent's squared deviation from a centre, both as 64-bit values: the term that the sums
// of squares about the cluster means and the grand mean add up, one respondent at a time.
//
// The squares go into eight partial sums, lane j taking variables j, j + 8, j + 16, ... in
// order; the lanes are then added as ((0 + 4) + (2 + 6)) + ((1 + 5) + (3 + 7)). Each lane is the
// same subtraction, multiplication and addition on every processor, so the bits are the same
// whether the lanes go eight to an instruction or one at a time; a short last group of variables
// adds +0 in the lanes it leaves empty, which changes no sum of squares.
#pragma once

#include <cstddef>
#include <cstring>

namespace korvan {

namespace detail {

using DeviationLanes = double __attribute__((vector_size(64)));

// The deviations of one respondent from COUNT centres, worked side by side so that the
// processor adds to several sums at once instead of waiting on one; each centre's lanes are
// exactly those of one centre alone.
template <int COUNT>
__attribute__((always_inline)) inline void squared_deviations_body(const double* values, const double* const* centres,
                                                                   double* out, std::size_t variables) {
  DeviationLanes sums[COUNT] = {};
  const double* centre[COUNT];
#pragma GCC unroll 4
  for (int j = 0; j < COUNT; ++j) centre[j] = centres[j];
  std::size_t v = 0;
  for (; v + 8 <= variables; v += 8) {
    DeviationLanes x;
    std::memcpy(&x, values + v, sizeof x);
#pragma GCC unroll 4
    for (int j = 0; j < COUNT; ++j) {
      DeviationLanes c;
      std::memcpy(&c, centre[j] + v, sizeof c);
      const DeviationLanes d = x - c;
      sums[j] += d * d;
    }
  }
  if (v < variables) {
    DeviationLanes x{};
    for (std::size_t t = 0; v + t < variables; ++t) x[t] = values[v + t];
#pragma GCC unroll 4
    for (int j = 0; j < COUNT; ++j) {
      DeviationLanes c{};
      for (std::size_t t = 0; v + t < variables; ++t) c[t] = centre[j][v + t];
      const DeviationLanes d = x - c;
      sums[j] += d * d;
    }
  }
#pragma GCC unroll 4
  for (int j = 0; j < COUNT; ++j) {
    const DeviationLanes& l = sums[j];
    out[j] = ((l[0] + l[4]) + (l[2] + l[6])) + ((l[1] + l[5]) + (l[3] + l[7]));
  }
}

using WideningFloats = float __attribute__((vector_size(32)));

__attribute__((always_inline)) inline void widen_body(const float* values, double* out, std::size_t count) {
  std::size_t v = 0;
  for (; v + 8 <= count; v += 8) {
    WideningFloats x;
    std::memcpy(&x, values + v, sizeof x);
    const DeviationLanes wide = __builtin_convertvector(x, DeviationLanes);
    std::memcpy(out + v, &wide, sizeof wide);
  }
  for (; v < count; ++v) out[v] = static_cast<double>(values[v]);
}

__attribute__((target("avx512f"))) inline void widen_avx512(const float* values, double* out, std::size_t count) {
  widen_body(values, out, count);
}

inline void widen_plain(const float* values, double* out, std::size_t count) { widen_body(values, out, count); }

// Four centres at a time, then the rest.
__attribute__((always_inline)) inline void squared_deviations_all(const double* values, const double* const* centres,
                                                                  double* out, std::size_t count, std::size_t variables) {
  std::size_t j = 0;
  for (; j + 4 <= count; j += 4) squared_deviations_body<4>(values, centres + j, out + j, variables);
  switch (count - j) {
    case 3:
      squared_deviations_body<3>(values, centres + j, out + j, variables);
      break;
    case 2:
      squared_deviations_body<2>(values, centres + j, out + j, variables);
      break;
    case 1:
      squared_deviations_body<1>(values, centres + j, out + j, variables);
      break;
    default:
      break;
  }
}

__attribute__((target("avx512f"))) inline void squared_deviations_avx512(const double* values,
                                                                        const double* const* centres, double* out,
                                                                        std::size_t count, std::size_t variables) {
  squared_deviations_all(values, centres, out, count, variables);
}

inline void squared_deviations_plain(const double* values, const double* const* centres, double* out,
                                     std::size_t count, std::size_t variables) {
  squared_deviations_all(values, centres, out, count, variables);
}

}  // namespace detail

// out[j] = the squared deviation of `values` from centres[j], j < count; each of `variables`
// 64-bit values.
using SquaredDeviations = void (*)(const double* values, const double* const* centres, double* out,
                                   std::size_t count, std::size_t variables);

// The processor's widest form of the same arithmetic; `wide` false gives the plain one (tests).
inline SquaredDeviations squared_deviations_for(bool wide = true) {
  return wide && __builtin_cpu_supports("avx512f") ? detail::squared_deviations_avx512
                                                   : detail::squared_deviations_plain;
}

// out[v] = values[v] widened to 64 bits (exactly), v < count.
using WidenValues = void (*)(const float* values, double* out, std::size_t count);

inline WidenValues widen_values_for(bool wide = true) {
  return wide && __builtin_cpu_supports("avx512f") ? detail::widen_avx512 : detail::widen_plain;
}

}  // namespace korvan
