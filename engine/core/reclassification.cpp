#include "engine/core/reclassification.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/core/distance_bounds.h"
#include "engine/core/nearest_centre_variants.h"

namespace korvan {

using nearest_centre_variants::Variant;

namespace {

using Floats4 = float __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));

// Centres stored variable by variable, four centres to a chunk, so that the distance sums of
// all centres, for several respondents at a time, advance together in vector lanes while each
// single sum still adds its variables in variable order: the same bits as one sum at a time.
// When the last chunk would hold only one or two centres (k = 2, 5, 6, 9, 10) it is paired: it
// holds them twice, [a, a, b, b], and serves two respondents at once instead of leaving two or
// three lanes idle.
template <int CHUNKS, bool PAIRED>
struct CentreChunks {
  static constexpr int FULL = PAIRED ? CHUNKS - 1 : CHUNKS;  // the chunks of four centres
  Floats4 lanes[MAX_VARIABLES][CHUNKS];
};

// The nearest centre of respondent `row` of a step. Its sums of the full chunks are sums[row];
// the paired chunk's sums of rows 2i and 2i + 1 share sums[2i][FULL], row 2i in lanes 0 and 2.
template <int CHUNKS, bool PAIRED>
inline void pick_nearest(const Doubles4 (*sums)[CHUNKS], int row, int k, std::int16_t& nearest,
                         double& distance, double* every) {
  constexpr int FULL = CentreChunks<CHUNKS, PAIRED>::FULL;
  const auto sum_of = [&](int c) {
    if constexpr (PAIRED) {
      if (c >= 4 * FULL) return sums[row - row % 2][FULL][2 * (c - 4 * FULL) + row % 2];
    }
    return sums[row][c / 4][c % 4];
  };
  // The first centre is the first candidate, so every respondent has a nearest centre
  // however far it lies; only a strictly smaller distance replaces it.
  int best = 0;
  double best_sum = sum_of(0);
  for (int c = 1; c < k; ++c) {
    const double sum = sum_of(c);
    if (sum < best_sum) {
      best_sum = sum;
      best = c;
    }
  }
  nearest = static_cast<std::int16_t>(best);
  distance = best_sum;
  if (every != nullptr) {
    for (int c = 0; c < k; ++c) every[c] = sum_of(c);
  }
}

// Widens four float differences to doubles. Each conversion is exact, so any instruction that
// does it gives the same bits; the AVX2 variant names the single 256-bit conversion, which the
// compiler does not pick for the generic form.
#define KORVAN_WIDEN_GENERIC(difference) __builtin_convertvector(difference, Doubles4)

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), always_inline)) inline Doubles4 widen_avx2(Floats4 difference) {
  return reinterpret_cast<Doubles4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(difference)));
}
#endif

