// Writes the engine benchmarks' generated batch into a folder, for the scripts that time
// clusrun and its peers on it.
//
//   make_bench_batch FOLDER RESPONDENTS VARIABLES MAX_CLUSTERS [RAW_VALUES_FILE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_batch.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: make_bench_batch FOLDER RESPONDENTS VARIABLES MAX_CLUSTERS [RAW_VALUES_FILE]\n");
    return 2;
  }
  const int respondents = std::atoi(argv[2]);
  const int variables = std::atoi(argv[3]);
  const int max_clusters = std::atoi(argv[4]);
  if (respondents < 1 || respondents > 32000 || variables < 1 || variables > 300 || max_clusters < 2 ||
      max_clusters > 10) {
    std::fprintf(stderr, "make_bench_batch: respondents 1 to 32000, variables 1 to 300, clusters 2 to 10\n");
    return 2;
  }
  if (!korvan::write_bench_batch(argv[1], respondents, variables, max_clusters, argc == 6 ? argv[5] : "")) {
    std::fprintf(stderr, "make_bench_batch: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
