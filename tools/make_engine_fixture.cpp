// Writes the small batch on which the engine's reports are checked end to end: run 1 clusters
// twelve respondents (three tight groups and one far outlier) into 2 and 3 clusters with three
// replications and a minimum cluster size of 3; run 2 starts its 2-cluster solution from an
// initial solution file; run 3 clusters eight respondents on a rating, a 0/10 item that every
// cluster holds constant (an infinite F ratio) and an item with the same answer from everyone
// (no F ratio).
//
//   make_engine_fixture FOLDER
#include <cstdio>
#include <string>

#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/initial_solution_file.h"
#include "formats/labels_file.h"
#include "tools/batch_writer.h"

int main(int argc, char** argv) {
  using namespace korvan;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_engine_fixture FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";

  RunControl first = default_run(1, "Fixture run one: outliers, three replications", 500, 2);
  first.max_clusters = 3;
  first.replications = 3;
  first.max_iterations = 20;
  first.min_cluster_size = 3;
  first.outlier_distance = 2;
  const std::vector<RespondentRecord> first_data = {
      {1001, {1, 1}}, {1002, {1, 2}}, {1003, {2, 1}}, {1004, {2, 2}},  // low on both
      {1005, {8, 8}}, {1006, {8, 9}}, {1007, {9, 8}}, {1008, {9, 9}},  // high on both
      {1009, {1, 8}}, {1010, {2, 8}}, {1011, {1, 9}},                  // low, then high
      {1012, {20, 1}},                                                 // far from all
  };

  RunControl second = default_run(2, "Fixture run two: a priori start", 6, 1);
  second.max_clusters = 2;
  second.replications = 1;
  second.start_strategy = 5;
  second.max_iterations = 10;
  second.outlier_distance = 0;
  const std::vector<RespondentRecord> second_data = {
      {201, {1}}, {202, {2}}, {203, {3}}, {204, {10}}, {205, {11}}, {206, {12}},
  };

  // The 2-cluster start: respondents 201 and 202 in group 1, 203 in none, the rest in group 2.
  const std::vector<InitialSolutionEntry> second_start = {
      {201, {1}}, {202, {1}}, {203, {0}}, {204, {2}}, {205, {2}}, {206, {2}},
  };

  RunControl third = default_run(3, "Fixture run three: a separating item and a constant one", 8, 3);
  third.max_clusters = 3;
  third.replications = 2;
  third.max_iterations = 10;
  third.min_cluster_size = 1;
  third.outlier_distance = 0;
  const std::vector<RespondentRecord> third_data = {
      {301, {1, 0, 5}}, {302, {2, 0, 5}}, {303, {3, 0, 5}}, {304, {4, 0, 5}},
      {305, {7, 10, 5}}, {306, {8, 10, 5}}, {307, {9, 10, 5}}, {308, {10, 10, 5}},
  };

  const bool ok = write_file(folder + "control.00", control_file_text({first, second, third})) &&
                  write_file(folder + "clusdat.03", data_file_bytes({0, 0, 0, 3}, third_data)) &&
                  write_file(folder + "labels.03", labels_file_text({"Rating", "Bought the brand (0/10)", "Same for all"})) &&
                  write_file(folder + "clusdat.01", data_file_bytes({0, 1, 0, 2}, first_data)) &&
                  write_file(folder + "labels.01", labels_file_text({"Price sensitivity", "Brand loyalty"})) &&
                  write_file(folder + "clusdat.02", data_file_bytes({1, 1, 1, 1}, second_data)) &&
                  write_file(folder + "labels.02", labels_file_text({"Visits per month"})) &&
                  write_file(folder + "clusinit.02", initial_solution_text(second_start));
  if (!ok) {
    std::fprintf(stderr, "make_engine_fixture: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
