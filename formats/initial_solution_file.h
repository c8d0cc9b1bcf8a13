// The initial solution file "clusinit.%02d" of the a priori start: whole numbers separated by
// white space, for each respondent in data-file order its respondent number, then its group in
// each solution of the run (0 for none), one line per respondent as written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/owned_file.h"

namespace korvan {

struct InitialSolutionEntry {
  std::int32_t respondent_number = 0;
  std::vector<std::int16_t> groups;  // from the run's min_clusters solution to its max_clusters one
};

std::string initial_solution_file_name(int run_number);

// The file of these entries, one line each ("201 1 3"), lines ended by carriage return and line
// feed.
std::string initial_solution_text(const std::vector<InitialSolutionEntry>& entries);

// What a word gives where a group number is expected.
enum class GroupWord { GROUP, OUT_OF_RANGE, UNREADABLE };

// Reads the file word by word, as free-form whitespace-separated numbers.
class InitialSolutionFile {
 public:
  // Opens "clusinit.%02d" for reading; false (errno says why) when it cannot be opened.
  bool open(int run_number);
  // The next respondent number; nothing at the end of the file or when the next word is not a
  // whole number within 32 bits.
  std::optional<std::int32_t> next_respondent_number();
  // The next group number into `group`: OUT_OF_RANGE for a whole number beyond 16 bits (never
  // wrapped into a group), UNREADABLE at the end of the file or for a word that is no whole number.
  GroupWord next_group(std::int16_t& group);

 private:
  // The next word as a number, or nothing when it is not a whole number within low to high.
  std::optional<long> next(long low, long high, bool& out_of_range);
  OwnedFile file_;
};

}  // namespace korvan
