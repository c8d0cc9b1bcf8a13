// A random sample of a survey's respondents that the same seed always draws again, on every
// machine and with every standard library: the generator is the 64-bit Mersenne Twister, whose
// output the language fixes, and the choice from it is made here rather than by a library
// distribution, whose algorithm each library chooses for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "survey/respondent_table.h"

namespace korvan {

// `wanted` different positions of 0 to `population` - 1, in ascending order; all of them when
// `wanted` is not below `population`. A partial Fisher-Yates shuffle, each draw uniform by
// rejection of the generator's uneven top range.
std::vector<std::size_t> sample_positions(std::size_t population, std::size_t wanted, std::uint64_t seed);

}  // namespace korvan
