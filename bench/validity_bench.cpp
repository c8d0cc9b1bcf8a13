// The validity measures at the engine's largest sizes: the silhouettes of 5,000 respondents of
// 300 variables (the size the sample caps them at), for one solution and for the nine of a run
// of k 2 to 10 measured together, at 1 and 8 threads; the gap statistic's principal axes of
// 32,000 x 300 and the draw of one reference set of 5,000 x 300.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "statistics/cluster_validity.h"
#include "statistics/gap_statistic.h"

namespace {

using namespace korvan;

constexpr int VARIABLES = 300;

std::vector<float> generated_values(int respondents) {
  std::uint32_t seed = 3;
  std::vector<float> values(static_cast<std::size_t>(respondents) * VARIABLES);
  for (std::size_t i = 0; i < values.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    values[i] = static_cast<float>(seed >> 8) / 16777216.0f * 10.0f + static_cast<float>((i / VARIABLES) % 4);
  }
  return values;
}

void BM_Silhouette(benchmark::State& state) {
  const int respondents = 5000;
  const int solutions = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const std::vector<float> values = generated_values(respondents);
  std::vector<std::vector<int>> partitions;
  for (int k = 2; k < 2 + solutions; ++k) {
    std::vector<int> clusters;
    for (int n = 0; n < respondents; ++n) clusters.push_back(1 + n % k);
    partitions.push_back(clusters);
  }
  for (auto _ : state) {
    const auto records = average_silhouettes(packed_rows(values, respondents, VARIABLES), partitions,
                                             {.threads = threads});
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_Silhouette)->ArgNames({"solutions", "threads"})->Args({1, 1})->Args({1, 8})->Args({9, 8})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrincipalAxesBox(benchmark::State& state) {
  const int respondents = 32000;
  const int threads = static_cast<int>(state.range(0));
  const std::vector<float> values = generated_values(respondents);
  for (auto _ : state) {
    const PrincipalAxesBox box = principal_axes_box(packed_rows(values, respondents, VARIABLES), threads);
    benchmark::DoNotOptimize(box.axes.data());
  }
}
BENCHMARK(BM_PrincipalAxesBox)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceSetDraw(benchmark::State& state) {
  const std::vector<float> values = generated_values(5000);
  const PrincipalAxesBox box = principal_axes_box(packed_rows(values, 5000, VARIABLES), 8);
  int set = 0;
  for (auto _ : state) {
    const std::vector<float> drawn = draw_reference_set(box, 5000, DEFAULT_VALIDITY_SEED, set++);
    benchmark::DoNotOptimize(drawn.data());
  }
}
BENCHMARK(BM_ReferenceSetDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
