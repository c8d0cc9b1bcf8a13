// Silhouettes, sums of squares and the Calinski-Harabasz index against plain computations
// written here, values worked out by hand, and the sample above 5,000 respondents.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "statistics/cluster_validity.h"
#include "statistics/squared_deviation.h"
#include "statistics/validity_random.h"

namespace korvan {
namespace {

// Holds respondents row after row, each row `variables` floats long, so respondent n's values
// start at n * variables.
struct Data {
  int respondents;
  int variables;
  std::vector<float> values;
  // Hands the same packed floats to the library through packed_rows, so the library and the plain
  // computations below read identical values.
  RespondentRows rows() const { return packed_rows(values, respondents, variables); }
  const float* row(int n) const { return values.data() + static_cast<std::size_t>(n * variables); }
};

// Euclidean distance between two respondents, with each float widened to double before subtracting
// and squaring.
double distance(const Data& data, int i, int j) {
  double sum = 0.0;
  for (int v = 0; v < data.variables; ++v) {
    const double d = static_cast<double>(data.row(i)[v]) - static_cast<double>(data.row(j)[v]);
    sum += d * d;
  }
  return std::sqrt(sum);
}

// Rousseeuw's silhouettes over the respondents `measured`, outliers left out, straight from the
// definition.
struct PlainSilhouette {
  double average = 0.0;
  std::vector<double> cluster_averages;  // by cluster number - 1
};

// Works from the definition. For each measured respondent outside cluster 0 it sums distances to
// the other measured respondents outside cluster 0, by their cluster. Then a is the mean distance
// within its own cluster, b is the smallest mean over the other clusters that have members, and s
// = (b - a) / max(a, b).
PlainSilhouette plain_silhouette(const Data& data, const std::vector<int>& clusters, const std::vector<int>& measured,
                                 int k) {
  PlainSilhouette result;
  std::vector<double> sums(static_cast<std::size_t>(k), 0.0);
  std::vector<int> sizes(static_cast<std::size_t>(k), 0);
  double total = 0.0;
  int counted = 0;
  for (int i : measured) {
    if (clusters[i] == 0) continue;
    // Indexed by cluster number itself, so the size is k + 1 and entry 0 stays unused because
    // outliers are skipped.
    std::vector<double> distance_sum(static_cast<std::size_t>(k) + 1, 0.0);
    std::vector<int> members(static_cast<std::size_t>(k) + 1, 0);
    for (int j : measured) {
      if (clusters[j] == 0 || j == i) continue;
      distance_sum[clusters[j]] += distance(data, i, j);
      ++members[clusters[j]];
    }
    double s = 0.0;
    // A respondent alone in its cluster keeps s = 0 but still counts toward both averages, as in
    // the "a cluster of one" case.
    if (members[clusters[i]] > 0) {
      const double a = distance_sum[clusters[i]] / members[clusters[i]];
      double b = std::numeric_limits<double>::infinity();
      for (int c = 1; c <= k; ++c) {
        if (c != clusters[i] && members[c] > 0) b = std::min(b, distance_sum[c] / members[c]);
      }
      // When a and b are both zero, as for identical points, s is taken as 0 instead of dividing
      // by zero.
      s = std::max(a, b) > 0 ? (b - a) / std::max(a, b) : 0.0;
    }
    total += s;
    ++counted;
    sums[clusters[i] - 1] += s;
    ++sizes[clusters[i] - 1];
  }
  result.average = total / counted;
  // A cluster with no measured respondents reports 0, so the vector always has k entries.
  for (int c = 0; c < k; ++c) result.cluster_averages.push_back(sizes[c] ? sums[c] / sizes[c] : 0.0);
  return result;
}

struct PlainSpread {
  double within = 0.0, between = 0.0, calinski_harabasz = 0.0;
};

// Computes cluster means and the grand mean in double over respondents outside cluster 0. Within
// is the sum of squared deviations from each respondent's own cluster mean, between is the sum
// over clusters of size times the squared distance from mean to grand mean, and CH = (between / (k
// - 1)) / (within / (n - k)).
PlainSpread plain_spread(const Data& data, const std::vector<int>& clusters, int k) {
  std::vector<std::vector<double>> means(static_cast<std::size_t>(k) + 1, std::vector<double>(data.variables, 0.0));
  std::vector<double> grand(data.variables, 0.0);
  std::vector<int> sizes(static_cast<std::size_t>(k) + 1, 0);
  int n = 0;
  for (int i = 0; i < data.respondents; ++i) {
    if (clusters[i] == 0) continue;
    ++sizes[clusters[i]];
    ++n;
    for (int v = 0; v < data.variables; ++v) {
      means[clusters[i]][v] += data.row(i)[v];
      grand[v] += data.row(i)[v];
    }
  }
  for (int v = 0; v < data.variables; ++v) {
    grand[v] /= n;
    // Every cluster 1..k needs a member here, otherwise this divides zero by zero; all the cases
    // below give each cluster at least one.
    for (int c = 1; c <= k; ++c) means[c][v] /= sizes[c];
  }
  PlainSpread spread;
  for (int i = 0; i < data.respondents; ++i) {
    if (clusters[i] == 0) continue;
    for (int v = 0; v < data.variables; ++v) spread.within += std::pow(data.row(i)[v] - means[clusters[i]][v], 2);
  }
  for (int c = 1; c <= k; ++c) {
    for (int v = 0; v < data.variables; ++v) spread.between += sizes[c] * std::pow(means[c][v] - grand[v], 2);
  }
  spread.calinski_harabasz = (spread.between / (k - 1)) / (spread.within / (n - k));
  return spread;
}

// Adds standard normal noise to an offset of 3 * (i % 3) on odd variables only. For example,
// respondent 5 on variable 1 gets +6, and on variable 0 gets +0, which plants three groups that
// match `1 + i % 3`.
Data generated_data(int respondents, int variables, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  Data data{respondents, variables, {}};
  for (int i = 0; i < respondents; ++i) {
    for (int v = 0; v < variables; ++v) data.values.push_back(normal(generator) + static_cast<float>(3 * (i % 3) * (v % 2)));
  }
  return data;
}

// The tolerance is relative once |expected| reaches 1 and absolute 1e-9 below that: an expected 50
// allows 5e-8.
void expect_relative(double expected, double actual, const char* what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// Compares the raw 64-bit patterns rather than values, so even a last-bit difference between two
// runs fails.
void expect_same_bits(const SilhouetteRecord& a, const SilhouetteRecord& b) {
  ASSERT_TRUE(a.average && b.average);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*a.average), std::bit_cast<std::uint64_t>(*b.average));
  ASSERT_EQ(a.clusters.size(), b.clusters.size());
  for (std::size_t c = 0; c < a.clusters.size(); ++c) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*a.clusters[c].average), std::bit_cast<std::uint64_t>(*b.clusters[c].average));
  }
}

