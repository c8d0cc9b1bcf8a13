// The random numbers of the validity measures. Every draw comes from std::mt19937_64, whose
// output for a seed the C++ standard fixes; the library's distributions are not fixed (they
// differ between standard libraries), so the measures turn the generator's 64-bit outputs into
// numbers by the rules below, the same on every machine:
// - a whole number below `bound`: outputs below 2^64 mod bound are drawn again, then the output
//   modulo bound (no bias);
// - a number in [0, 1): the output's top 53 bits times 2^-53;
// - a sample of `size` of `population` respondents without replacement: the first `size` steps
//   of a Fisher-Yates shuffle of 0 .. population - 1 (step i swaps place i with place
//   i + a whole number below population - i), the chosen respondents then in ascending order;
// - the generator of the numbered stream `stream` of a seed (each reference set of the gap
//   statistic, each subsample of a stability check) is seeded with
//   splitmix64(seed + 0x9E3779B97F4A7C15 * (stream + 1)).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace korvan {

using ValidityGenerator = std::mt19937_64;

inline std::uint64_t draw_below(ValidityGenerator& generator, std::uint64_t bound) {
  const std::uint64_t refused = (0 - bound) % bound;  // 2^64 mod bound
  std::uint64_t output = generator();
  while (output < refused) output = generator();
  return output % bound;
}

inline double draw_unit(ValidityGenerator& generator) {
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

inline std::uint64_t splitmix64(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

inline ValidityGenerator stream_generator(std::uint64_t seed, std::uint64_t stream) {
  return ValidityGenerator(splitmix64(seed + 0x9E3779B97F4A7C15ull * (stream + 1)));
}

// `size` of the respondents 0 .. population - 1, without replacement, in ascending order (all of
// them when size >= population).
std::vector<int> sample_respondents(int population, int size, ValidityGenerator& generator);

// The respondents of subsample `index` of a seed: `size` of `population`, drawn as above from
// the generator of stream `index`. The stability check's subsamples.
std::vector<int> subsample_respondents(int population, int size, std::uint64_t seed, int index);

}  // namespace korvan
