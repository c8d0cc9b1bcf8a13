/*
 * Reclassifies respondents for one replication. Each pass reads every respondent from the run's
 * data file in blocks, assigns each one to its nearest centre, and rebuilds each centre as the
 * mean of its members. Passes stop when no membership changes or the iteration limit is reached.
 * From the second pass on, respondents further than the average distance times outlier_distance
 * become outliers (cluster 0) and do not feed the centres. nearest_centres chooses a fixed-size
 * template for k = 1 to 10. The final memberships are written as the replication's group file.
 */
#include "engine/reclassification.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "console/program_end.h"
#include "console/screen.h"
#include "engine/data_file.h"
#include "engine/engine_fail.h"
#include "engine/file_names.h"

namespace korvan {

namespace {

// Centres stored variable by variable, K values side by side, so that the distance sums of all
// K centres advance together (the compiler vectorises across centres) while each single sum
// still adds its variables in variable order.
template <int K>
void nearest_of(const CentreTable& centres, int variables, const float* values, int count, int stride,
                std::int16_t* nearest, double* distance) {
  // Static storage is refilled at every call, and only rows 0 to variables - 1 are used.
  static float by_variable[MAX_VARIABLES][K];
  for (int v = 0; v < variables; ++v) {
    for (int c = 0; c < K; ++c) by_variable[v][c] = centres[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)];
  }
  for (int n = 0; n < count; ++n) {
    const float* x = values + static_cast<std::ptrdiff_t>(n) * stride;
    double sums[K] = {};
    for (int v = 0; v < variables; ++v) {
      const float value = x[v];
      for (int c = 0; c < K; ++c) {
        // The difference is taken in float and only then widened, so each term matches a float
        // subtraction.
        const double difference = static_cast<double>(value - by_variable[v][c]);
        sums[c] += difference * difference;
      }
    }
    // The first centre is the first candidate, so every respondent has a nearest centre
    // however far it lies; only a strictly smaller distance replaces it.
    int best = 0;
    for (int c = 1; c < K; ++c) {
      if (sums[c] < sums[best]) best = c;
    }
    nearest[n] = static_cast<std::int16_t>(best);
    distance[n] = sums[best];
  }
}

// The fold runs only the instance whose K equals k; for k outside 1 to 10, nothing runs and
// nearest and distance are left unwritten.
template <int... Ks>
void dispatch_nearest(std::integer_sequence<int, Ks...>, int k, const CentreTable& centres, int variables,
                      const float* values, int count, int stride, std::int16_t* nearest, double* distance) {
  ((k == Ks ? (nearest_of<Ks>(centres, variables, values, count, stride, nearest, distance), true) : false) || ...);
}

void write_group_file(const EngineState& engine, int replication) {
  // Group files are numbered from 1, one above the replication index.
  const std::string name = group_file_name(replication + 1);
  std::FILE* file = std::fopen(name.c_str(), "wb");
  const auto n = static_cast<std::size_t>(engine.respondents_present);
  std::array<std::uint8_t, MAX_RESPONDENTS> bytes;
  // Stores members as cluster codes offset by MEMBER_BASE, the same layout the membership readers
  // check.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(MEMBER_BASE + engine.members_a[i]);
  // A file that failed to open counts as neither written nor closed, so it reaches the same
  // failure.
  const bool written = file && std::fwrite(bytes.data(), 1, n, file) == n;
  const bool closed = file && std::fclose(file) == 0;
  if (!written || !closed) {
    // Without its group file the replication could not be compared: say so now.
    engine_fail_boxed(11, 17, {{12, "THERE IS AN ERROR WRITING A TEMPORARY GROUP FILE."}, {13, name + "."}});
  }
}

}  // namespace

void nearest_centres(const CentreTable& centres, int k, int variables, const float* values, int count,
                     int stride, std::int16_t* nearest, double* distance) {
  dispatch_nearest(std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10>{}, k, centres, variables, values,
                   count, stride, nearest, distance);
}

