// A small study for the typing tool, written into the current folder: run 1 with the solutions
// of 2 and 3 clusters of 126 respondents and five clustering variables. In the solution of 3
// clusters the segments sit at (0, 0), (10, 0) and (0, 10) on v2 and v4, far apart for their
// spread; v1, v3 and v5 are noise. Six respondents are outliers. Made by a fixed generator.
#pragma once

#include <string>
#include <vector>

#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/labels_file.h"
#include "statistics/validity_random.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan::testing {

struct TypingStudy {
  std::vector<int> numbers;                  // respondent numbers
  std::vector<int> segments;                 // in the solution of 3, 0 for an outlier
  std::vector<std::vector<double>> values;   // [respondent][variable]
};

inline TypingStudy write_typing_study() {
  TypingStudy study;
  ValidityGenerator generator(5);
  const double centre[3][2] = {{0, 0}, {10, 0}, {0, 10}};
  std::string respid;
  std::vector<RespondentRecord> records;
  for (int i = 0; i < 126; ++i) {
    const int number = 1001 + i;
    const int segment = i < 6 ? 0 : 1 + (i - 6) % 3;
    std::vector<float> values;
    for (int v = 0; v < 5; ++v) {
      double value = 5.0 * draw_unit(generator);
      if (segment > 0 && v == 1) value = centre[segment - 1][0] + draw_unit(generator) - 0.5;
      if (segment > 0 && v == 3) value = centre[segment - 1][1] + draw_unit(generator) - 0.5;
      values.push_back(static_cast<float>(value));
    }
    study.numbers.push_back(number);
    study.segments.push_back(segment);
    study.values.emplace_back(values.begin(), values.end());
    records.push_back(RespondentRecord{number, values});
    // The solution of 2 joins segments 2 and 3.
    const int two = segment == 0 ? 0 : (segment == 1 ? 1 : 2);
    respid += std::to_string(number) + "  " + std::to_string(two) + "  " + std::to_string(segment) + "\r\n";
  }
  write_text("respid.01", respid);
  write_text("clusdat.01", data_file_bytes(plain_data_header(5), records));
  write_text("labels.01", labels_file_text({"Price matters", "Brand loyal", "Shops online", "Tries new things", "Age"}));
  RunControl run = default_run(1, "Shoppers", 126, 5);
  run.min_clusters = 2;
  run.max_clusters = 3;
  write_text("control.00", control_file_text({run}));
  return study;
}

}  // namespace korvan::testing
