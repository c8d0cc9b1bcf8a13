// What the validity measures take in: the respondents' values as rows of 32-bit floats, where
// they stand in memory (the engine's records, a reference set), and partitions as one cluster
// number per respondent. The measures never read files or draw screens; a fault in what they
// are given is thrown as ValidityError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvan {

// A fault in the inputs of a validity measure (sizes that do not match, a negative cluster
// number, a data set too small for the measure) or in what a clustering callback returned.
class ValidityError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The values of `respondents` respondents, `variables` 32-bit floats each: respondent n's values
// start at first + n * stride. The engine's records (a respondent number before the values)
// are seen through this without a copy: first = floats + 1, stride = 1 + variables.
struct RespondentRows {
  const float* first = nullptr;
  int respondents = 0;
  int variables = 0;
  std::ptrdiff_t stride = 0;  // floats from one respondent's values to the next's

  const float* row(int n) const { return first + static_cast<std::ptrdiff_t>(n) * stride; }
};

// Rows packed one after another (stride = variables).
inline RespondentRows packed_rows(const std::vector<float>& values, int respondents, int variables) {
  return RespondentRows{values.data(), respondents, variables, variables};
}

// Cluster numbers: 1 and up for the clusters, OUTLIER_CLUSTER (0) for a respondent the
// solution leaves unclassified. NOT_SHARED marks a respondent that a partition of a subsample
// does not hold; only the partition agreement measures accept it.
inline constexpr int OUTLIER_CLUSTER = 0;
inline constexpr int NOT_SHARED = -1;

// The engine's membership bytes hold 64 plus the cluster number (64 alone for an outlier).
std::vector<int> clusters_of_membership(std::span<const std::uint8_t> membership);

// The seed of every measure that draws random numbers, unless the caller gives another.
inline constexpr std::uint64_t DEFAULT_VALIDITY_SEED = 20070601;

namespace detail {

// Throws ValidityError unless the rows can be read: a pointer where there are respondents,
// at least one variable, and a stride of at least the variables.
void check_rows(const RespondentRows& rows, const char* measure);
// Throws ValidityError unless `clusters` holds one cluster number per respondent, each
// OUTLIER_CLUSTER or more (or NOT_SHARED where `shared_marks` allows it).
void check_clusters(std::span<const int> clusters, int respondents, const char* measure, bool shared_marks = false);

// The distinct cluster numbers at least `lowest`, ascending.
std::vector<int> distinct_clusters(std::span<const int> clusters, int lowest);

}  // namespace detail
}  // namespace korvan
