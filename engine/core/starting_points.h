// Starting centres of a replication: distance-based (spread-out respondents of one pass),
// hierarchical (complete linkage on a random sample), density-based (the densest respondents
// of a random sample) and a priori (group means of the user's initial solution).
//
// Each start is a computation on what it is given: it neither draws nor ends the program. A
// start that cannot give its centres says why in a StartError, which the driver shows.
#pragma once

#include <optional>

#include "engine/core/clustering_tables.h"
#include "engine/core/engine_random.h"
#include "engine/core/thread_pool.h"
#include "formats/data_file.h"
#include "formats/initial_solution_file.h"

namespace korvan {

// Why a start gave no centres.
enum class StartFault {
  NO_DATA_FILE,            // the data file no longer opens
  DATA_FILE_UNREADABLE,    // the data file no longer holds the records the start reads
  NO_INITIAL_SOLUTION,     // "clusinit.%02d" does not open
  INITIAL_SOLUTION_UNREADABLE,
  RESPONDENT_NUMBERS_DIFFER,
  GROUP_OUT_OF_RANGE,
  EMPTY_GROUP,
};

// Which start met the fault is known to its caller, which names the place on its screen.
struct StartError {
  StartFault fault;

  bool operator==(const StartError&) const = default;
};

// The run's records as a start reads them: N records kept in memory (file order, file bytes),
// and how many complete records the data file itself still holds (nothing when it no longer
// opens). A start reads only the records the file still holds, as a read of the file would.
struct StartRecords {
  const DataRecords* records = nullptr;
  int respondents = 0;         // N
  std::optional<int> in_file;  // complete records now in the data file

  // Records a start may read: the first `readable()` of the N.
  int readable() const;
};

// The closest pair (a < b) of the first `count` centres and its squared distance; among equal
// distances the first pair in scan order ((0, 1), (0, 2), ..., (1, 2), ...) wins.
double closest_centre_pair(const CentreTable& centres, int count, int variables, int& a, int& b);
// The squared distance of a respondent to each of the first `count` centres, into distances
// (32-bit), and the smallest of them.
double distances_to_centres(const CentreTable& centres, const float* values, float* distances,
                            int count, int variables);

// Rows 0 to k - 1 of centres: the first k respondents, each replaced in turn by a later one
// farther from every centre than the closest pair is apart. The distances are formed in parts
// shared by `split`; the centres are the same whatever it is.
[[nodiscard]] std::optional<StartError> distance_based_centres(const StartRecords& data, int k, CentreTable& centres,
                                                               WorkSplitter& split);

// Draws m = min(SAMPLE_SIZE, N) respondents by random keys (N draws of `random`, in the list's
// working tables) and copies them into rows, in file order.
[[nodiscard]] std::optional<StartError> sample_respondents(const StartRecords& data, int sample_size, EngineRandom& random,
                                                           StartTables& tables, SampleTable& rows);

// Rows 0 to k - 1 of centres from the m sample rows, which the merges overwrite; the pair
// matrix is working space.
void hierarchical_centres(SampleTable& rows, int sample_size, int variables, int k, PairMatrix& pairs,
                          CentreTable& centres);
void density_based_centres(const SampleTable& rows, int sample_size, int variables, int k, PairMatrix& similarity,
                           CentreTable& centres);

// The initial solution's words as the a priori start reads them, one after the other.
class InitialSolutionWords {
 public:
  virtual ~InitialSolutionWords() = default;
  // The next respondent number; nothing at the end or for a word that is no such number.
  virtual std::optional<std::int32_t> next_respondent_number() = 0;
  // The next group number into `group`, or why there is none.
  virtual GroupWord next_group(std::int16_t& group) = 0;
};

// The solutions an initial solution gives per respondent, and the variables of the run.
struct SolutionRange {
  int variables = 0;
  int min_clusters = 0;
  int max_clusters = 0;
};

// The group means of the k-cluster column of the initial solution (nullptr when its file does
// not open), into rows 0 to k - 1 of centres; the other rows are set to zero.
[[nodiscard]] std::optional<StartError> a_priori_centres(const StartRecords& data, InitialSolutionWords* initial,
                                                         const SolutionRange& run, int k, CentreTable& centres);

}  // namespace korvan
