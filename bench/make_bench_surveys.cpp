// Writes the large survey files of bench/companion_memory, the same bytes on every machine:
//
//   make_bench_surveys long FILE ROWS COLUMNS   a CSV: resp_id and v1 ... vCOLUMNS, ratings 1 to 7
//   make_bench_surveys wide FILE ROWS COLUMNS   a CSV of a survey's other variables: resp_id,
//                                               ratings q1 ..., then five texts (region) and five
//                                               amounts (income), a few cells left empty
//   make_bench_surveys zsav FILE ROWS COLUMNS   the ratings of `long` as an SPSS .zsav, written by
//                                               the programs' own SPSS writer
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "survey/stat_survey.h"
#include "survey/stat_survey_writing.h"

namespace {

// splitmix64: a fixed stream of numbers from a seed.
struct Draws {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int rating(long respondent) { return 1 + static_cast<int>((next() % 5 + static_cast<std::uint64_t>(respondent % 3)) % 7); }
};

const char* const REGIONS[] = {"North", "South", "East", "West"};

int write_csv(const std::string& kind, const std::string& path, long rows, long columns) {
  std::ofstream out(path, std::ios::binary);
  Draws draws{1};
  const bool wide = kind == "wide";
  const long ratings = wide ? columns - 10 : columns;
  std::string line = "resp_id";
  for (long c = 1; c <= ratings; ++c) line += (wide ? ",q" : ",v") + std::to_string(c);
  if (wide) {
    for (int c = 1; c <= 5; ++c) line += ",region" + std::to_string(c);
    for (int c = 1; c <= 5; ++c) line += ",income" + std::to_string(c);
  }
  out << line << '\n';
  for (long r = 0; r < rows; ++r) {
    line = std::to_string(100001 + r);
    for (long c = 0; c < ratings; ++c) {
      line += ',';
      if (!wide || draws.next() % 50 != 0) line += static_cast<char>('0' + draws.rating(r));
    }
    if (wide) {
      for (int c = 0; c < 5; ++c) (line += ',') += REGIONS[draws.next() % 4];
      for (int c = 0; c < 5; ++c) {
        const std::uint64_t cents = draws.next() % 20000000;
        line += ',' + std::to_string(cents / 100) + '.' + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
      }
    }
    out << line << '\n';
  }
  out.close();
  return out ? 0 : 1;
}

int write_zsav(const std::string& path, long rows, long columns) {
  korvan::StatSurvey survey;
  survey.format = korvan::StatFormat::ZSAV;
  Draws draws{1};
  for (long c = 0; c <= columns; ++c) {
    korvan::StatVariable variable;
    variable.name = c == 0 ? "resp_id" : "v" + std::to_string(c);
    variable.format = c == 0 ? "F8.0" : "F1.0";
    survey.variables.push_back(variable);
  }
  survey.columns.resize(survey.variables.size());
  for (long r = 0; r < rows; ++r) {
    survey.columns[0].numbers.push_back(static_cast<double>(100001 + r));
    for (long c = 1; c <= columns; ++c) survey.columns[static_cast<std::size_t>(c)].numbers.push_back(draws.rating(r));
  }
  survey.row_count = static_cast<std::size_t>(rows);
  const std::string bytes = korvan::sav_file_bytes(survey, std::time_t{0});
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_bench_surveys long|wide|zsav FILE ROWS COLUMNS\n");
    return 2;
  }
  const std::string kind = argv[1];
  const long rows = std::stol(argv[3]);
  const long columns = std::stol(argv[4]);
  if (kind == "zsav") return write_zsav(argv[2], rows, columns);
  if (kind == "long" || kind == "wide") return write_csv(kind, argv[2], rows, columns);
  std::fprintf(stderr, "make_bench_surveys: unknown kind %s\n", argv[1]);
  return 2;
}
