#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/nearest_centre_variants.h"
#include "engine/core/reclassification.h"

namespace korvan {
namespace {

using nearest_centre_variants::Variant;

// The nearest-centre search as the reclassification describes it, one respondent and one
// centre at a time: each squared distance summed variable by variable in double from the
// float differences, and a later centre taking over only when strictly nearer.
void plain_nearest(const CentreTable& centres, int k, int variables, const float* values, int count, int stride,
                   std::int16_t* nearest, double* distance) {
  for (int n = 0; n < count; ++n) {
    const float* x = values + static_cast<std::ptrdiff_t>(n) * stride;
    int best = 0;
    double best_sum = 0.0;
    for (int c = 0; c < k; ++c) {
      const auto& centre = centres[static_cast<std::size_t>(c)];
      double sum = 0.0;
      for (int v = 0; v < variables; ++v) {
        const double difference = static_cast<double>(x[v] - centre[static_cast<std::size_t>(v)]);
        sum += difference * difference;
      }
      if (c == 0 || sum < best_sum) {
        best = c;
        best_sum = sum;
      }
    }
    nearest[n] = static_cast<std::int16_t>(best);
    distance[n] = best_sum;
  }
}

// A fixed stream of values, the same on every machine.
class Values {
 public:
  explicit Values(std::uint32_t seed) : state_(seed) {}
  float next() {
    state_ = state_ * 1664525u + 1013904223u;
    const auto unit = static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);  // 0 to 1
    switch (state_ & 7u) {
      case 0: return unit * 2e6f - 1e6f;    // far: squared distances beyond 1e10
      case 1: return 1e7f + unit;           // large and close together: differences that round
      case 2: return -0.0f;
      default: return unit * 20.0f - 10.0f;
    }
  }

 private:
  std::uint32_t state_;
};

struct Case {
  int k;
  int variables;
  int count;
  int stride;
};

// Centres drawn from the stream, then made to tie across the four-centre chunks' edges
// (centre 4 repeats centre 3, centre 8 repeats centre 7) and with centre 1 repeating centre 0.
CentreTable centres_for(const Case& c, Values& values) {
  CentreTable centres{};
  for (int r = 0; r < c.k; ++r) {
    for (int v = 0; v < c.variables; ++v) centres[static_cast<std::size_t>(r)][static_cast<std::size_t>(v)] = values.next();
  }
  for (int r : {1, 4, 8}) {
    if (r < c.k) centres[static_cast<std::size_t>(r)] = centres[static_cast<std::size_t>(r - 1)];
  }
  return centres;
}

// Respondents drawn from the stream, among them one on a centre, one exactly between two
// centres' copies, and one at the origin (where the unused lanes' zero centres lie).
std::vector<float> respondents_for(const Case& c, const CentreTable& centres, Values& values) {
  std::vector<float> records(static_cast<std::size_t>(c.count) * static_cast<std::size_t>(c.stride));
  for (float& value : records) value = values.next();
  auto respondent = [&](int n) { return records.data() + static_cast<std::ptrdiff_t>(n) * c.stride; };
  for (int v = 0; v < c.variables; ++v) {
    if (c.count > 1) respondent(1)[v] = centres[static_cast<std::size_t>(c.k - 1)][static_cast<std::size_t>(v)];
    if (c.count > 2) respondent(2)[v] = centres[3 < c.k ? 3 : 0][static_cast<std::size_t>(v)] + 0.5f;
    if (c.count > 3) respondent(c.count - 1)[v] = 0.0f;
  }
  return records;
}

std::string describe(const Case& c) {
  return "k " + std::to_string(c.k) + ", " + std::to_string(c.variables) + " variables, " + std::to_string(c.count) +
         " respondents, stride " + std::to_string(c.stride);
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (int k = 2; k <= MAX_CLUSTERS; ++k) {
    for (int variables : {1, 2, 3, 7, 12, MAX_VARIABLES}) {
      for (int count : {1, 2, 5, 8, 37, 64}) {
        for (int stride : {variables, variables + 1}) cases.push_back({k, variables, count, stride});
      }
    }
  }
  return cases;
}

// Runs the search on every case with `search` and requires the plain loop's clusters and the
// plain loop's distance bits.
template <typename Search>
void expect_plain_results(Search search) {
  for (const Case& c : all_cases()) {
    Values values(static_cast<std::uint32_t>(c.k * 100003 + c.variables * 101 + c.count));
    const auto centres = std::make_unique<CentreTable>(centres_for(c, values));
    const std::vector<float> records = respondents_for(c, *centres, values);
    const auto size = static_cast<std::size_t>(c.count);
    std::vector<std::int16_t> want_nearest(size), got_nearest(size, -1);
    std::vector<double> want_distance(size), got_distance(size, -1.0);
    plain_nearest(*centres, c.k, c.variables, records.data(), c.count, c.stride, want_nearest.data(),
                  want_distance.data());
    search(*centres, c.k, c.variables, records.data(), c.count, c.stride, got_nearest.data(), got_distance.data());
    for (std::size_t n = 0; n < size; ++n) {
      ASSERT_EQ(got_nearest[n], want_nearest[n]) << describe(c) << ", respondent " << n;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got_distance[n]), std::bit_cast<std::uint64_t>(want_distance[n]))
          << describe(c) << ", respondent " << n << ": " << got_distance[n] << " against " << want_distance[n];
    }
  }
}

