/*
 * Builds a repeatable benchmark batch: each respondent's values come from a fixed-seed linear
 * congruential generator plus a segment bonus, then go out as the data, labels and control files.
 * When asked, it also writes the same floats raw. It returns false as soon as any write fails.
 */
#include "bench/bench_batch.h"

#include <bit>
#include <cstring>
#include <vector>

#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/labels_file.h"
#include "tools/batch_writer.h"

namespace korvan {

bool write_bench_batch(const std::string& folder, int respondents, int variables, int max_clusters,
                       const std::string& raw_values) {
  static_assert(std::endian::native == std::endian::little, "the raw values are written as they lie in memory");
  std::vector<RespondentRecord> records;
  std::string raw;
  // A fixed seed, so every call with the same arguments writes the same bytes.
  std::uint32_t state = 11;
  for (int r = 0; r < respondents; ++r) {
    RespondentRecord record{r + 1, {}};
    record.values.reserve(static_cast<std::size_t>(variables));
    for (int v = 0; v < variables; ++v) {
      state = state * 1664525u + 1013904223u;
      // Six segments, each high on its own band of variables, with noise.
      const float segment_bonus = (v * 6 / variables) == r % 6 ? 3.0f : 0.0f;
      // The top 24 bits over 2^24 give noise in [0, 4). For example, with 300 variables, v = 150
      // falls in band 150*6/300 = 3, so respondents 3, 9, 15 and so on get the bonus of 3 there.
      record.values.push_back(segment_bonus + static_cast<float>(state >> 8) / 16777216.0f * 4.0f);
    }
    if (!raw_values.empty()) {
      raw.append(reinterpret_cast<const char*>(record.values.data()), record.values.size() * sizeof(float));
    }
    records.push_back(std::move(record));
  }
  std::vector<std::string> labels;
  for (int v = 1; v <= variables; ++v) labels.push_back("Variable " + std::to_string(v));
  RunControl run = default_run(1, "Benchmark run", respondents, variables);
  run.replications = 10;
  run.max_clusters = static_cast<std::int16_t>(max_clusters);
  const std::string prefix = folder.empty() ? std::string() : folder + "/";
  // The writes short-circuit at the first failure, and the raw values go to `raw_values` as given,
  // not under `folder`.
  return write_file(prefix + "clusdat.01", data_file_bytes(plain_data_header(variables), records)) &&
         write_file(prefix + "labels.01", labels_file_text(labels)) &&
         write_file(prefix + "control.00", control_file_text({run})) &&
         (raw_values.empty() || write_file(raw_values, raw));
}

}  // namespace korvan
