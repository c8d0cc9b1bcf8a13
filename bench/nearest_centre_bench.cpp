// The nearest-centre search on its own, each instruction-set variant at 2, 5 and 10 clusters
// (and the pruned passes' own-centre distances), against the floor of its exact arithmetic: per
// four distance terms one float subtract, one
// widening to double, one multiply and one add, run at the processor's throughput with every
// operand in registers. 32000 respondents of 300 variables, a 256-respondent block (the size a
// pass hands the search) used over and over so that the values come from the cache, as they do
// in a pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/core/nearest_centre_variants.h"

namespace {

using namespace korvan;
using nearest_centre_variants::Variant;

constexpr int RESPONDENTS = 32000;
constexpr int VARIABLES = 300;
constexpr int BLOCK = 256;
constexpr int STRIDE = VARIABLES + 1;  // as in the data file: the respondent number, then the values

double terms(int k) { return static_cast<double>(RESPONDENTS) * k * VARIABLES; }

void set_per_term(benchmark::State& state, int k) {
  state.counters["ns_per_term"] =
      benchmark::Counter(terms(k), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NearestCentres(benchmark::State& state) {
  const auto variant = static_cast<Variant>(state.range(0));
  const int k = static_cast<int>(state.range(1));
  if (!nearest_centre_variants::runs_here(variant)) {
    state.SkipWithError("this processor cannot run the variant");
    return;
  }
  auto centres = std::make_unique<CentreTable>();
  std::uint32_t seed = 3;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * 10.0f;
  };
  for (int c = 0; c < k; ++c) {
    for (int v = 0; v < VARIABLES; ++v) (*centres)[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = next();
  }
  std::vector<float> block(static_cast<std::size_t>(BLOCK) * STRIDE);
  for (float& value : block) value = next();
  std::vector<std::int16_t> nearest(BLOCK);
  std::vector<double> distance(BLOCK);
  for (auto _ : state) {
    for (int start = 0; start < RESPONDENTS; start += BLOCK) {
      nearest_centre_variants::nearest_centres_with(variant, *centres, k, VARIABLES, block.data() + 1, BLOCK, STRIDE,
                                                    nearest.data(), distance.data());
      benchmark::DoNotOptimize(distance.data());
      benchmark::ClobberMemory();
    }
  }
  set_per_term(state, k);
}

// The own-centre distances of a pruned pass: each respondent of the block to a centre of its
// own (respondent n to centre n % k), 32000 respondents' worth.
void BM_OwnCentreDistances(benchmark::State& state) {
  const auto variant = static_cast<Variant>(state.range(0));
  constexpr int k = 10;
  if (!nearest_centre_variants::runs_here(variant)) {
    state.SkipWithError("this processor cannot run the variant");
    return;
  }
  auto centres = std::make_unique<CentreTable>();
  std::uint32_t seed = 5;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * 10.0f;
  };
  for (int c = 0; c < k; ++c) {
    for (int v = 0; v < VARIABLES; ++v) (*centres)[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = next();
  }
  std::vector<float> block(static_cast<std::size_t>(BLOCK) * STRIDE);
  for (float& value : block) value = next();
  std::vector<const float*> rows(BLOCK);
  std::vector<const float*> own(BLOCK);
  for (int n = 0; n < BLOCK; ++n) {
    rows[static_cast<std::size_t>(n)] = block.data() + 1 + static_cast<std::ptrdiff_t>(n) * STRIDE;
    own[static_cast<std::size_t>(n)] = (*centres)[static_cast<std::size_t>(n % k)].data();
  }
  std::vector<double> distance(BLOCK);
  for (auto _ : state) {
    for (int start = 0; start < RESPONDENTS; start += BLOCK) {
      nearest_centre_variants::own_centre_distances_with(variant, rows.data(), own.data(), BLOCK, VARIABLES,
                                                         distance.data());
      benchmark::DoNotOptimize(distance.data());
      benchmark::ClobberMemory();
    }
  }
  set_per_term(state, 1);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Six independent sums (two respondents by three four-centre chunks, as the 10-cluster kernel
// keeps them), values and centres from registers and the first-level cache: nothing but the
// four operations, as fast as the processor issues them.
__attribute__((target("avx2"), noinline)) double exact_arithmetic_floor(const float* x, const float* c, long groups) {
  __m256d sums[6];
  for (auto& sum : sums) sum = _mm256_setzero_pd();
  for (long i = 0; i < groups / 6; ++i) {
    const float* row = x + (i & 63);
    const __m128 first = _mm_broadcast_ss(row);
    const __m128 second = _mm_broadcast_ss(row + 1);
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      const __m128 centre = _mm_load_ps(c + 4 * j);
      const __m256d a = _mm256_cvtps_pd(_mm_sub_ps(first, centre));
      sums[j] = _mm256_add_pd(sums[j], _mm256_mul_pd(a, a));
      const __m256d b = _mm256_cvtps_pd(_mm_sub_ps(second, centre));
      sums[3 + j] = _mm256_add_pd(sums[3 + j], _mm256_mul_pd(b, b));
    }
  }
  __m256d total = sums[0];
  for (int j = 1; j < 6; ++j) total = _mm256_add_pd(total, sums[j]);
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, total);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// The floor for k clusters: the k x 300 terms of each of the 32000 respondents, four to a group,
// with no lane left idle.
void BM_ExactArithmeticFloor(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  if (!nearest_centre_variants::runs_here(Variant::AVX2)) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  alignas(32) static float x[128];
  alignas(32) static float c[16];
  for (int i = 0; i < 128; ++i) x[i] = static_cast<float>(i) * 0.001f;
  for (int i = 0; i < 16; ++i) c[i] = static_cast<float>(i) * 0.5f;
  const auto groups = static_cast<long>(terms(k) / 4);
  for (auto _ : state) benchmark::DoNotOptimize(exact_arithmetic_floor(x, c, groups));
  set_per_term(state, k);
}
#endif

}  // namespace

BENCHMARK(BM_NearestCentres)
    ->ArgNames({"variant", "k"})
    ->ArgsProduct({{static_cast<int>(Variant::BASELINE), static_cast<int>(Variant::AVX2),
                    static_cast<int>(Variant::AVX512)},
                   {2, 5, 10}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnCentreDistances)
    ->ArgName("variant")
    ->Arg(static_cast<int>(Variant::BASELINE))
    ->Arg(static_cast<int>(Variant::AVX2))
    ->Arg(static_cast<int>(Variant::AVX512))
    ->Unit(benchmark::kMillisecond);
#if defined(__x86_64__) && defined(__GNUC__)
BENCHMARK(BM_ExactArithmeticFloor)->ArgName("k")->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