// Plain squared distances of every respondent to every centre.
std::vector<double> plain_every(const CentreTable& centres, int k, int variables, const float* values, int count,
                                int stride) {
  std::vector<double> every;
  for (int n = 0; n < count; ++n) {
    const float* x = values + static_cast<std::ptrdiff_t>(n) * stride;
    for (int c = 0; c < k; ++c) {
      double sum = 0.0;
      for (int v = 0; v < variables; ++v) {
        const double difference = static_cast<double>(x[v] - centres[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)]);
        sum += difference * difference;
      }
      every.push_back(sum);
    }
  }
  return every;
}

std::string variant_name(Variant variant) {
  switch (variant) {
    case Variant::BASELINE: return "Baseline";
    case Variant::AVX2: return "Avx2";
    case Variant::AVX512: return "Avx512";
  }
  return "?";
}

// Every variant runs here, whether or not this processor would choose it; one the processor
// cannot execute at all is skipped, and says so, under CI=true as well: there is no other
// machine to run it on from here.
class NearestCentreVariant : public testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (!nearest_centre_variants::runs_here(GetParam())) {
      GTEST_SKIP() << "this processor cannot execute the " << variant_name(GetParam())
                   << " variant (its CPUID lacks the instructions): skipped, not failed, even under CI=true";
    }
  }
};

TEST_P(NearestCentreVariant, GivesThePlainLoopsClustersAndDistanceBits) {
  expect_plain_results([](const CentreTable& centres, int k, int variables, const float* values, int count,
                          int stride, std::int16_t* nearest, double* distance) {
    nearest_centre_variants::nearest_centres_with(GetParam(), centres, k, variables, values, count, stride, nearest,
                                                  distance);
  });
}

// The pruned passes' two searches: through a list of respondents with every centre's distance,
// and each listed respondent to a centre of its own (here centre n % k, the lanes' centres
// differing).
TEST_P(NearestCentreVariant, ListedSearchAndOwnCentreDistancesGiveThePlainBits) {
  for (const Case& c : all_cases()) {
    Values values(static_cast<std::uint32_t>(c.k * 7919 + c.variables * 31 + c.count));
    const auto centres = std::make_unique<CentreTable>(centres_for(c, values));
    const std::vector<float> records = respondents_for(c, *centres, values);
    const auto size = static_cast<std::size_t>(c.count);
    std::vector<std::int16_t> want_nearest(size), got_nearest(size, -1);
    std::vector<double> want_distance(size), got_distance(size, -1.0);
    plain_nearest(*centres, c.k, c.variables, records.data(), c.count, c.stride, want_nearest.data(),
                  want_distance.data());
    const std::vector<double> want_every = plain_every(*centres, c.k, c.variables, records.data(), c.count, c.stride);
    // Listed backwards, so that the list's order and not the records' is followed.
    std::vector<const float*> rows(size);
    std::vector<const float*> own(size);
    for (std::size_t n = 0; n < size; ++n) {
      rows[n] = records.data() + static_cast<std::ptrdiff_t>(size - 1 - n) * c.stride;
      own[n] = (*centres)[(size - 1 - n) % static_cast<std::size_t>(c.k)].data();
    }
    std::vector<double> got_every(size * static_cast<std::size_t>(c.k), -1.0);
    std::vector<double> got_own(size, -1.0);
    nearest_centre_variants::centre_distances_with(GetParam(), *centres, c.k, c.variables, rows.data(), c.count,
                                                   got_nearest.data(), got_distance.data(), got_every.data());
    nearest_centre_variants::own_centre_distances_with(GetParam(), rows.data(), own.data(), c.count, c.variables,
                                                       got_own.data());
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t n = size - 1 - i;
      ASSERT_EQ(got_nearest[i], want_nearest[n]) << describe(c) << ", respondent " << n;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got_distance[i]), std::bit_cast<std::uint64_t>(want_distance[n]))
          << describe(c) << ", respondent " << n;
      for (int centre = 0; centre < c.k; ++centre) {
        const std::size_t at = n * static_cast<std::size_t>(c.k) + static_cast<std::size_t>(centre);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got_every[i * static_cast<std::size_t>(c.k) + static_cast<std::size_t>(centre)]),
                  std::bit_cast<std::uint64_t>(want_every[at]))
            << describe(c) << ", respondent " << n << ", centre " << centre;
      }
      const std::size_t own_at = n * static_cast<std::size_t>(c.k) + n % static_cast<std::size_t>(c.k);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got_own[i]), std::bit_cast<std::uint64_t>(want_every[own_at]))
          << describe(c) << ", respondent " << n << ", own centre";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachVariant, NearestCentreVariant,
                         testing::Values(Variant::BASELINE, Variant::AVX2, Variant::AVX512),
                         [](const testing::TestParamInfo<Variant>& variant) { return variant_name(variant.param); });

// The engine's own entry, whichever variant it picks here.
TEST(NearestCentres, GivesThePlainLoopsClustersAndDistanceBits) { expect_plain_results(nearest_centres); }

}  // namespace
}  // namespace korvan