ReclassifyResult reclassify(EngineState& engine, int replication, int k) {
  const int n = engine.respondents_present;
  const int variables = engine.run.variables;
  const int outlier_distance = engine.run.outlier_distance;
  // Because every slot starts as NOT_CLASSIFIED, the first pass counts every respondent as
  // changed, and its "Classified" figure equals n.
  std::fill(engine.members_a.begin(), engine.members_a.begin() + n, NOT_CLASSIFIED);

  DataFile file;
  if (!file.open(engine.run.run_number)) data_file_error(1, LOCATION_RECLASSIFY_OPEN);

  // The first pass classifies everyone: no distance exceeds an infinite threshold.
  double threshold = std::numeric_limits<double>::infinity();
  ReclassifyResult result;
  int pass = 0;
  bool settled = false;
  constexpr int BLOCK = 256;
  static float block_values[BLOCK][MAX_VARIABLES];
  std::int16_t nearest[BLOCK];
  double distance[BLOCK];
  for (pass = 0; pass < engine.run.max_iterations; ++pass) {
    std::array<int, MAX_CLUSTERS + 1> counts{};
    for (int c = 0; c < k; ++c) {
      std::fill(engine.centre_sums[static_cast<std::size_t>(c)].begin(),
                engine.centre_sums[static_cast<std::size_t>(c)].begin() + variables, 0.0f);
    }
    // The data header is read again on every pass to bring the file back to its first respondent
    // record.
    file.rewind();
    file.read_data_header(engine.header);
    double total_distance = 0.0;
    int outliers = 0;
    int changed = 0;
    for (int start = 0; start < n; start += BLOCK) {
      const int count = std::min(BLOCK, n - start);
      for (int i = 0; i < count; ++i) {
        if (file.read_respondent(variables, block_values[i], engine.respondent_id) != 1) {
          data_file_error(2, LOCATION_RECLASSIFY_RECORD);
        }
      }
      // The stride is MAX_VARIABLES because each block row is that wide, whatever the run's
      // variable count.
      nearest_centres(engine.centres, k, variables, &block_values[0][0], count, MAX_VARIABLES, nearest, distance);
      for (int i = 0; i < count; ++i) {
        total_distance += distance[i];
        int cluster = nearest[i] + 1;
        // An outlier_distance of zero turns outliers off altogether.
        if (outlier_distance != 0 && distance[i] > threshold) {
          cluster = 0;
          ++outliers;
        }
        std::uint8_t& member = engine.members_a[static_cast<std::size_t>(start + i)];
        if (member != cluster) ++changed;
        member = static_cast<std::uint8_t>(cluster);
        // Outliers count toward total_distance, but their values are added to no centre.
        if (cluster == 0) continue;
        auto& sums = engine.centre_sums[static_cast<std::size_t>(cluster - 1)];
        for (int v = 0; v < variables; ++v) sums[static_cast<std::size_t>(v)] += block_values[i][v];
        ++counts[static_cast<std::size_t>(cluster)];
      }
    }
    // This sets the threshold for the next pass: a total of 500 over n = 100 gives 5, and with
    // outlier_distance 3 the threshold becomes 15.
    threshold = (total_distance / n) * outlier_distance;

    // The search starts from MAX_RESPONDENTS, so the smallest cluster's size replaces it. An empty
    // cluster yields 0.
    int smallest = MAX_RESPONDENTS;
    for (int c = 0; c < k; ++c) {
      const int members = counts[static_cast<std::size_t>(c + 1)];
      auto& centre = engine.centres[static_cast<std::size_t>(c)];
      const auto& sums = engine.centre_sums[static_cast<std::size_t>(c)];
      for (int v = 0; v < variables; ++v) {
        // A cluster left without members gets an all-zero centre.
        centre[static_cast<std::size_t>(v)] =
            members ? sums[static_cast<std::size_t>(v)] / static_cast<float>(members) : 0.0f;
      }
      smallest = std::min(smallest, members);
    }
    // The result keeps only the last pass's figures.
    result.smallest_cluster = static_cast<std::int16_t>(smallest);
    result.outliers = static_cast<std::int16_t>(outliers);

    clear_line_from(3, 35);
    set_cursor(3, 35);
    if (pass == 0) {
      screen_printf("Classified %d individuals", changed);
    } else {
      screen_printf("Iteration %2d: Reclassified %5d", pass, changed);
    }
    clear_line_from(4, 35);
    set_cursor(4, 35);
    if (outlier_distance != 0) screen_printf("              Outliers:    %5d", outliers);
    present_screen();

    if (changed == 0) {
      settled = true;
      break;
    }
    // End is checked only between passes, and only when a key is already waiting, so a pass is
    // never interrupted.
    if (key_waiting() && get_key() == KEY_END) {
      leave_engine_screen();
      end_program(0);
    }
  }
  // Each replication's iteration count takes a four-character column, starting at column 32.
  set_cursor(6, 32 + 4 * replication);
  // A settled run shows the index of the pass that changed nothing; otherwise it shows the
  // iteration limit.
  screen_printf("%4d", settled ? pass : static_cast<int>(engine.run.max_iterations));
  file.close();
  write_group_file(engine, replication);
  return result;
}

}  // namespace korvan