// A step takes ROWS respondents, which share each load of a centre chunk; their sums are
// independent, so the additions of one variable overlap instead of waiting on each other. The
// loops over rows and chunks are unrolled so that every sum stays in a register for the whole
// respondent. The paired chunk meets two respondents' values interleaved, [x, y, x, y] (a lone
// last respondent meets it as [x, x, x, x]). Respondents are met through a list of their
// values, so that a pruned pass can search the few that its bounds leave.
#define KORVAN_NEAREST_KERNEL(NAME, ATTRIBUTE, WIDEN)                                                     \
  template <int CHUNKS, bool PAIRED, int ROWS>                                                            \
  ATTRIBUTE __attribute__((always_inline)) inline void NAME##_step(                                       \
      const CentreChunks<CHUNKS, PAIRED>& centres, int k, int variables, const float* const* x,           \
      std::int16_t* nearest, double* distance, double* every) {                                           \
    constexpr int FULL = CentreChunks<CHUNKS, PAIRED>::FULL;                                              \
    Doubles4 sums[ROWS][CHUNKS] = {};                                                                     \
    for (int v = 0; v < variables; ++v) {                                                                 \
      Floats4 value[ROWS];                                                                                \
      _Pragma("GCC unroll 16") for (int r = 0; r < ROWS; ++r) {                                           \
        const float one = x[r][v];                                                                        \
        value[r] = Floats4{one, one, one, one};                                                           \
      }                                                                                                   \
      _Pragma("GCC unroll 4") for (int j = 0; j < FULL; ++j) {                                            \
        const Floats4 centre = centres.lanes[v][j];                                                       \
        _Pragma("GCC unroll 16") for (int r = 0; r < ROWS; ++r) {                                         \
          const Doubles4 d = WIDEN(value[r] - centre);                                                    \
          sums[r][j] += d * d;                                                                            \
        }                                                                                                 \
      }                                                                                                   \
      if constexpr (PAIRED) {                                                                             \
        const Floats4 centre = centres.lanes[v][FULL];                                                    \
        if constexpr (ROWS == 1) {                                                                        \
          const Doubles4 d = WIDEN(value[0] - centre);                                                    \
          sums[0][FULL] += d * d;                                                                         \
        } else {                                                                                          \
          _Pragma("GCC unroll 16") for (int r = 0; r < ROWS; r += 2) {                                    \
            const Floats4 pair = __builtin_shufflevector(value[r], value[r + 1], 0, 4, 1, 5);             \
            const Doubles4 d = WIDEN(pair - centre);                                                      \
            sums[r][FULL] += d * d;                                                                       \
          }                                                                                               \
        }                                                                                                 \
      }                                                                                                   \
    }                                                                                                     \
    for (int r = 0; r < ROWS; ++r) {                                                                      \
      pick_nearest<CHUNKS, PAIRED>(sums, r, k, nearest[r], distance[r], every ? every + r * k : nullptr); \
    }                                                                                                     \
  }                                                                                                       \
                                                                                                          \
  template <int CHUNKS, bool PAIRED, int ROWS>                                                            \
  ATTRIBUTE void NAME(const CentreChunks<CHUNKS, PAIRED>& centres, int k, int variables,                \
                      const float* const* rows, int count, std::int16_t* nearest, double* distance,      \
                      double* every) {                                                                    \
    int n = 0;                                                                                            \
    for (; n + ROWS <= count; n += ROWS) {                                                                \
      NAME##_step<CHUNKS, PAIRED, ROWS>(centres, k, variables, rows + n, nearest + n, distance + n,      \
                                        every ? every + n * k : nullptr);                                 \
    }                                                                                                     \
    for (; n < count; ++n) {                                                                              \
      NAME##_step<CHUNKS, PAIRED, 1>(centres, k, variables, rows + n, nearest + n, distance + n,          \
                                     every ? every + n * k : nullptr);                                    \
    }                                                                                                     \
  }

// The same kernel twice: one for any x86-64, one using the wider registers where the processor
// has them. Both do the same IEEE operations in the same order, so they give the same bits.
KORVAN_NEAREST_KERNEL(nearest_kernel_baseline, , KORVAN_WIDEN_GENERIC)
#if defined(__x86_64__) && defined(__GNUC__)
KORVAN_NEAREST_KERNEL(nearest_kernel_wide, __attribute__((target("avx2"))), widen_avx2)
#endif

// Respondents per step of each kernel: enough independent sums (rows by chunks, a paired chunk
// counting once for two rows) to keep the adders busy while each sum waits on its previous
// addition, few enough to stay in the sixteen vector registers (the baseline holds each
// four-lane sum in two of them); even wherever a chunk is paired. Listed for k up to 2, 4, 6, 8
// and 10.
template <int CHUNKS, bool PAIRED>
constexpr int WIDE_ROWS = std::array{8, 4, 4, 4, 2}[2 * CHUNKS - 2 + (PAIRED ? 0 : 1)];
template <int CHUNKS, bool PAIRED>
constexpr int BASELINE_ROWS = std::array{4, 4, 2, 2, 2}[2 * CHUNKS - 2 + (PAIRED ? 0 : 1)];

#if defined(__x86_64__) && defined(__GNUC__)
using Floats8 = float __attribute__((vector_size(32)));
using Doubles8 = double __attribute__((vector_size(64)));

__attribute__((target("avx512f"), always_inline)) inline Doubles8 widen_avx512(Floats8 difference) {
  // The zero-masked form with every lane kept: the plain one reads an undefined register.
  return reinterpret_cast<Doubles8>(_mm512_maskz_cvtps_pd(0xFF, reinterpret_cast<__m256>(difference)));
}

