// Writes the demo survey export, tools/demo/survey.csv: 600 shoppers of a grocery study rating
// 12 statements on a 1 to 7 scale, drawn from four segments plus a few erratic respondents, with
// their gender, age (a few left blank, as real exports have) and region. Made once with a fixed
// seed and committed; the demo prepares its data files from it with clusprep.
//
// With a second file it also writes tools/demo/survey_weighted.csv: the same rows with a column
// `weight`, as a panel would deliver them after oversampling the East and the under-30s: each
// respondent's design weight (0.5 in the East, 0.6 under 30 where the age is known, their product
// for both) times a non-response adjustment of 0.85 to 1.15 drawn from a random stream of its own,
// so that the first file stays as it was.
//
//   make_demo_survey FILE [WEIGHTED_FILE]
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> STATEMENTS = {
    "Compare prices before buying", "Buy store brands",          "Use coupons and offers",
    "Prefer organic produce",       "Pay more for quality",       "Read ingredient labels",
    "Shop online for groceries",    "Buy ready-made meals",       "Shop close to home or work",
    "Enjoy cooking from scratch",   "Loyal to favourite brands",  "Like trying new products",
};

struct Segment {
  double share;
  std::vector<double> means;
  double women;    // share of women
  double age;      // mean age
  std::vector<double> regions;  // North, South, East, West
};

// Price hunters, quality seekers, convenience shoppers, traditional cooks.
const std::vector<Segment> SEGMENTS = {
    {0.34, {6.3, 6.0, 6.2, 2.5, 2.2, 3.0, 3.0, 3.5, 4.5, 3.5, 2.5, 3.0}, 0.55, 41, {0.30, 0.30, 0.20, 0.20}},
    {0.25, {2.8, 2.5, 2.5, 6.2, 6.4, 6.0, 3.0, 2.0, 3.5, 5.8, 4.5, 5.0}, 0.60, 46, {0.20, 0.20, 0.25, 0.35}},
    {0.23, {3.0, 4.0, 3.0, 3.0, 4.0, 2.5, 6.2, 6.0, 6.3, 2.0, 3.5, 4.0}, 0.45, 33, {0.15, 0.15, 0.50, 0.20}},
    {0.18, {4.5, 3.0, 4.0, 3.5, 4.5, 4.0, 1.8, 2.5, 4.0, 5.5, 6.3, 2.0}, 0.50, 61, {0.35, 0.35, 0.10, 0.20}},
};
const std::vector<std::string> REGIONS = {"North", "South", "East", "West"};

// Uniform in [0, 1) from the generator's raw numbers, so that every library makes the same file.
double uniform(std::mt19937& generator) { return static_cast<double>(generator()) / 4294967296.0; }

double normal(std::mt19937& generator) {
  const double u1 = (static_cast<double>(generator()) + 1.0) / 4294967297.0;
  const double u2 = uniform(generator);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

int pick(const std::vector<double>& shares, std::mt19937& generator) {
  double u = uniform(generator);
  for (std::size_t i = 0; i + 1 < shares.size(); ++i) {
    if (u < shares[i]) return static_cast<int>(i);
    u -= shares[i];
  }
  return static_cast<int>(shares.size()) - 1;
}

int rating(double mean, double spread, std::mt19937& generator) {
  const double value = std::round(mean + spread * normal(generator));
  return static_cast<int>(value < 1.0 ? 1.0 : (value > 7.0 ? 7.0 : value));
}

// A line of both files: the survey's cells as they are written, then the line end.
struct Line {
  std::string cells;
  void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

void Line::add(const char* format, ...) {
  char piece[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (length > 0) cells.append(piece, static_cast<std::size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_demo_survey FILE [WEIGHTED_FILE]\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  std::FILE* weighted = argc == 3 ? std::fopen(argv[2], "wb") : nullptr;
  if (!out || (argc == 3 && !weighted)) {
    std::fprintf(stderr, "make_demo_survey: cannot write %s\n", !out ? argv[1] : argv[2]);
    return 1;
  }
  std::mt19937 generator(20260607u);
  std::mt19937 adjustments(20261215u);  // the weights' own stream
  Line header;
  header.add("resp_id,gender,age,region");
  for (const std::string& statement : STATEMENTS) header.add(",%s", statement.c_str());
  std::fprintf(out, "%s\r\n", header.cells.c_str());
  if (weighted) std::fprintf(weighted, "%s,weight\r\n", header.cells.c_str());
  std::vector<double> shares;
  for (const Segment& segment : SEGMENTS) shares.push_back(segment.share);
  int respondent = 20000;
  for (int r = 0; r < 600; ++r) {
    respondent += 1 + static_cast<int>(uniform(generator) * 9.0);
    const Segment& segment = SEGMENTS[static_cast<std::size_t>(pick(shares, generator))];
    const bool erratic = uniform(generator) < 0.04;
    const char* gender = uniform(generator) < segment.women ? "F" : "M";
    const int age = std::max(18, std::min(84, static_cast<int>(std::round(segment.age + 12.0 * normal(generator)))));
    const bool age_left_blank = uniform(generator) < 0.02;
    const std::string& region = REGIONS[static_cast<std::size_t>(pick(segment.regions, generator))];
    Line line;
    line.add("%d,%s,", respondent, gender);
    if (!age_left_blank) line.add("%d", age);
    line.add(",%s", region.c_str());
    for (double mean : segment.means) line.add(",%d", rating(erratic ? 4.0 : mean, erratic ? 2.5 : 0.9, generator));
    std::fprintf(out, "%s\r\n", line.cells.c_str());
    if (weighted) {
      const double design = (region == "East" ? 0.5 : 1.0) * (!age_left_blank && age < 30 ? 0.6 : 1.0);
      std::fprintf(weighted, "%s,%.4f\r\n", line.cells.c_str(), design * (0.85 + 0.3 * uniform(adjustments)));
    }
  }
  const bool closed = std::fclose(out) == 0;
  return closed && (!weighted || std::fclose(weighted) == 0) ? 0 : 1;
}