struct HandMade {
  const char* name;
  Data data;
  std::vector<int> clusters;
  int k;
};

// The seven rows are (0,0), (1,0), (0,2), (8,8), (9,7), (30,-4) and (4,15). Row 5 is the outlier
// in the first case and the lone cluster 3 in the second.
std::vector<HandMade> hand_made_cases() {
  // Six respondents on two variables: two groups, an outlier, a cluster of one.
  const Data six{7, 2, {0, 0, 1, 0, 0, 2, 8, 8, 9, 7, 30, -4, 4, 15}};
  const Data generated = generated_data(97, 5, 11);
  std::vector<int> by_three, by_four;
  for (int i = 0; i < generated.respondents; ++i) {
    by_three.push_back(1 + i % 3);
    // Every 13th respondent is an outlier; the rest get 1 + (i * 7) % 4. For example, i = 1 gives
    // cluster 1 and i = 2 gives cluster 3, which cuts across the planted i % 3 groups.
    by_four.push_back(i % 13 == 0 ? 0 : 1 + (i * 7) % 4);
  }
  return {
      {"two groups and an outlier", six, {1, 1, 1, 2, 2, 0, 2}, 2},
      {"a cluster of one", six, {1, 1, 1, 2, 2, 3, 2}, 3},
      {"planted groups", generated, by_three, 3},
      {"poor partition with outliers", generated, by_four, 4},
  };
}

