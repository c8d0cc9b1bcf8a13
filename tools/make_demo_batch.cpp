// Writes the demo batch into a folder: a survey of 300 respondents rating 10 statements about
// eating out on a 1 to 7 scale, drawn from three segments plus a few erratic respondents, with
// its labels file and a control file of one run.
//
//   make_demo_batch FOLDER
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/labels_file.h"
#include "tools/batch_writer.h"

namespace {

using namespace korvan;

const std::vector<std::string> STATEMENTS = {
    "Price matters most",       "Likes trying new dishes",  "Eats out with children",
    "Prefers healthy menus",    "Values fast service",      "Reads restaurant reviews",
    "Orders delivery often",    "Enjoys fine dining",       "Uses loyalty programs",
    "Eats out on weekdays",
};

// Mean rating of each statement in each segment: bargain families, food explorers, busy workers.
const std::vector<std::vector<double>> SEGMENT_MEANS = {
    {6.2, 2.5, 6.0, 3.5, 4.5, 3.0, 3.5, 1.8, 6.0, 2.5},
    {3.0, 6.3, 2.5, 5.0, 2.8, 6.0, 2.5, 5.8, 2.8, 3.5},
    {4.0, 3.5, 2.2, 4.5, 6.4, 3.2, 6.1, 2.5, 4.0, 6.2},
};

float rating(double mean, double spread, std::mt19937& generator) {
  // Box-Muller on the generator's raw numbers, so that every library makes the same file.
  const double u1 = (static_cast<double>(generator()) + 1.0) / 4294967297.0;
  const double u2 = static_cast<double>(generator()) / 4294967296.0;
  const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  const double value = std::round(mean + spread * normal);
  return static_cast<float>(value < 1.0 ? 1.0 : (value > 7.0 ? 7.0 : value));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_batch FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::mt19937 generator(20261214u);
  std::vector<RespondentRecord> records;
  const int respondents = 300;
  for (int r = 0; r < respondents; ++r) {
    RespondentRecord record;
    record.respondent_number = 100001 + r * 7;
    const bool erratic = r % 60 == 59;
    const auto& means = SEGMENT_MEANS[static_cast<std::size_t>(r % 3)];
    for (double mean : means) record.values.push_back(rating(erratic ? 4.0 : mean, erratic ? 3.0 : 0.9, generator));
    records.push_back(record);
  }
  RunControl run = default_run(1, "Demo: eating-out survey, 300 respondents", 500,
                               static_cast<int>(STATEMENTS.size()));
  run.max_clusters = 5;
  const bool ok = write_file(folder + "clusdat.01",
                             data_file_bytes(plain_data_header(STATEMENTS.size()), records)) &&
                  write_file(folder + "labels.01", labels_file_text(STATEMENTS)) &&
                  write_file(folder + "control.00", control_file_text({run}));
  if (!ok) {
    std::fprintf(stderr, "make_demo_batch: cannot write the demo batch into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
