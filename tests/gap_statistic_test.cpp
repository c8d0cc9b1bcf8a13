// The gap statistic with an exact Lloyd k-means of the test's own as the clustering: planted
// clusters found, one cloud read as no clusters, the same bits at any thread count, and the
// reference sets drawn in the box of the principal axes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "statistics/cluster_validity.h"
#include "statistics/gap_statistic.h"
#include "statistics/validity_random.h"

namespace korvan {
namespace {

// Squared Euclidean distance from a row to a centre, summed in double over the centre's size, so
// the row must hold at least that many values.
double squared_to(const float* values, const std::vector<double>& centre) {
  double sum = 0.0;
  for (std::size_t v = 0; v < centre.size(); ++v) sum += std::pow(values[v] - centre[v], 2);
  return sum;
}

// Lloyd's k-means to convergence from k-means++ starts, the best of four.
std::vector<int> lloyd_kmeans(const RespondentRows& rows, int k, std::uint64_t seed) {
  // One generator serves all four starts, so each start draws different centres while the whole
  // result stays fixed by the seed.
  ValidityGenerator generator(seed);
  std::vector<int> best;
  double best_within = std::numeric_limits<double>::infinity();
  // Four independent starts; the labelling with the lowest within sum of squares is kept.
  for (int start = 0; start < 4; ++start) {
    std::vector<std::vector<double>> centres;
    // The first centre is a respondent drawn with draw_below over the respondent count.
    const float* first = rows.row(static_cast<int>(draw_below(generator, static_cast<std::uint64_t>(rows.respondents))));
    centres.emplace_back(first, first + rows.variables);
    // The k-means++ step: each further centre is a respondent drawn with probability proportional
    // to its squared distance to the nearest centre already chosen.
    while (static_cast<int>(centres.size()) < k) {
      std::vector<double> nearest(static_cast<std::size_t>(rows.respondents));
      double total = 0.0;
      for (int n = 0; n < rows.respondents; ++n) {
        nearest[n] = std::numeric_limits<double>::infinity();
        for (const auto& centre : centres) nearest[n] = std::min(nearest[n], squared_to(rows.row(n), centre));
        total += nearest[n];
      }
      // The draw is walked down the distances, and the first respondent that takes the target
      // below zero is picked. For example, with distances {1, 3, 0} the total is 4, and a draw of
      // 0.5 gives a target of 2. It becomes 1 after the first respondent and -2 after the second,
      // so respondent 1 is chosen. A respondent at distance 0 can never take the target below
      // zero.
      double target = draw_unit(generator) * total;
      // This is the fallback pick when the subtractions never go below zero, for instance when
      // rounding leaves the target just above zero.
      int chosen = rows.respondents - 1;
      for (int n = 0; n < rows.respondents; ++n) {
        target -= nearest[n];
        if (target < 0) {
          chosen = n;
          break;
        }
      }
      centres.emplace_back(rows.row(chosen), rows.row(chosen) + rows.variables);
    }
    // Labels are 1 to k, as in the all-ones labelling used for k = 1. Starting every label at 0
    // makes the first pass count as a move, so the centres are recomputed at least once.
    std::vector<int> clusters(static_cast<std::size_t>(rows.respondents), 0);
    // This loop runs at most 100 passes and stops as soon as no label changes.
    for (int iteration = 0; iteration < 100; ++iteration) {
      bool moved = false;
      for (int n = 0; n < rows.respondents; ++n) {
        int closest = 0;
        for (int c = 1; c < k; ++c) {
          // The strict comparison gives ties to the lower-numbered centre.
          if (squared_to(rows.row(n), centres[c]) < squared_to(rows.row(n), centres[closest])) closest = c;
        }
        moved |= clusters[n] != closest + 1;
        clusters[n] = closest + 1;
      }
      // Leaving before the centre update keeps the centres that produced the final labels.
      if (!moved) break;
      for (int c = 0; c < k; ++c) {
        std::vector<double> sum(static_cast<std::size_t>(rows.variables), 0.0);
        int members = 0;
        for (int n = 0; n < rows.respondents; ++n) {
          if (clusters[n] != c + 1) continue;
          ++members;
          for (int v = 0; v < rows.variables; ++v) sum[v] += rows.row(n)[v];
        }
        // An emptied cluster keeps its previous centre, which avoids a division by zero.
        if (members == 0) continue;
        for (double& s : sum) s /= members;
        centres[c] = sum;
      }
    }
    const double within = within_sum_of_squares(rows, clusters);
    // The strict comparison keeps the earliest start when two starts tie.
    if (within < best_within) {
      best_within = within;
      best = clusters;
    }
  }
  return best;
}

// Each set and k get their own seed as long as k stays below 1000: set 0 with k 3 gives 2003. The
// labels therefore depend only on the arguments, not on the order or thread of the calls.
const GapClustering LLOYD = [](const RespondentRows& rows, int k, int set) {
  return lloyd_kmeans(rows, k, static_cast<std::uint64_t>(1000 * (set + 2) + k));
};

// Respondents around the given centres (each `per_centre` times, standard deviation 1), or, with
// no centres, one cloud: uniform in a long box turned by 30 degrees, or normal.
enum class Cloud { NONE, UNIFORM, NORMAL };
// Rows are packed one respondent after another. The centres come first, each repeated `per_centre`
// times with as many variables as it has coordinates. The cloud's `count` respondents follow.
std::vector<float> survey(const std::vector<std::vector<float>>& centres, int per_centre, Cloud cloud, int count,
                          unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> values;
  for (const auto& centre : centres) {
    for (int n = 0; n < per_centre; ++n) {
      for (float coordinate : centre) values.push_back(coordinate + normal(generator));
    }
  }
  // With Cloud::NONE the count is ignored.
  for (int n = 0; cloud != Cloud::NONE && n < count; ++n) {
    if (cloud == Cloud::NORMAL) {
      // The normal cloud has three variables with standard deviations 1, 2 and 3.
      for (int v = 0; v < 3; ++v) values.push_back(normal(generator) * static_cast<float>(v + 1));
    } else {
      // The uniform cloud has two variables: a 10 by 3 box rotated by cosine 0.866 and sine 0.5.
      const float along = 10.0f * uniform(generator), across = 3.0f * uniform(generator);
      values.push_back(along * 0.866f - across * 0.5f);
      values.push_back(along * 0.5f + across * 0.866f);
    }
  }
  return values;
}

// The centres are 10 apart in the first two variables, and the third variable is noise around 0
// for all three.
const std::vector<std::vector<float>> THREE_CENTRES{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};

TEST(GapStatistic, FindsPlantedClustersAndNoneInOneCloud) {
  struct Case {
    const char* name;
    std::vector<float> values;
    int variables;
    int reference_size;
    int chosen_k;
  };
  // The 5000 reference size exceeds every data set here (240 or 300 respondents), so only the 120
  // case samples.
  const Case cases[] = {
      {"three planted clusters", survey(THREE_CENTRES, 80, Cloud::NONE, 0, 1), 3, 5000, 3},
      {"three planted clusters, smaller reference sets", survey(THREE_CENTRES, 100, Cloud::NONE, 0, 2), 3, 120, 3},
      {"one uniform cloud", survey({}, 0, Cloud::UNIFORM, 300, 3), 2, 5000, 1},
      {"one normal cloud", survey({}, 0, Cloud::NORMAL, 300, 4), 3, 5000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For example, 3 centres times 80 gives 720 values, which over 3 variables is 240 respondents.
    const int respondents = static_cast<int>(c.values.size()) / c.variables;
    const GapRecord record = gap_statistic(packed_rows(c.values, respondents, c.variables), LLOYD,
                                           {.max_clusters = 6, .reference_size = c.reference_size, .seed = 17});
    EXPECT_EQ(record.chosen_k, c.chosen_k);
    ASSERT_EQ(record.rows.size(), 6u);
    // The options leave the number of reference sets at its default, which these checks expect to
    // be 20.
    EXPECT_EQ(record.reference_sets, 20);
    EXPECT_EQ(record.reference_sampled, c.reference_size < respondents);
    // The reference size is capped at the respondent count: 5000 against 240 gives 240.
    EXPECT_EQ(record.reference_size, std::min(respondents, c.reference_size));
    for (const GapRow& row : record.rows) {
      EXPECT_DOUBLE_EQ(row.gap, row.reference_log_w - row.log_w);
      // The standard error is sd times sqrt(1 + 1/B) with B = 20 reference sets.
      EXPECT_DOUBLE_EQ(row.standard_error, row.sd * std::sqrt(1.0 + 1.0 / 20));
    }
    // The k = 1 row must equal the log of the within sum of squares with every respondent in
    // cluster 1.
    EXPECT_DOUBLE_EQ(record.rows[0].log_w, std::log(within_sum_of_squares(packed_rows(c.values, respondents, c.variables),
                                                                          std::vector<int>(respondents, 1))));
  }
}

TEST(GapStatistic, SmallerReferenceSetsStandForSetsOfTheDatasSize) {
  // A set of half the respondents has about half the within sum of squares: raised by log 2,
  // its logarithms stay close to those of full-size sets.
  const std::vector<float> values = survey(THREE_CENTRES, 100, Cloud::NONE, 0, 9);
  const RespondentRows rows = packed_rows(values, 300, 3);
  const GapRecord full = gap_statistic(rows, LLOYD, {.max_clusters = 3, .reference_size = 300});
  const GapRecord half = gap_statistic(rows, LLOYD, {.max_clusters = 3, .reference_size = 150});
  EXPECT_FALSE(full.reference_sampled);
  EXPECT_TRUE(half.reference_sampled);
  // Each k must agree within 0.1. The message gives k counted from 1.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(half.rows[k].reference_log_w, full.rows[k].reference_log_w, 0.1) << k + 1;
}

// Two runs at 8 threads check repeatability, and 3 threads checks an uneven split of the work.
TEST(GapStatistic, SameBitsAtAnyThreadCountAndOnEveryRun) {
  const std::vector<float> values = survey(THREE_CENTRES, 60, Cloud::NONE, 0, 5);
  const RespondentRows rows = packed_rows(values, 180, 3);
  const GapRecord one = gap_statistic(rows, LLOYD, {.max_clusters = 5, .seed = 3, .threads = 1});
  for (int threads : {8, 8, 3}) {
    const GapRecord other = gap_statistic(rows, LLOYD, {.max_clusters = 5, .seed = 3, .threads = threads});
    ASSERT_EQ(other.rows.size(), one.rows.size());
    EXPECT_EQ(other.chosen_k, one.chosen_k);
    for (std::size_t k = 0; k < one.rows.size(); ++k) {
      for (auto field : {&GapRow::log_w, &GapRow::reference_log_w, &GapRow::gap, &GapRow::sd, &GapRow::standard_error}) {
        // Comparing the bit patterns catches differences in the last digit, such as those from a
        // changed summation order, which a tolerance would let through.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(other.rows[k].*field), std::bit_cast<std::uint64_t>(one.rows[k].*field))
            << threads << " threads, k " << k + 1;
      }
    }
  }
  const GapRecord reseeded = gap_statistic(rows, LLOYD, {.max_clusters = 5, .seed = 4, .threads = 8});
  // Changing only the seed must move the reference sets, which shows in the k = 2 reference value.
  EXPECT_NE(reseeded.rows[1].reference_log_w, one.rows[1].reference_log_w);
}

TEST(GapStatistic, ReferenceSetsFillThePrincipalAxesBox) {
  // Respondents along a diagonal, at most 0.5 off it: the box of the principal axes keeps the
  // reference sets near the diagonal, where the box of the variables would fill the square.
  std::vector<float> values;
  // Each respondent is (t + d, t - d): the sum gives 2t in [0, 20], and half the difference gives
  // d in [-0.5, 0.5].
  std::mt19937 generator(8);
  std::uniform_real_distribution<float> along(0.0f, 10.0f), off(-0.5f, 0.5f);
  for (int n = 0; n < 400; ++n) {
    const float t = along(generator), d = off(generator);
    values.push_back(t + d);
    values.push_back(t - d);
  }
  const PrincipalAxesBox box = principal_axes_box(packed_rows(values, 400, 2));
  // A threaded computation of the box must give exactly the same bounds.
  const PrincipalAxesBox threaded = principal_axes_box(packed_rows(values, 400, 2), 8);
  EXPECT_EQ(box.lowest, threaded.lowest);
  EXPECT_EQ(box.highest, threaded.highest);
  const std::vector<float> set = draw_reference_set(box, 1000, 5, 0);
  // The same arguments must give the same set, and changing only the last argument must give a
  // different one.
  EXPECT_EQ(set, draw_reference_set(box, 1000, 5, 0));
  EXPECT_NE(set, draw_reference_set(box, 1000, 5, 1));
  float most_off = 0.0f, least = 100.0f, most = -100.0f;
  for (int n = 0; n < 1000; ++n) {
    most_off = std::max(most_off, std::fabs(set[2 * n] - set[2 * n + 1]) / 2.0f);
    least = std::min(least, set[2 * n] + set[2 * n + 1]);
    most = std::max(most, set[2 * n] + set[2 * n + 1]);
  }
  // The drawn points must stay near the band the data spans across the diagonal, yet reach its
  // edge. Along the diagonal they must cover most of the 0 to 20 range.
  EXPECT_LE(most_off, 0.6f);
  EXPECT_GT(most_off, 0.4f);
  EXPECT_LT(least, 1.0f);
  EXPECT_GT(most, 19.0f);
}

TEST(GapStatistic, RefusesWhatItCannotMeasure) {
  const std::vector<float> values = survey(THREE_CENTRES, 10, Cloud::NONE, 0, 6);
  const RespondentRows rows = packed_rows(values, 30, 3);
  // This clustering returns 3 labels for 30 respondents.
  const GapClustering short_answer = [](const RespondentRows&, int, int) { return std::vector<int>(3, 1); };
  EXPECT_THROW(gap_statistic(rows, short_answer, {.max_clusters = 3}), ValidityError);
  // A maximum of 31 clusters exceeds the 30 respondents.
  EXPECT_THROW(gap_statistic(rows, LLOYD, {.max_clusters = 31}), ValidityError);
  EXPECT_THROW(gap_statistic(rows, LLOYD, {.max_clusters = 3, .reference_sets = 1}), ValidityError);
  EXPECT_THROW(gap_statistic(rows, LLOYD, {.max_clusters = 3, .threads = 0}), ValidityError);
  const std::vector<float> constant(30, 2.0f);
  // Ten identical respondents give a within sum of squares of zero for the data.
  EXPECT_THROW(gap_statistic(packed_rows(constant, 10, 3), LLOYD, {.max_clusters = 2}), ValidityError);
}

TEST(GapStatistic, PassesOnTheClusteringsFault) {
  const std::vector<float> values = survey(THREE_CENTRES, 10, Cloud::NONE, 0, 6);
  // A single call, for set 7 at k = 3, throws. With four threads the exception must still reach
  // the caller with its own type.
  const GapClustering failing = [](const RespondentRows& rows, int k, int set) {
    if (set == 7 && k == 3) throw std::runtime_error("cancelled");
    return lloyd_kmeans(rows, k, 1);
  };
  EXPECT_THROW(gap_statistic(packed_rows(values, 30, 3), failing, {.max_clusters = 4, .threads = 4}),
               std::runtime_error);
}

// These cases check the rule that picks the smallest k whose gap is at least the next gap minus
// the next standard error. In the first case, 0.5 ≥ 0.55 − 0.1 gives k = 1. In the second, k = 3
// is the first to pass, since 0.9 ≥ 0.85 − 0.1. In the third, no k passes and the largest k is
// taken.
TEST(GapStatistic, OneStandardErrorRule) {
  struct Case {
    std::vector<std::pair<double, double>> gaps;  // gap and standard error for k = 1, 2, ...
    int chosen_k;
  };
  const Case cases[] = {
      {{{0.5, 0.1}, {0.55, 0.1}, {0.4, 0.1}}, 1},  // within one standard error of k = 2
      {{{0.1, 0.1}, {0.5, 0.1}, {0.9, 0.1}, {0.85, 0.1}}, 3},
      {{{0.1, 0.1}, {0.5, 0.1}, {0.9, 0.1}}, 3},  // still rising at the maximum
  };
  for (const Case& c : cases) {
    std::vector<GapRow> rows;
    for (const auto& [gap, error] : c.gaps) {
      // The other GapRow fields keep their defaults, and k counts from 1 in order.
      rows.push_back(GapRow{.k = static_cast<int>(rows.size()) + 1, .gap = gap, .standard_error = error});
    }
    EXPECT_EQ(gap_chosen_k(rows), c.chosen_k);
  }
}

}  // namespace
}  // namespace korvan
