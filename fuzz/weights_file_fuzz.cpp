// The respondent weights file "weights.%02d" through parse_weights_file: any bytes are read or
// refused with a WeightsFileError, never anything worse; an accepted file weighs every respondent
// by a finite number above 0, and weights_file_bytes writes exactly the bytes it was read from.
#include <cmath>

#include "formats/weights_file.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::as_string(data, size);
  WeightsFile file;
  try {
    file = parse_weights_file(bytes);
  } catch (const WeightsFileError&) {
    return 0;
  }
  for (const double weight : file.weights) FUZZ_CHECK(weight > 0.0 && std::isfinite(weight));
  FUZZ_CHECK(weights_file_bytes(file) == bytes);
  return 0;
}
