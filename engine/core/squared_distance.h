// Squared Euclidean distance as the engine computes it everywhere: variable by variable in
// variable order, the difference of the two 32-bit values taken in 32 bits, widened, squared
// and summed in 64 bits. The order is fixed so that every machine gives the same bits.
#pragma once

namespace korvan {

inline double squared_distance(const float* a, const float* b, int variables) {
  double sum = 0.0;
  for (int v = 0; v < variables; ++v) {
    const double difference = static_cast<double>(a[v] - b[v]);
    sum += difference * difference;
  }
  return sum;
}

}  // namespace korvan
