// The inputs' checks, the samples and the threads shared by the validity measures.
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <limits>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "statistics/validity_inputs.h"
#include "statistics/validity_random.h"
#include "statistics/validity_threads.h"

namespace korvan {

// Each byte minus 64 gives the cluster number: 64 gives OUTLIER_CLUSTER and 67 gives cluster 3. A
// byte below 64 throws instead of yielding a negative number.
std::vector<int> clusters_of_membership(std::span<const std::uint8_t> membership) {
  constexpr int MEMBERSHIP_BASE = 64;
  std::vector<int> clusters(membership.size());
  for (std::size_t n = 0; n < membership.size(); ++n) {
    if (membership[n] < MEMBERSHIP_BASE) throw ValidityError("a membership byte below 64");
    clusters[n] = membership[n] - MEMBERSHIP_BASE;
  }
  return clusters;
}

std::vector<int> sample_respondents(int population, int size, ValidityGenerator& generator) {
  std::vector<int> order(static_cast<std::size_t>(std::max(population, 0)));
  std::iota(order.begin(), order.end(), 0);
  if (size >= population) return order;
  if (size < 0) throw ValidityError("a sample of fewer than no respondents");
  // Only the first `size` steps of the shuffle run. For population 5 and size 2, step 0 swaps
  // place 0 with place 0 plus a draw below 5, and step 1 swaps place 1 with place 1 plus a draw
  // below 4, so every j stays inside the vector.
  for (int i = 0; i < size; ++i) {
    const auto j = i + static_cast<int>(draw_below(generator, static_cast<std::uint64_t>(population - i)));
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
  }
  order.resize(static_cast<std::size_t>(size));
  // The shuffle leaves the chosen respondents in draw order; sorting gives the promised ascending
  // order.
  std::sort(order.begin(), order.end());
  return order;
}

std::vector<int> subsample_respondents(int population, int size, std::uint64_t seed, int index) {
  // Every subsample index seeds its own generator, so subsample k is the same whichever other
  // subsamples are drawn, and in whatever order.
  ValidityGenerator generator = stream_generator(seed, static_cast<std::uint64_t>(index));
  return sample_respondents(population, size, generator);
}

namespace detail {

void check_rows(const RespondentRows& rows, const char* measure) {
  const std::string where = std::string(measure) + ": ";
  if (rows.respondents < 0) throw ValidityError(where + "a negative number of respondents");
  if (rows.variables < 1) throw ValidityError(where + "no variables");
  if (rows.stride < rows.variables) throw ValidityError(where + "respondents' values overlap (stride below the variables)");
  if (rows.respondents > 0 && rows.first == nullptr) throw ValidityError(where + "no values");
}

void check_clusters(std::span<const int> clusters, int respondents, const char* measure, bool shared_marks) {
  const std::string where = std::string(measure) + ": ";
  if (clusters.size() != static_cast<std::size_t>(respondents)) {
    throw ValidityError(where + std::to_string(clusters.size()) + " cluster numbers for " +
                        std::to_string(respondents) + " respondents");
  }
  // With shared_marks the floor drops from OUTLIER_CLUSTER to NOT_SHARED. Any number below the
  // floor throws, with that number in the message.
  const int lowest = shared_marks ? NOT_SHARED : OUTLIER_CLUSTER;
  for (const int cluster : clusters) {
    if (cluster < lowest) throw ValidityError(where + "cluster number " + std::to_string(cluster));
  }
}

std::vector<int> distinct_clusters(std::span<const int> clusters, int lowest) {
  // Cluster numbers are small: marked in a table, read back in order, without sorting a copy of
  // every respondent's number; any larger number takes the sort below.
  constexpr int MARKED_NUMBERS = 256;
  // The table path needs a non-negative lowest, so every marked number is a valid index; numbers
  // below lowest are skipped before indexing. For clusters {3, 0, 3, 1} and lowest 1, it returns
  // {1, 3}.
  if (lowest >= 0 && std::all_of(clusters.begin(), clusters.end(), [](int c) { return c < MARKED_NUMBERS; })) {
    std::array<bool, MARKED_NUMBERS> present{};
    for (const int cluster : clusters) {
      if (cluster >= lowest) present[static_cast<std::size_t>(cluster)] = true;
    }
    std::vector<int> distinct;
    for (int c = lowest; c < MARKED_NUMBERS; ++c) {
      if (present[static_cast<std::size_t>(c)]) distinct.push_back(c);
    }
    return distinct;
  }
  std::vector<int> distinct;
  for (const int cluster : clusters) {
    if (cluster >= lowest) distinct.push_back(cluster);
  }
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return distinct;
}

void run_validity_parts(int count, int threads, const std::function<void(int)>& part) {
  if (count <= 0) return;
  // threads is clamped to 1..count and the calling thread counts as one of them. So with 1 thread,
  // or a count of 1, no helper starts.
  const int helpers = std::clamp(threads, 1, count) - 1;
  std::atomic<int> next{0};
  std::vector<std::exception_ptr> faults(static_cast<std::size_t>(count));
  auto work = [&] {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        part(i);
      } catch (...) {
        // Each part's exception goes to its own slot, so threads never write the same element, and
        // the remaining parts still run.
        faults[static_cast<std::size_t>(i)] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(helpers));
  for (int t = 0; t < helpers; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads take the same parts: the results do not change
    }
  }
  // The calling thread takes parts too, then joins every helper before any exception is rethrown.
  // No thread is still running a part when this returns.
  work();
  for (std::thread& worker : workers) worker.join();
  // The slots are scanned from part 0, so the exception rethrown is the lowest-numbered part's;
  // the others are dropped.
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
}

}  // namespace detail
}  // namespace korvan
