// The pruned passes against the plain ones: the same memberships, pass records (changed,
// outliers, the mean distance's bits), centres and centre sums, on data made to meet the bounds'
// edge cases, and on the committed fixture's records.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/reclassification.h"
#include "engine/core/thread_pool.h"

namespace korvan {
namespace {

struct Outcome {
  ReclassifyResult result;
  std::vector<PassRecord> records;
  std::unique_ptr<ReplicationTables> tables = std::make_unique<ReplicationTables>();
};

Outcome reclassified(const DataRecords& data, const CentreTable& start, int k, int iterations, int outlier_distance,
                     bool unpruned, WorkSplitter& split) {
  Outcome outcome;
  outcome.tables->centres = start;
  ReclassifyInput input{&data, k, iterations, outlier_distance};
  input.search = unpruned ? PassSearch::PLAIN : PassSearch::PRUNED;
  outcome.result = reclassify_replication(input, *outcome.tables, split, [&](const PassRecord& record) {
    outcome.records.push_back(record);
    return true;
  });
  return outcome;
}

void expect_same(const Outcome& pruned, const Outcome& plain, const DataRecords& data, int k) {
  ASSERT_EQ(pruned.records.size(), plain.records.size());
  for (std::size_t p = 0; p < plain.records.size(); ++p) {
    EXPECT_EQ(pruned.records[p].changed, plain.records[p].changed) << "pass " << p;
    EXPECT_EQ(pruned.records[p].outliers, plain.records[p].outliers) << "pass " << p;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(pruned.records[p].mean_squared_distance),
              std::bit_cast<std::uint64_t>(plain.records[p].mean_squared_distance))
        << "pass " << p;
    EXPECT_LE(pruned.records[p].distances, static_cast<long>(data.count) * (k + 1)) << "pass " << p;
  }
  EXPECT_EQ(pruned.result.iterations, plain.result.iterations);
  EXPECT_EQ(pruned.result.outliers, plain.result.outliers);
  EXPECT_EQ(pruned.result.smallest_cluster, plain.result.smallest_cluster);
  EXPECT_EQ(std::memcmp(pruned.tables->members.data(), plain.tables->members.data(),
                        static_cast<std::size_t>(data.count)),
            0);
  EXPECT_EQ(std::memcmp(pruned.tables->distance.data(), plain.tables->distance.data(),
                        static_cast<std::size_t>(data.count) * sizeof(double)),
            0);
  for (int c = 0; c < k; ++c) {
    const auto row = static_cast<std::size_t>(c);
    const std::size_t bytes = static_cast<std::size_t>(data.variables) * sizeof(float);
    EXPECT_EQ(std::memcmp(pruned.tables->centres[row].data(), plain.tables->centres[row].data(), bytes), 0)
        << "centre " << c;
    EXPECT_EQ(std::memcmp(pruned.tables->centre_sums[row].data(), plain.tables->centre_sums[row].data(), bytes), 0)
        << "centre sums " << c;
  }
}

// Records of `variables` values, respondent numbers 1, 2, ...
struct Records {
  DataRecords data;
  explicit Records(int variables) { data.variables = variables; }
  void add(const std::vector<float>& values) {
    data.floats.push_back(std::bit_cast<float>(data.count + 1));
    data.floats.insert(data.floats.end(), values.begin(), values.end());
    ++data.count;
  }
};

// The kinds of data of the table below.
enum class Shape {
  GRID,            // small whole numbers: exact ties, respondents on centres, duplicates
  GROUPS,          // loose groups and a long tail: outliers that come and go
  PLANTED_TIES,    // groups on a line, far respondents exactly midway between neighbours
  LOST_CENTRE,     // one start far from everyone: its centre loses every member
};

struct Case {
  Shape shape;
  int k;
  int variables;
  int outlier_distance;
};

std::string describe(const Case& c) {
  static const char* const names[] = {"grid", "groups", "planted ties", "lost centre"};
  return std::string(names[static_cast<int>(c.shape)]) + ", k " + std::to_string(c.k) + ", " +
         std::to_string(c.variables) + " variables, outlier distance " + std::to_string(c.outlier_distance);
}

struct Made {
  DataRecords data;
  CentreTable start{};
};

Made make(const Case& c, std::uint32_t seed) {
  std::mt19937 random(seed);
  const int n = c.variables >= 100 ? 240 : 480;
  Records records(c.variables);
  std::vector<float> values(static_cast<std::size_t>(c.variables));
  for (int r = 0; r < n; ++r) {
    const int group = r % c.k;
    for (int v = 0; v < c.variables; ++v) {
      float& value = values[static_cast<std::size_t>(v)];
      switch (c.shape) {
        case Shape::GRID:
          value = static_cast<float>(random() % 3);
          break;
        case Shape::GROUPS:
        case Shape::LOST_CENTRE: {
          const float noise = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
          value = static_cast<float>((group + v) % c.k) * 1.5f + noise * (r % 17 == 0 ? 8.0f : 1.0f);
          break;
        }
        case Shape::PLANTED_TIES:
          // Members sit exactly on their group's point; one in five lies midway
          // between two neighbouring groups' points and far off the line, an outlier from the
          // second pass on, so that the centres stay where they are and the ties stay exact.
          if ((r / c.k) % 5 == 4 && group + 1 < c.k) {
            value = v == 0 ? static_cast<float>(4 * group + 2) : (v == 1 ? (r % 2 ? 10.0f : -10.0f) : 0.0f);
          } else {
            value = v == 0 ? static_cast<float>(4 * group) : 0.0f;
          }
          break;
      }
    }
    records.add(values);
  }
  Made made{records.data, {}};
  for (int c2 = 0; c2 < c.k; ++c2) {
    // Starts on respondents, several of them duplicates in the grid.
    const float* from = made.data.values((c2 * 7) % n);
    std::copy(from, from + c.variables, made.start[static_cast<std::size_t>(c2)].begin());
  }
  if (c.shape == Shape::PLANTED_TIES) {
    for (int c2 = 0; c2 < c.k; ++c2) {
      auto& row = made.start[static_cast<std::size_t>(c2)];
      std::fill(row.begin(), row.begin() + c.variables, 0.0f);
      row[0] = static_cast<float>(4 * c2) + 0.5f;
    }
  }
  if (c.shape == Shape::LOST_CENTRE) {
    auto& row = made.start[static_cast<std::size_t>(c.k / 2)];
    std::fill(row.begin(), row.begin() + c.variables, 1000.0f);
  }
  return made;
}

TEST(PrunedPasses, GiveThePlainPassesBitsOnEveryCase) {
  SerialSplitter serial;
  for (Shape shape : {Shape::GRID, Shape::GROUPS, Shape::PLANTED_TIES, Shape::LOST_CENTRE}) {
    for (int k = 2; k <= MAX_CLUSTERS; ++k) {
      for (int variables : {1, 2, 7, 33, MAX_VARIABLES}) {
        if (shape == Shape::PLANTED_TIES && variables < 2) continue;
        for (int outlier_distance : {0, 2}) {
          const Case c{shape, k, variables, shape == Shape::PLANTED_TIES ? 3 : outlier_distance};
          SCOPED_TRACE(describe(c));
          const Made made = make(c, static_cast<std::uint32_t>(k * 1000 + variables));
          const Outcome plain = reclassified(made.data, made.start, k, 25, c.outlier_distance, true, serial);
          const Outcome pruned = reclassified(made.data, made.start, k, 25, c.outlier_distance, false, serial);
          expect_same(pruned, plain, made.data, k);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(PrunedPasses, CaseShapesMeetWhatTheyAreFor) {
  SerialSplitter serial;
  // The planted ties: from the third pass on the far respondents are outliers and each still
  // lies exactly as far from two centres, and goes to the lower one.
  const Case ties{Shape::PLANTED_TIES, 4, 3, 3};
  const Made planted = make(ties, 1);
  const Outcome tied = reclassified(planted.data, planted.start, ties.k, 25, ties.outlier_distance, false, serial);
  ASSERT_GE(tied.records.size(), 3u);
  EXPECT_GT(tied.records.back().outliers, 0);
  for (int r = 0; r < planted.data.count; ++r) {
    const int group = r % ties.k;
    if ((r / ties.k) % 5 != 4 || group + 1 >= ties.k) continue;
    EXPECT_EQ(tied.tables->nearest[static_cast<std::size_t>(r)], group) << "respondent " << r;
  }
  // The lost centre has no member after the first pass.
  const Case lost{Shape::LOST_CENTRE, 5, 7, 0};
  const Made far = make(lost, 2);
  const Outcome empty = reclassified(far.data, far.start, lost.k, 1, 0, false, serial);
  EXPECT_EQ(empty.result.smallest_cluster, 0);
  // Outliers come and go between passes in the groups with a tail.
  const Case tail{Shape::GROUPS, 6, 7, 2};
  const Made groups = make(tail, 3);
  const Outcome toggled = reclassified(groups.data, groups.start, tail.k, 25, 2, false, serial);
  int rises = 0;
  for (std::size_t p = 1; p < toggled.records.size(); ++p) rises += toggled.records[p].outliers != toggled.records[p - 1].outliers;
  EXPECT_GT(rises, 0);
}

// Well separated groups: after the first passes the bounds leave nearly every respondent with
// its own centre alone.
TEST(PrunedPasses, MeasureFewerDistancesOnceTheCentresSettle) {
  SerialSplitter serial;
  for (int k : {2, 5, 10}) {
    const Case c{Shape::GROUPS, k, 33, 0};
    const Made made = make(c, 5);
    const Outcome pruned = reclassified(made.data, made.start, k, 25, 0, false, serial);
    ASSERT_GE(pruned.records.size(), 2u);
    EXPECT_EQ(pruned.records.front().distances, static_cast<long>(made.data.count) * k);
    EXPECT_LT(pruned.records.back().distances, static_cast<long>(made.data.count) * k) << "k " << k;
  }
}

// The committed engine fixture's records, each at every k its respondents allow.
TEST(PrunedPasses, GiveThePlainPassesBitsOnTheCommittedFixture) {
  SerialSplitter serial;
  for (const char* name : {"clusdat.01", "clusdat.02", "clusdat.03"}) {
    std::ifstream in(std::string(KORVAN_FIXTURES) + "/engine_batch/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 8u) << name;
    std::int16_t variables = 0;
    std::memcpy(&variables, bytes.data() + 6, sizeof variables);
    DataRecords data;
    data.variables = variables;
    data.floats.resize((bytes.size() - 8) / sizeof(float));
    std::memcpy(data.floats.data(), bytes.data() + 8, data.floats.size() * sizeof(float));
    data.count = static_cast<int>(data.floats.size()) / data.stride();
    for (int k = 2; k <= std::min(MAX_CLUSTERS, data.count); ++k) {
      SCOPED_TRACE(std::string(name) + ", k " + std::to_string(k));
      CentreTable start{};
      for (int c = 0; c < k; ++c) {
        std::copy(data.values(c), data.values(c) + variables, start[static_cast<std::size_t>(c)].begin());
      }
      for (int outlier_distance : {0, 1, 3}) {
        expect_same(reclassified(data, start, k, 20, outlier_distance, false, serial),
                    reclassified(data, start, k, 20, outlier_distance, true, serial), data, k);
      }
    }
  }
}

// A randomised case, its seed in the failure's message: one thread and eight, pruned and plain,
// all the same bits.
TEST(PrunedPasses, RandomisedCaseAtOneAndEightThreads) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int k = 2 + static_cast<int>(random() % 9);
  const int variables = 1 + static_cast<int>(random() % 60);
  Records records(variables);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  for (int r = 0; r < 6000; ++r) {
    std::vector<float> values(static_cast<std::size_t>(variables));
    const int group = static_cast<int>(random() % static_cast<unsigned>(k));
    for (int v = 0; v < variables; ++v) {
      values[static_cast<std::size_t>(v)] = static_cast<float>((group * 3 + v) % 5) + normal(random) * 1.2f;
    }
    records.add(values);
  }
  CentreTable start{};
  for (int c = 0; c < k; ++c) {
    const float* from = records.data.values(static_cast<int>(random() % 6000u));
    std::copy(from, from + variables, start[static_cast<std::size_t>(c)].begin());
  }
  const int outlier_distance = static_cast<int>(random() % 4);
  SCOPED_TRACE("k " + std::to_string(k) + ", " + std::to_string(variables) + " variables, outlier distance " +
               std::to_string(outlier_distance));
  SerialSplitter serial;
  ThreadPool pool(7);
  const Outcome plain = reclassified(records.data, start, k, 40, outlier_distance, true, serial);
  expect_same(reclassified(records.data, start, k, 40, outlier_distance, false, serial), plain, records.data, k);
  expect_same(reclassified(records.data, start, k, 40, outlier_distance, false, pool), plain, records.data, k);
  expect_same(reclassified(records.data, start, k, 40, outlier_distance, true, pool), plain, records.data, k);
}

}  // namespace
}  // namespace korvan