TEST(ClusterValidity, AgreesWithPlainComputations) {
  for (const HandMade& c : hand_made_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<int> everyone(static_cast<std::size_t>(c.data.respondents));
    for (int i = 0; i < c.data.respondents; ++i) everyone[i] = i;
    const PlainSilhouette expected = plain_silhouette(c.data, c.clusters, everyone, c.k);
    // One thread and three threads must each match the plain figures within the tolerance; bit
    // equality between thread counts is checked only in the sampled test.
    for (int threads : {1, 3}) {
      const SilhouetteRecord record = average_silhouette(c.data.rows(), c.clusters, {.threads = threads});
      EXPECT_FALSE(record.sampled);
      ASSERT_TRUE(record.average.has_value());
      expect_relative(expected.average, *record.average, "average silhouette");
      ASSERT_EQ(record.clusters.size(), static_cast<std::size_t>(c.k));
      for (int cluster = 0; cluster < c.k; ++cluster) {
        // The record lists clusters in order, entry c holding cluster c + 1.
        EXPECT_EQ(record.clusters[cluster].cluster, cluster + 1);
        expect_relative(expected.cluster_averages[cluster], *record.clusters[cluster].average, "cluster silhouette");
      }
    }
    const PlainSpread spread = plain_spread(c.data, c.clusters, c.k);
    const PartitionSpreadRecord record = partition_spread(c.data.rows(), c.clusters);
    expect_relative(spread.within, record.within_ss, "within");
    // within_sum_of_squares on its own must give the same figure as the within part of
    // partition_spread.
    expect_relative(spread.within, within_sum_of_squares(c.data.rows(), c.clusters), "within alone");
    expect_relative(spread.between, record.between_ss, "between");
    expect_relative(spread.within + spread.between, record.total_ss, "total");
    ASSERT_TRUE(record.calinski_harabasz.has_value());
    expect_relative(spread.calinski_harabasz, *record.calinski_harabasz, "Calinski-Harabasz");
  }
}

// A respondent's squared deviation, to the bit: the processor's widest form and the plain one
// against eight lane sums written out here (lane j every eighth variable from j, the lanes added
// as stated), for every kind of length (whole groups of eight, short tails, fewer than eight) and
// however many centres are worked at once.
TEST(ClusterValidity, SquaredDeviationLanes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  // The lengths cover values below eight, whole multiples of eight, tails of one and seven past a
  // multiple, and long rows with tails of three and four.
  for (const std::size_t variables : {1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 299u, 300u}) {
    std::vector<double> own(variables), centre(variables);
    for (std::size_t v = 0; v < variables; ++v) {
      own[v] = value(random);
      centre[v] = value(random);
    }
    double lane[8] = {};
    for (std::size_t v = 0; v < variables; ++v) {
      const double d = own[v] - centre[v];
      // With nine variables, lane 0 takes variables 0 and 8 and every other lane takes one
      // variable.
      lane[v % 8] += d * d;
    }
    // The bit-exact check below holds only if the kernel adds its lanes in exactly this pairing,
    // because floating-point addition is not associative.
    const double expected = ((lane[0] + lane[4]) + (lane[2] + lane[6])) + ((lane[1] + lane[5]) + (lane[3] + lane[7]));
    // Alone, and among one to six centres worked side by side (the others the respondent itself).
    for (const bool wide : {true, false}) {
      for (std::size_t count = 1; count <= 6; ++count) {
        // Every centre but the last is the respondent itself, giving exactly 0. A result written
        // to the wrong slot would therefore show up either in the last slot or among the zeros.
        std::vector<const double*> centres(count, own.data());
        centres[count - 1] = centre.data();
        // Filled with -1 so that a slot left unwritten cannot pass as 0.
        std::vector<double> out(count, -1.0);
        squared_deviations_for(wide)(own.data(), centres.data(), out.data(), count, variables);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[count - 1]), std::bit_cast<std::uint64_t>(expected))
            << variables << " variables, wide " << wide << ", " << count << " centres";
        for (std::size_t j = 0; j + 1 < count; ++j) EXPECT_EQ(out[j], 0.0);
      }
    }
  }
}

TEST(ClusterValidity, HandWorkedValues) {
  // One variable: {0, 2} and {10, 12}, an outlier at 100 that takes no part. Means 1 and 11,
  // grand mean 6: within 4, between 2 * 25 + 2 * 25 = 100, CH = (100 / 1) / (4 / 2) = 50.
  const std::vector<float> values{0, 2, 10, 12, 100};
  const RespondentRows rows = packed_rows(values, 5, 1);
  const std::vector<int> clusters{1, 1, 2, 2, 0};
  const PartitionSpreadRecord spread = partition_spread(rows, clusters);
  EXPECT_EQ(spread.respondents, 4);
  EXPECT_EQ(spread.clusters, 2);
  EXPECT_DOUBLE_EQ(spread.within_ss, 4.0);
  EXPECT_DOUBLE_EQ(spread.between_ss, 100.0);
  EXPECT_DOUBLE_EQ(*spread.calinski_harabasz, 50.0);
  // Variance explained is between over total: 100 / (4 + 100).
  EXPECT_DOUBLE_EQ(*spread.variance_explained, 100.0 / 104.0);
  // Respondent 0: a = 2, b = (10 + 12) / 2 = 11, s = 9 / 11; respondent 1: a = 2, b = 9, s = 7 / 9;
  // the other cluster mirrors them.
  const SilhouetteRecord silhouette = average_silhouette(rows, clusters);
  EXPECT_EQ(silhouette.respondents_measured, 4);
  EXPECT_DOUBLE_EQ(*silhouette.average, (9.0 / 11.0 + 7.0 / 9.0) / 2.0);
  // Entry 1 is cluster 2. Respondent 12 has a = 2 and b = 11, and respondent 10 has a = 2 and b =
  // 9: the same two values of s.
  EXPECT_DOUBLE_EQ(*silhouette.clusters[1].average, (9.0 / 11.0 + 7.0 / 9.0) / 2.0);
}

