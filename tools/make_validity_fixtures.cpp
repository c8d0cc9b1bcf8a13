// Writes the three surveys on which clusvalid's reading is checked end to end, each 600
// respondents rating 12 statements, as runs of one batch of 2 to 7 clusters:
//   run 1: three planted segments (250, 200, 150 respondents), well apart;
//   run 2: five moderate segments (150, 130, 120, 110, 90);
//   run 3: no segments: one attitude factor plus noise.
// Values come from a fixed linear congruential sequence and plain arithmetic (a sum of twelve
// uniform draws stands in for a normal one), so the files are the same on every machine.
//
//   make_validity_fixtures FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/labels_file.h"
#include "tools/batch_writer.h"

namespace {

using namespace korvan;

constexpr int RESPONDENTS = 600;
constexpr int STATEMENTS = 12;

class Draws {
 public:
  explicit Draws(std::uint32_t seed) : state_(seed) {}
  // Uniform on [0, 1).
  double unit() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 16777216.0;
  }
  // About normal with mean 0 and standard deviation 1: the centred sum of twelve uniforms.
  double normal() {
    double sum = -6.0;
    for (int i = 0; i < 12; ++i) sum += unit();
    return sum;
  }

 private:
  std::uint32_t state_;
};

// Respondents around the centres, `sizes[s]` of segment s, each rating the centre plus noise.
std::vector<RespondentRecord> segments(const std::vector<std::vector<double>>& centres, const std::vector<int>& sizes,
                                       double noise, std::int32_t first_number, Draws& draws) {
  std::vector<RespondentRecord> records;
  for (std::size_t s = 0; s < centres.size(); ++s) {
    for (int n = 0; n < sizes[s]; ++n) {
      RespondentRecord record{first_number + static_cast<std::int32_t>(records.size()), {}};
      for (const double centre : centres[s]) record.values.push_back(static_cast<float>(centre + noise * draws.normal()));
      records.push_back(record);
    }
  }
  return records;
}

// A centre of 12 ratings about 4: each statement 4 + step times the pattern's -1, 0 or 1.
std::vector<double> centre(const char* pattern, double step) {
  std::vector<double> values;
  for (int j = 0; j < STATEMENTS; ++j) values.push_back(4.0 + step * (pattern[j] == '+' ? 1 : pattern[j] == '-' ? -1 : 0));
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_validity_fixtures FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::vector<std::string> labels;
  for (int j = 1; j <= STATEMENTS; ++j) labels.push_back("Statement " + std::to_string(j));

  Draws draws(25);
  const std::vector<RespondentRecord> three = segments(
      {centre("++++----0000", 1.5), centre("----0000++++", 1.5), centre("0000++++----", 1.5)}, {250, 200, 150}, 0.8,
      1, draws);
  const std::vector<RespondentRecord> five =
      segments({centre("+++0--0+0-0+", 1.2), centre("-0-+0+0-+0+-", 1.2), centre("0+-+-0+0-+-0", 1.2),
                centre("+-0-+0-+0-++", 1.2), centre("-+0+0-+-+0-0", 1.2)},
               {150, 130, 120, 110, 90}, 0.8, 1, draws);
  std::vector<RespondentRecord> none;
  for (int n = 0; n < RESPONDENTS; ++n) {
    const double factor = draws.normal();
    RespondentRecord record{n + 1, {}};
    for (int j = 0; j < STATEMENTS; ++j) {
      record.values.push_back(static_cast<float>(4.0 + 0.9 * factor + 0.8 * draws.normal()));
    }
    none.push_back(record);
  }

  std::vector<RunControl> runs;
  const char* titles[] = {"Three planted segments", "Five moderate segments", "No segments: one factor and noise"};
  for (int run = 1; run <= 3; ++run) {
    RunControl control = default_run(run, titles[run - 1], RESPONDENTS, STATEMENTS);
    control.max_clusters = 7;
    control.min_cluster_size = default_min_cluster_size(RESPONDENTS);
    runs.push_back(control);
  }
  const DataFileHeader header = plain_data_header(STATEMENTS);
  bool ok = write_file(folder + "control.00", control_file_text(runs));
  const std::vector<RespondentRecord>* data[] = {&three, &five, &none};
  for (int run = 1; run <= 3; ++run) {
    const std::string number = "0" + std::to_string(run);
    ok = ok && write_file(folder + "clusdat." + number, data_file_bytes(header, *data[run - 1])) &&
         write_file(folder + "labels." + number, labels_file_text(labels));
  }
  if (!ok) {
    std::fprintf(stderr, "make_validity_fixtures: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
