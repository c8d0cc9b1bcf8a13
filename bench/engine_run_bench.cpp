// A whole run of the engine at the top of its range: 32000 respondents, 300 variables, 2 to 10
// clusters, 10 replications of the combined strategy, on generated data, headless.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "console/console_session.h"
#include "console/program_end.h"
#include "control/control_file.h"
#include "engine/batch_driver.h"
#include "engine/data_file.h"
#include "engine/engine_steps.h"
#include "engine/labels_file.h"
#include "tools/batch_writer.h"

namespace {

using namespace korvan;

void write_batch(int respondents, int variables) {
  std::vector<RespondentRecord> records;
  std::uint32_t state = 11;
  for (int r = 0; r < respondents; ++r) {
    RespondentRecord record{r + 1, {}};
    record.values.reserve(static_cast<std::size_t>(variables));
    for (int v = 0; v < variables; ++v) {
      state = state * 1664525u + 1013904223u;
      // Six segments, each high on its own band of variables, with noise.
      const float segment_bonus = (v * 6 / variables) == r % 6 ? 3.0f : 0.0f;
      record.values.push_back(segment_bonus + static_cast<float>(state >> 8) / 16777216.0f * 4.0f);
    }
    records.push_back(std::move(record));
  }
  write_file("clusdat.01", data_file_bytes(plain_data_header(variables), records));
  std::vector<std::string> labels;
  for (int v = 1; v <= variables; ++v) labels.push_back("Variable " + std::to_string(v));
  write_file("labels.01", labels_file_text(labels));
  RunControl run = default_run(1, "Benchmark run", respondents, variables);
  run.replications = 10;
  write_file("control.00", control_file_text({run}));
}

void BM_WholeRun(benchmark::State& state) {
  const int respondents = static_cast<int>(state.range(0));
  const int variables = static_cast<int>(state.range(1));
  const auto previous = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "korvan-run-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  std::filesystem::current_path(folder);
  write_batch(respondents, variables);
  install_console_backend(make_headless_backend());
  for (auto _ : state) {
    std::filesystem::remove("clusout.01");
    std::filesystem::remove("summary.01");
    auto engine = std::make_unique<EngineState>();
    engine->argument_count = 2;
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