TEST(ClusterValidity, UndefinedAndInfiniteCases) {
  const std::vector<float> values{1, 1, 5, 5, 5};
  const RespondentRows rows = packed_rows(values, 5, 1);
  // Every cluster constant: no spread within, the index infinite.
  EXPECT_EQ(*partition_spread(rows, std::vector<int>{1, 1, 2, 2, 2}).calinski_harabasz,
            std::numeric_limits<double>::infinity());
  // One cluster (the rest outliers): neither the index nor a silhouette.
  const std::vector<int> one{1, 1, 1, 0, 0};
  EXPECT_FALSE(partition_spread(rows, one).calinski_harabasz.has_value());
  const SilhouetteRecord silhouette = average_silhouette(rows, one);
  EXPECT_FALSE(silhouette.average.has_value());
  EXPECT_FALSE(silhouette.clusters[0].average.has_value());
  // As many clusters as respondents: no degrees of freedom within.
  const std::vector<float> apart{1, 5};
  // With two respondents in two clusters, n - k is 0.
  EXPECT_FALSE(partition_spread(packed_rows(apart, 2, 1), std::vector<int>{1, 2}).calinski_harabasz.has_value());
  // No spread at all.
  EXPECT_FALSE(partition_spread(packed_rows(values, 2, 1), std::vector<int>{1, 2}).variance_explained.has_value());

  // These throw for a membership list shorter than the respondents, a negative cluster number and
  // a thread count of 0.
  EXPECT_THROW(partition_spread(rows, std::vector<int>{1, 2}), ValidityError);
  EXPECT_THROW(average_silhouette(rows, std::vector<int>{1, 2, 1, 2, -1}), ValidityError);
  EXPECT_THROW(average_silhouette(rows, std::vector<int>{1, 2, 1, 2, 1}, {.threads = 0}), ValidityError);
}

TEST(ClusterValidity, SamplesAboveTheLimitTheSameAtAnyThreadCountAndInstructionSet) {
  const Data data = generated_data(6003, 4, 5);
  std::vector<int> by_three, by_two;
  for (int i = 0; i < data.respondents; ++i) {
    by_three.push_back(1 + i % 3);
    // Every 101st respondent is an outlier, so the second partition also tests sampling with
    // cluster 0 present.
    by_two.push_back(i % 101 == 0 ? 0 : 1 + i % 2);
  }
  const std::vector<std::vector<int>> partitions{by_three, by_two};
  const SilhouetteOptions options{.sample_size = 5000, .seed = 99, .threads = 1};
  const std::vector<SilhouetteRecord> one = average_silhouettes(data.rows(), partitions, options);
  SilhouetteOptions eight = options;
  eight.threads = 8;
  const std::vector<SilhouetteRecord> many = average_silhouettes(data.rows(), partitions, eight);
  SilhouetteOptions baseline = eight;
  baseline.wide_instructions = false;
  const std::vector<SilhouetteRecord> narrow = average_silhouettes(data.rows(), partitions, baseline);
  ASSERT_EQ(one.size(), 2u);
  for (std::size_t p = 0; p < one.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(one[p].sampled);
    EXPECT_EQ(one[p].sample_size, 5000);
    EXPECT_EQ(one[p].seed, 99u);
    expect_same_bits(one[p], many[p]);
    expect_same_bits(one[p], narrow[p]);
    // The one-partition call with eight threads must give the same bits as the batched call.
    expect_same_bits(one[p], average_silhouette(data.rows(), partitions[p], eight));
  }
  // The sample is the documented one: the plain computation on it gives the same figure.
  ValidityGenerator generator(99);
  const std::vector<int> sample = sample_respondents(data.respondents, 5000, generator);
  const PlainSilhouette plain = plain_silhouette(data, by_three, sample, 3);
  expect_relative(plain.average, *one[0].average, "sampled average");
  // Index 2 is cluster 3.
  expect_relative(plain.cluster_averages[2], *one[0].clusters[2].average, "sampled cluster");
}

}  // namespace
}  // namespace korvan
