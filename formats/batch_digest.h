// Which batch a run's files come from: the SHA-256 digests of its record "solutions.%02d.json"
// and its respondent identification file "respid.%02d", as the engine left them. A file made
// from the run (the profile record) keeps the pair it was made from, so that a program reading
// both can tell when a later batch has rewritten the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// The SHA-256 digest of `bytes` (FIPS 180-4) as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

struct RunBatch {
  std::string solutions_sha256;  // of solutions.NN.json
  std::string respid_sha256;     // of respid.NN
  bool operator==(const RunBatch&) const = default;
};

// The batch of the run's files in the current folder, or nothing when either file is missing
// or cannot be read.
std::optional<RunBatch> run_batch_in_folder(int run_number);

}  // namespace korvan
