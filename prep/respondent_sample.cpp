#include "prep/respondent_sample.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace korvan {

namespace {

// A number from 0 to bound - 1, each equally likely: draws falling in the generator's last,
// incomplete run of `bound` values are drawn again.
std::uint64_t uniform_below(std::mt19937_64& generator, std::uint64_t bound) {
  const std::uint64_t uneven = (std::uint64_t{0} - bound) % bound;  // 2^64 mod bound
  for (;;) {
    const std::uint64_t draw = generator();
    if (draw >= uneven) return draw % bound;
  }
}

}  // namespace

std::vector<std::size_t> sample_positions(std::size_t population, std::size_t wanted, std::uint64_t seed) {
  std::vector<std::size_t> positions(population);
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  if (wanted >= population) return positions;
  std::mt19937_64 generator(seed);
  for (std::size_t i = 0; i < wanted; ++i) {
    const auto pick = i + static_cast<std::size_t>(uniform_below(generator, population - i));
    std::swap(positions[i], positions[pick]);
  }
  positions.resize(wanted);
  std::sort(positions.begin(), positions.end());
  return positions;
}

}  // namespace korvan