// The 512-bit kernel: the same four-centre chunks, met by two respondents in one instruction,
// [x, x, x, x, y, y, y, y] against [a, b, c, d, a, b, c, d]; the paired chunk by four,
// [x, y, x, y, z, w, z, w] against [a, a, b, b, a, a, b, b]. Every lane does the operations of
// the same lane of the narrower kernels, in the same order, so the sums have the same bits at
// half the instructions per term. ROWS is a multiple of four.
template <int CHUNKS, bool PAIRED, int ROWS>
__attribute__((target("avx512f"), always_inline)) inline void nearest_wide512_step(
    const CentreChunks<CHUNKS, PAIRED>& centres, int k, int variables, const float* const* x, std::int16_t* nearest,
    double* distance, double* every) {
  static_assert(ROWS % 4 == 0);
  constexpr int FULL = CentreChunks<CHUNKS, PAIRED>::FULL;
  constexpr int TWOS = ROWS / 2;
  constexpr int FOURS = ROWS / 4;
  Doubles8 sums[TWOS][FULL > 0 ? FULL : 1] = {};
  Doubles8 paired_sums[FOURS] = {};
  for (int v = 0; v < variables; ++v) {
    float one[ROWS];
    _Pragma("GCC unroll 16") for (int r = 0; r < ROWS; ++r) one[r] = x[r][v];
    if constexpr (FULL > 0) {
      Floats8 value[TWOS];
      _Pragma("GCC unroll 8") for (int t = 0; t < TWOS; ++t) {
        const float a = one[2 * t];
        const float b = one[2 * t + 1];
        value[t] = Floats8{a, a, a, a, b, b, b, b};
      }
      _Pragma("GCC unroll 4") for (int j = 0; j < FULL; ++j) {
        const Floats4 chunk = centres.lanes[v][j];
        const Floats8 centre = __builtin_shufflevector(chunk, chunk, 0, 1, 2, 3, 0, 1, 2, 3);
        _Pragma("GCC unroll 8") for (int t = 0; t < TWOS; ++t) {
          const Doubles8 d = widen_avx512(value[t] - centre);
          sums[t][j] += d * d;
        }
      }
    }
    if constexpr (PAIRED) {
      const Floats4 chunk = centres.lanes[v][FULL];
      const Floats8 centre = __builtin_shufflevector(chunk, chunk, 0, 1, 2, 3, 0, 1, 2, 3);
      _Pragma("GCC unroll 4") for (int f = 0; f < FOURS; ++f) {
        const float a = one[4 * f];
        const float b = one[4 * f + 1];
        const float c = one[4 * f + 2];
        const float d4 = one[4 * f + 3];
        const Doubles8 d = widen_avx512(Floats8{a, b, a, b, c, d4, c, d4} - centre);
        paired_sums[f] += d * d;
      }
    }
  }
  // Back to the narrower kernels' layout, one four-lane sum per row and chunk.
  Doubles4 narrow[ROWS][CHUNKS] = {};
  for (int t = 0; t < TWOS; ++t) {
    for (int j = 0; j < FULL; ++j) {
      narrow[2 * t][j] = __builtin_shufflevector(sums[t][j], sums[t][j], 0, 1, 2, 3);
      narrow[2 * t + 1][j] = __builtin_shufflevector(sums[t][j], sums[t][j], 4, 5, 6, 7);
    }
  }
  if constexpr (PAIRED) {
    for (int f = 0; f < FOURS; ++f) {
      narrow[4 * f][FULL] = __builtin_shufflevector(paired_sums[f], paired_sums[f], 0, 1, 2, 3);
      narrow[4 * f + 2][FULL] = __builtin_shufflevector(paired_sums[f], paired_sums[f], 4, 5, 6, 7);
    }
  }
  for (int r = 0; r < ROWS; ++r) {
    pick_nearest<CHUNKS, PAIRED>(narrow, r, k, nearest[r], distance[r], every ? every + r * k : nullptr);
  }
}

