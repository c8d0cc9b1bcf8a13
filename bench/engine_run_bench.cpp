// A whole run of the engine at the top of its range: 32000 respondents, 300 variables, 2 to 10
// clusters, 10 replications of the combined strategy, on generated data, headless.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench/bench_batch.h"
#include "console/console_session.h"
#include "console/program_end.h"
#include "engine/batch_driver.h"
#include "engine/engine_steps.h"

namespace {

using namespace korvan;

void BM_WholeRun(benchmark::State& state) {
  const int respondents = static_cast<int>(state.range(0));
  const int variables = static_cast<int>(state.range(1));
  const auto previous = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "korvan-run-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  std::filesystem::current_path(folder);
  if (!write_bench_batch(".", respondents, variables, 10)) state.SkipWithError("cannot write the batch");
  install_console_backend(make_headless_backend());
  for (auto _ : state) {
    std::filesystem::remove("clusout.01");
    std::filesystem::remove("summary.01");
    auto engine = std::make_unique<EngineState>();
    engine->settings.argument_count = 2;
    EngineSteps steps;
    try {
      benchmark::DoNotOptimize(run_batch(*engine, steps));
    } catch (const ProgramEnd& end) {
      state.SkipWithError(("the engine ended with status " + std::to_string(end.status)).c_str());
    }
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

}  // namespace

// The full size, and a smaller one that finishes in seconds.
BENCHMARK(BM_WholeRun)->Args({32000, 300})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WholeRun)->Args({4000, 40})->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
