// The typing tool's selection at the largest size a run has: 32,000 respondents, 300 candidate
// questions, 6 segments, 12 questions chosen stepwise by 10-fold cross-validation (the reference
// line on all 300 as well), at 1 and 8 threads. The segments differ a little on every fifth
// question, so that the steps have something to find.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "statistics/typing_rule.h"

namespace {

using namespace korvan;

constexpr int RESPONDENTS = 32000;
constexpr int CANDIDATES = 300;
constexpr int SEGMENTS = 6;

TypingInputs generated_inputs() {
  std::uint32_t seed = 5;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  TypingInputs inputs;
  inputs.segments = SEGMENTS;
  for (int r = 0; r < RESPONDENTS; ++r) inputs.segment.push_back(1 + static_cast<int>(next() * SEGMENTS));
  for (int c = 0; c < CANDIDATES; ++c) {
    inputs.names.push_back("q" + std::to_string(c + 1));
    std::vector<double> values(RESPONDENTS);
    for (int r = 0; r < RESPONDENTS; ++r) {
      const int g = inputs.segment[static_cast<std::size_t>(r)];
      values[static_cast<std::size_t>(r)] = 7.0 * next() + (c % 5 == 0 ? 0.4 * ((g * (c + 3)) % SEGMENTS) : 0.0);
    }
    inputs.candidates.push_back(std::move(values));
  }
  return inputs;
}

void BM_TypingSelection(benchmark::State& state) {
  static const TypingInputs inputs = generated_inputs();
  TypingSelectionRequest request;
  request.questions = 12;
  request.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const TypingSelection selection = select_typing_questions(inputs, inputs.candidates, request);
    benchmark::DoNotOptimize(selection.steps.data());
  }
}
BENCHMARK(BM_TypingSelection)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