template <int CHUNKS, bool PAIRED, int ROWS>
__attribute__((target("avx512f"))) void nearest_kernel_wide512(const CentreChunks<CHUNKS, PAIRED>& centres, int k,
                                                               int variables, const float* const* rows, int count,
                                                               std::int16_t* nearest, double* distance,
                                                               double* every) {
  int n = 0;
  for (; n + ROWS <= count; n += ROWS) {
    nearest_wide512_step<CHUNKS, PAIRED, ROWS>(centres, k, variables, rows + n, nearest + n, distance + n,
                                               every ? every + n * k : nullptr);
  }
  // The last few respondents through the 256-bit kernel: the same bits.
  nearest_kernel_wide<CHUNKS, PAIRED, WIDE_ROWS<CHUNKS, PAIRED>>(centres, k, variables, rows + n, count - n,
                                                                nearest + n, distance + n,
                                                                every ? every + n * k : nullptr);
}

// Respondents per step of the 512-bit kernel, for k up to 2, 4, 6, 8 and 10: the sums of a step
// fill at most about twenty of the thirty-two registers.
template <int CHUNKS, bool PAIRED>
constexpr int WIDE512_ROWS = std::array{16, 16, 8, 8, 8}[2 * CHUNKS - 2 + (PAIRED ? 0 : 1)];
#endif

// Respondents to search in one call of a kernel: the list of their values' addresses is made on
// the stack.
constexpr int ROWS_PER_CALL = 256;

template <int CHUNKS, bool PAIRED>
void nearest_in_chunks([[maybe_unused]] Variant variant, const CentreTable& table, int k, int variables,
                       const float* const* rows, int count, std::int16_t* nearest, double* distance,
                       double* every) {
  CentreChunks<CHUNKS, PAIRED> centres;
  constexpr int FULL = CentreChunks<CHUNKS, PAIRED>::FULL;
  for (int v = 0; v < variables; ++v) {
    for (int lane = 0; lane < 4 * CHUNKS; ++lane) {
      const int c = lane < 4 * FULL ? lane : 4 * FULL + (lane % 4) / 2;
      centres.lanes[v][lane / 4][lane % 4] =
          c < k ? table[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] : 0.0f;
    }
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (variant == Variant::AVX512) {
    nearest_kernel_wide512<CHUNKS, PAIRED, WIDE512_ROWS<CHUNKS, PAIRED>>(centres, k, variables, rows, count, nearest,
                                                                         distance, every);
    return;
  }
  if (variant == Variant::AVX2) {
    nearest_kernel_wide<CHUNKS, PAIRED, WIDE_ROWS<CHUNKS, PAIRED>>(centres, k, variables, rows, count, nearest,
                                                                  distance, every);
    return;
  }
#endif
  nearest_kernel_baseline<CHUNKS, PAIRED, BASELINE_ROWS<CHUNKS, PAIRED>>(centres, k, variables, rows, count, nearest,
                                                                        distance, every);
}

void nearest_listed(Variant variant, const CentreTable& centres, int k, int variables, const float* const* rows,
                    int count, std::int16_t* nearest, double* distance, double* every) {
  static_assert(MAX_CLUSTERS <= 10);
  if (k <= 2) {
    nearest_in_chunks<1, true>(variant, centres, k, variables, rows, count, nearest, distance, every);
  } else if (k <= 4) {
    nearest_in_chunks<1, false>(variant, centres, k, variables, rows, count, nearest, distance, every);
  } else if (k <= 6) {
    nearest_in_chunks<2, true>(variant, centres, k, variables, rows, count, nearest, distance, every);
  } else if (k <= 8) {
    nearest_in_chunks<2, false>(variant, centres, k, variables, rows, count, nearest, distance, every);
  } else {
    nearest_in_chunks<3, true>(variant, centres, k, variables, rows, count, nearest, distance, every);
  }
}

inline Floats4 load4(const float* values) {
  Floats4 lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

// The distance of each listed respondent to its own listed centre, four respondents to the
// lanes of a sum. Four variables of one respondent are subtracted, widened and squared together,
// then turned so that each lane receives its own respondent's terms one variable after another:
// every sum still adds its terms in variable order from zero, the plain loop's bits.
#define KORVAN_OWN_KERNEL(NAME, ATTRIBUTE, WIDEN)                                                          \
  ATTRIBUTE void NAME(const float* const* rows, const float* const* centres, int count, int variables,     \
                      double* distance) {                                                                  \
    constexpr int GROUPS = 2; /* sums in flight */                                                         \
    for (int n = 0; n < count; n += 4 * GROUPS) {                                                          \
      const float* x[4 * GROUPS];                                                                          \
      const float* c[4 * GROUPS];                                                                          \
      for (int i = 0; i < 4 * GROUPS; ++i) {                                                               \
        const int at = std::min(n + i, count - 1);                                                         \
        x[i] = rows[at];                                                                                   \
        c[i] = centres[at];                                                                                \
      }                                                                                                    \
      Doubles4 sums[GROUPS] = {};                                                                          \
      int v = 0;                                                                                           \
      for (; v + 4 <= variables; v += 4) {                                                                 \
        _Pragma("GCC unroll 4") for (int g = 0; g < GROUPS; ++g) {                                         \
          Doubles4 t[4];                                                                                   \
          _Pragma("GCC unroll 4") for (int i = 0; i < 4; ++i) {                                            \
            const Doubles4 d = WIDEN(load4(x[4 * g + i] + v) - load4(c[4 * g + i] + v));                 \
            t[i] = d * d;                                                                                  \
          }                                                                                                \
          const Doubles4 a = __builtin_shufflevector(t[0], t[1], 0, 4, 2, 6);                              \
          const Doubles4 b = __builtin_shufflevector(t[0], t[1], 1, 5, 3, 7);                              \
          const Doubles4 e = __builtin_shufflevector(t[2], t[3], 0, 4, 2, 6);                              \
          const Doubles4 f = __builtin_shufflevector(t[2], t[3], 1, 5, 3, 7);                              \
          sums[g] += __builtin_shufflevector(a, e, 0, 1, 4, 5);                                            \
          sums[g] += __builtin_shufflevector(b, f, 0, 1, 4, 5);                                            \
          sums[g] += __builtin_shufflevector(a, e, 2, 3, 6, 7);                                            \
          sums[g] += __builtin_shufflevector(b, f, 2, 3, 6, 7);                                            \
        }                                                                                                  \
      }                                                                                                    \
      for (; v < variables; ++v) {                                                                         \
        for (int g = 0; g < GROUPS; ++g) {                                                                 \
          const int o = 4 * g;                                                                             \
          const Floats4 xs{x[o][v], x[o + 1][v], x[o + 2][v], x[o + 3][v]};                                \
          const Floats4 cs{c[o][v], c[o + 1][v], c[o + 2][v], c[o + 3][v]};                                \
          const Doubles4 d = WIDEN(xs - cs);                                                               \
          sums[g] += d * d;                                                                                \
        }                                                                                                  \
      }                                                                                                    \
      for (int i = 0; i < 4 * GROUPS && n + i < count; ++i) distance[n + i] = sums[i / 4][i % 4];          \
    }                                                                                                      \
  }

KORVAN_OWN_KERNEL(own_kernel_baseline, , KORVAN_WIDEN_GENERIC)
#if defined(__x86_64__) && defined(__GNUC__)
KORVAN_OWN_KERNEL(own_kernel_wide, __attribute__((target("avx2"))), widen_avx2)

__attribute__((target("avx512f"), always_inline)) inline Floats8 load8(const float* values) {
  Floats8 lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

// The own-centre distances eight respondents to the lanes of a sum, eight variables at a time.
__attribute__((target("avx512f"))) void own_kernel_wide512(const float* const* rows, const float* const* centres,
                                                           int count, int variables, double* distance) {
  for (int n = 0; n < count; n += 8) {
    const float* x[8];
    const float* c[8];
    for (int i = 0; i < 8; ++i) {
      const int at = std::min(n + i, count - 1);
      x[i] = rows[at];
      c[i] = centres[at];
    }
    Doubles8 sum = {};
    int v = 0;
    for (; v + 8 <= variables; v += 8) {
      Doubles8 t[8];
      _Pragma("GCC unroll 8") for (int i = 0; i < 8; ++i) {
        const Doubles8 d = widen_avx512(load8(x[i] + v) - load8(c[i] + v));
        t[i] = d * d;
      }
      Doubles8 u[8];
      _Pragma("GCC unroll 4") for (int i = 0; i < 4; ++i) {
        u[2 * i] = __builtin_shufflevector(t[2 * i], t[2 * i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        u[2 * i + 1] = __builtin_shufflevector(t[2 * i], t[2 * i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
      }
      Doubles8 w[8];
      _Pragma("GCC unroll 2") for (int h = 0; h < 2; ++h) {
        const int o = 4 * h;
        w[o] = __builtin_shufflevector(u[o], u[o + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        w[o + 1] = __builtin_shufflevector(u[o + 1], u[o + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        w[o + 2] = __builtin_shufflevector(u[o], u[o + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        w[o + 3] = __builtin_shufflevector(u[o + 1], u[o + 3], 2, 3, 10, 11, 6, 7, 14, 15);
      }
      // w[i] holds variable i of respondents 0 to 3 and variable i + 4 of them in its high
      // half; w[i + 4] the same of respondents 4 to 7.
      _Pragma("GCC unroll 4") for (int i = 0; i < 4; ++i) {
        sum += __builtin_shufflevector(w[i], w[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
      }
      _Pragma("GCC unroll 4") for (int i = 0; i < 4; ++i) {
        sum += __builtin_shufflevector(w[i], w[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
      }
    }
    for (; v < variables; ++v) {
      const Floats8 xs{x[0][v], x[1][v], x[2][v], x[3][v], x[4][v], x[5][v], x[6][v], x[7][v]};
      const Floats8 cs{c[0][v], c[1][v], c[2][v], c[3][v], c[4][v], c[5][v], c[6][v], c[7][v]};
      const Doubles8 d = widen_avx512(xs - cs);
      sum += d * d;
    }
    for (int i = 0; i < 8 && n + i < count; ++i) distance[n + i] = sum[i];
  }
}
#endif

// Adds a respondent's values into its cluster's sums, four variables to an instruction; each
// sum is still one float addition per respondent, in file order.
void add_into(float* __restrict sums, const float* __restrict values, int variables) {
  int v = 0;
  for (; v + 8 <= variables; v += 8) {
    const Floats4 low = load4(sums + v) + load4(values + v);
    const Floats4 high = load4(sums + v + 4) + load4(values + v + 4);
    std::memcpy(sums + v, &low, sizeof low);
    std::memcpy(sums + v + 4, &high, sizeof high);
  }
  for (; v < variables; ++v) sums[v] += values[v];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same additions sixteen variables to an instruction, where the processor has AVX-512.
using Floats16 = float __attribute__((vector_size(64)));

__attribute__((target("avx512f"))) void add_into_wide512(float* __restrict sums, const float* __restrict values,
                                                         int variables) {
  int v = 0;
  for (; v + 16 <= variables; v += 16) {
    Floats16 total;
    Floats16 x;
    std::memcpy(&total, sums + v, sizeof total);
    std::memcpy(&x, values + v, sizeof x);
    total += x;
    std::memcpy(sums + v, &total, sizeof total);
  }
  for (; v < variables; ++v) sums[v] += values[v];
}
#endif

using AddInto = void (*)(float* __restrict, const float* __restrict, int);

AddInto add_into_for(Variant variant) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (variant == Variant::AVX512) return add_into_wide512;
#endif
  (void)variant;
  return add_into;
}

// The centre sums of variables first to first + width - 1, added into `sums` from zero over the
// respondents in file order: one float addition per respondent and variable, in that order. The
// sums are gathered in a small table of their own while the records stream past in order, and
// stored once, so that threads summing neighbouring variables never share a cache line.
constexpr int VARIABLE_GROUP = 32;

void sum_variables(CentreTable& sums, const DataRecords& data, const MembershipArea& members, int k, int first,
                   int width) {
  std::array<std::array<Floats4, VARIABLE_GROUP / 4>, MAX_CLUSTERS> partial{};
  const int n = data.count;
  if (width == VARIABLE_GROUP) {
    for (int r = 0; r < n; ++r) {
      const int cluster = members[static_cast<std::size_t>(r)];
      if (cluster == 0) continue;
      auto& own = partial[static_cast<std::size_t>(cluster - 1)];
      const float* x = data.values(r) + first;
      _Pragma("GCC unroll 8") for (int j = 0; j < VARIABLE_GROUP / 4; ++j) {
        own[static_cast<std::size_t>(j)] += load4(x + 4 * j);
      }
    }
  } else {
    for (int r = 0; r < n; ++r) {
      const int cluster = members[static_cast<std::size_t>(r)];
      if (cluster == 0) continue;
      auto& own = partial[static_cast<std::size_t>(cluster - 1)];
      const float* x = data.values(r) + first;
      for (int v = 0; v < width; ++v) own[static_cast<std::size_t>(v / 4)][v % 4] += x[v];
    }
  }
  for (int c = 0; c < k; ++c) {
    std::memcpy(sums[static_cast<std::size_t>(c)].data() + first, partial[static_cast<std::size_t>(c)].data(),
                static_cast<std::size_t>(width) * sizeof(float));
  }
}

}  // namespace

namespace nearest_centre_variants {

bool runs_here(Variant variant) {
  if (variant == Variant::BASELINE) return true;
#if defined(__x86_64__) && defined(__GNUC__)
  if (variant == Variant::AVX512) return __builtin_cpu_supports("avx512f");
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

Variant chosen() {
  static const Variant variant = runs_here(Variant::AVX512) ? Variant::AVX512
                                 : runs_here(Variant::AVX2) ? Variant::AVX2
                                                            : Variant::BASELINE;
  return variant;
}

void nearest_centres_with(Variant variant, const CentreTable& centres, int k, int variables, const float* values,
                          int count, int stride, std::int16_t* nearest, double* distance) {
  const float* rows[ROWS_PER_CALL];
  for (int first = 0; first < count; first += ROWS_PER_CALL) {
    const int part = std::min(ROWS_PER_CALL, count - first);
    for (int n = 0; n < part; ++n) rows[n] = values + static_cast<std::ptrdiff_t>(first + n) * stride;
    nearest_listed(variant, centres, k, variables, rows, part, nearest + first, distance + first, nullptr);
  }
}

void centre_distances_with(Variant variant, const CentreTable& centres, int k, int variables, const float* const* rows,
                           int count, std::int16_t* nearest, double* distance, double* every) {
  nearest_listed(variant, centres, k, variables, rows, count, nearest, distance, every);
}

void own_centre_distances_with(Variant variant, const float* const* rows, const float* const* centres, int count,
                               int variables, double* distance) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (variant == Variant::AVX512) return own_kernel_wide512(rows, centres, count, variables, distance);
  if (variant == Variant::AVX2) return own_kernel_wide(rows, centres, count, variables, distance);
#endif
  own_kernel_baseline(rows, centres, count, variables, distance);
}

}  // namespace nearest_centre_variants

void nearest_centres(const CentreTable& centres, int k, int variables, const float* values, int count,
                     int stride, std::int16_t* nearest, double* distance) {
  nearest_centre_variants::nearest_centres_with(nearest_centre_variants::chosen(), centres, k, variables, values,
                                                count, stride, nearest, distance);
}

ReclassifyResult reclassify_replication(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                                        const PassReport& report) {
  const DataRecords& data = *input.data;
  const int n = data.count;
  const int variables = data.variables;
  const int stride = data.stride();
  const int k = input.k;
  std::fill(tables.members.begin(), tables.members.begin() + n, NOT_CLASSIFIED);

  // Fixed blocks of respondents for the nearest-centre search, and fixed groups of variables
  // for the sums: each sum is formed by one part alone, adding its respondents in file order.
  constexpr int BLOCK = 256;
  const int blocks = (n + BLOCK - 1) / BLOCK;
  const int groups = (variables + VARIABLE_GROUP - 1) / VARIABLE_GROUP;
  // Pruned passes measure the distances to the other centres only where the bounds leave them
  // in question; the nearest centres and their distances are the bits of the full search.
  BoundedSearch bounded{&tables.centres, k, variables, bound_kind_for(k), nullptr, nearest_centre_variants::chosen()};
  if (input.search_variant >= 0) bounded.variant = static_cast<Variant>(input.search_variant);
  if (input.bound_kind >= 0) bounded.kind = static_cast<BoundKind>(input.bound_kind);
  const bool pruned = input.search == PassSearch::PRUNED ||
                      (input.search == PassSearch::ENGINE_CHOICE && pruning_pays(k, variables));
  CentreMoves moves;
  if (pruned && tables.centre_bounds.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(k)) {
    tables.centre_bounds.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(k));
  }
  std::array<long, (MAX_RESPONDENTS + BLOCK - 1) / BLOCK> block_distances{};
  const auto find_nearest = [&](int b) {
    const int start = b * BLOCK;
    const int count = std::min(BLOCK, n - start);
    const auto first = static_cast<std::size_t>(start);
    if (!pruned) {
      nearest_centre_variants::nearest_centres_with(bounded.variant, tables.centres, k, variables, data.values(start),
                                                    count, stride, &tables.nearest[first], &tables.distance[first]);
      block_distances[static_cast<std::size_t>(b)] = static_cast<long>(count) * k;
      return;
    }
    block_distances[static_cast<std::size_t>(b)] = bounded_nearest_centres(
        bounded, data.values(start), count, stride, &tables.nearest[first], &tables.distance[first],
        tables.centre_bounds.data() + first * static_cast<std::size_t>(k));
  };
  const auto sum_members = [&](int group) {
    const int first = group * VARIABLE_GROUP;
    sum_variables(tables.centre_sums, data, tables.members, k, first, std::min(VARIABLE_GROUP, variables - first));
  };

  const AddInto add_alone = add_into_for(bounded.variant);

  // The first pass classifies everyone: no distance exceeds an infinite threshold.
  double threshold = std::numeric_limits<double>::infinity();
  ReclassifyResult result;
  int pass = 0;
  bool settled = false;
  for (pass = 0; pass < input.max_iterations; ++pass) {
    std::array<int, MAX_CLUSTERS + 1> counts{};
    double total_distance = 0.0;
    int outliers = 0;
    int changed = 0;
    const auto classify = [&](int r) {
      const double distance = tables.distance[static_cast<std::size_t>(r)];
      total_distance += distance;
      int cluster = tables.nearest[static_cast<std::size_t>(r)] + 1;
      if (input.outlier_distance != 0 && distance > threshold) {
        cluster = 0;
        ++outliers;
      }
      std::uint8_t& member = tables.members[static_cast<std::size_t>(r)];
      if (member != cluster) ++changed;
      member = static_cast<std::uint8_t>(cluster);
      ++counts[static_cast<std::size_t>(cluster)];
      return cluster;
    };
    if (split.would_share()) {
      // Other threads take blocks of the search, then groups of variables of the sums.
      split.run(blocks, find_nearest);
      for (int r = 0; r < n; ++r) classify(r);
      split.run(groups, sum_members);
    } else {
      // Alone: each block's respondents go into the sums while their values are at hand. The
      // sums are formed in the same order either way.
      for (int c = 0; c < k; ++c) {
        std::fill(tables.centre_sums[static_cast<std::size_t>(c)].begin(),
                  tables.centre_sums[static_cast<std::size_t>(c)].begin() + variables, 0.0f);
      }
      for (int b = 0; b < blocks; ++b) {
        find_nearest(b);
        for (int r = b * BLOCK; r < std::min(n, (b + 1) * BLOCK); ++r) {
          const int cluster = classify(r);
          if (cluster != 0) add_alone(tables.centre_sums[static_cast<std::size_t>(cluster - 1)].data(), data.values(r), variables);
        }
      }
    }
    const double mean = total_distance / n;
    result.outlier_threshold = threshold;
    threshold = mean * input.outlier_distance;
    long distances = 0;
    for (int b = 0; b < blocks; ++b) distances += block_distances[static_cast<std::size_t>(b)];
    if (pruned) tables.previous_centres = tables.centres;

    int smallest = MAX_RESPONDENTS;
    for (int c = 0; c < k; ++c) {
      const int members = counts[static_cast<std::size_t>(c + 1)];
      auto& centre = tables.centres[static_cast<std::size_t>(c)];
      const auto& sums = tables.centre_sums[static_cast<std::size_t>(c)];
      for (int v = 0; v < variables; ++v) {
        centre[static_cast<std::size_t>(v)] =
            members ? sums[static_cast<std::size_t>(v)] / static_cast<float>(members) : 0.0f;
      }
      smallest = std::min(smallest, members);
    }
    if (pruned) {
      moves = centre_moves(tables.previous_centres, tables.centres, k, variables);
      bounded.moves = &moves;
    }
    result.smallest_cluster = static_cast<std::int16_t>(smallest);
    result.outliers = static_cast<std::int16_t>(outliers);

    const bool go_on = report(PassRecord{changed, outliers, mean, distances});
    if (changed == 0) {
      settled = true;
      break;
    }
    if (!go_on) {
      result.stopped = true;
      break;
    }
  }
  result.iterations = settled ? pass : input.max_iterations;
  return result;
}

}  // namespace korvan
