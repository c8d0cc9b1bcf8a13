#include "engine/solution_links.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "output/text_format.h"
#include "output/file_replacement.h"
#include "formats/integer_scan.h"
#include "output/owned_file.h"
#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "formats/membership_file.h"
#include "engine/temporary_files.h"
#include "engine/pair_table.h"
#include "formats/respid_file.h"

namespace korvan {

namespace {

int refuse_tabulation() {
  clear_screen();
  set_cursor(10, 10);
  screen_printf("Cannot read RESPID file.  Tabs not made.");
  set_cursor(12, 10);
  screen_printf("Press any key to continue.");
  get_key();
  return -1;
}

}  // namespace

void relabel_solution(RunState& run, int k) {
  const int n = run.respondents_present;
  MembershipArea renumbered;
  relabelled_members(run.solutions.of(k - 1), run.solutions.of(k), n, k, renumbered);
  run.solutions.set(k) = renumbered;
  const std::string name = id_file_name(k);
  if (!write_membership_file(name, n, renumbered)) temporary_file_write_error(name);
}

std::optional<RespidFault> respondent_ids_text(int run_number, int variables, int respondents,
                                               const SolutionSet& solutions, std::string& text,
                                               const std::function<void(int)>& made, const DataRecords* kept) {
  std::vector<const MembershipArea*> columns;
  for (int clusters = 1; clusters <= MAX_CLUSTERS; ++clusters) {
    if (solutions.has(clusters)) columns.push_back(&solutions.of(clusters));
  }
  // The respondent numbers of the records the run keeps, once the file is seen to hold them
  // still, as a pass would meet it; else read from the file now.
  const bool in_memory = kept && kept->count >= respondents && kept->variables == variables;
  if (in_memory) {
    switch (check_records_present(run_number, variables, respondents)) {
      case RecordsPresence::NOT_OPENED:
        return RespidFault::NO_DATA_FILE;
      case RecordsPresence::SHORT:
        return RespidFault::DATA_FILE_UNREADABLE;
      case RecordsPresence::PRESENT:
        break;
    }
  }
  DataFile data;
  if (!in_memory) {
    if (!data.open(run_number)) return RespidFault::NO_DATA_FILE;
    DataFileHeader header;
    data.read_data_header(header);
  }
  float values[MAX_VARIABLES];
  std::int32_t respondent_id = 0;
  text.clear();
  text.reserve(static_cast<std::size_t>(std::max(respondents, 0)) * (9 + 3 * columns.size()));
  std::vector<std::int8_t> clusters(columns.size());
  for (int j = 0; j < respondents; ++j) {
    if (in_memory) {
      std::memcpy(&respondent_id, kept->floats.data() + static_cast<std::ptrdiff_t>(j) * kept->stride(),
                  sizeof respondent_id);
    } else if (data.read_respondent(variables, values, respondent_id) < 1) {
      return RespidFault::DATA_FILE_UNREADABLE;
    }
    for (std::size_t s = 0; s < columns.size(); ++s) {
      const std::uint8_t byte = (*columns[s])[static_cast<std::size_t>(j)];
      clusters[s] = static_cast<std::int8_t>(static_cast<std::uint8_t>(byte - MEMBER_BASE));
    }
    append_respid_line(text, respondent_id, clusters);
    made(j + 1);
  }
  return std::nullopt;
}

void save_respondent_ids(const RunState& run) {
  const RunControl& control = run.control;
  clear_line_from(10, 0);
  set_cursor(10, 24);
  screen_printf("Saving Respondent Identification.\n");

  // Built whole, then put in place of the old file at once: a run that ends halfway leaves the
  // old file whole, never a part of the new one.
  std::string respid;
  const auto fault = respondent_ids_text(
      control.run_number, control.variables, run.respondents_present, run.solutions, respid,
      [](int made) {
        set_cursor(12, 37);
        screen_printf("%6d", made);
      },
      run.data.get());
  if (fault == RespidFault::NO_DATA_FILE) data_file_error(1, LOCATION_RESPID_OPEN);
  if (fault == RespidFault::DATA_FILE_UNREADABLE) data_file_error(2, LOCATION_RESPID_RECORD);
  const std::string name = respid_file_name(control.run_number);
  if (!replace_file_contents(name, respid)) {
    const std::string error = std::strerror(errno);
    const std::string refusal = output_path_refusal(resolved_output_path(name));
    output_file_error(name, refusal.empty() ? error : refusal);
  }
  clear_line_from(10, 24);
  clear_line_from(12, 37);
}

int tabulate_solutions(RunState& run, BatchPages& pages) {
  clear_screen();
  set_cursor(0, 0);
  std::string text;
  {
    const OwnedFile file = open_owned_file(respid_file_name(run.control.run_number), "rb");
    if (!file) return refuse_tabulation();
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
  }

  // The first line (at most 79 characters) tells how many solutions each line holds.
  const std::string_view all(text);
  if (all.empty()) return -1;
  const std::string_view first = all.substr(0, std::min(all.find('\n'), std::size_t{79}));
  std::size_t pos = 0;
  int items = 0;
  while (items < 10 && scan_integer(first, pos)) ++items;
  const int solutions = items - 1;
  if (solutions < 2) return -1;

  // The numbers as one stream, line ends being blanks, until the first text that is no number
  // or a respondent cut short.
  std::array<PairTable, MAX_CLUSTERS> pairs{};
  pos = 0;
  for (;;) {
    if (!scan_integer(all, pos)) break;
    std::array<long, MAX_CLUSTERS> cluster{};
    bool complete = true;
    for (int s = 0; s < solutions && complete; ++s) {
      const auto value = scan_integer(all, pos);
      if (!value) complete = false;
      else cluster[static_cast<std::size_t>(s)] = *value;
    }
    if (!complete) break;
    for (int s = 0; s < solutions; ++s) {
      // A hand-edited file may hold anything; a number that is no cluster makes no table.
      if (cluster[static_cast<std::size_t>(s)] < 0 || cluster[static_cast<std::size_t>(s)] > MAX_CLUSTERS) {
        return refuse_tabulation();
      }
    }
    for (int p = 0; p + 1 < solutions; ++p) {
      pairs[static_cast<std::size_t>(p)].add(static_cast<int>(cluster[static_cast<std::size_t>(p)]),
                                             static_cast<int>(cluster[static_cast<std::size_t>(p + 1)]));
    }
  }

  // Highest cluster number of each solution, from the pairs' row totals; the last solution is
  // taken to have one cluster more than the one before it.
  std::array<int, MAX_CLUSTERS + 1> highest{};
  for (int p = 0; p + 1 < solutions; ++p) {
    for (int a = 0; a <= MAX_CLUSTERS; ++a) {
      if (pairs[static_cast<std::size_t>(p)].row_totals[static_cast<std::size_t>(a)] != 0) {
        highest[static_cast<std::size_t>(p)] = a;
        highest[static_cast<std::size_t>(p + 1)] = std::min(a + 1, MAX_CLUSTERS);
      }
    }
  }

  for (int p = 0; p + 1 < solutions; ++p) {
    screen_printf("%s", pair_table_text(pairs[static_cast<std::size_t>(p)], highest[static_cast<std::size_t>(p)],
                                        highest[static_cast<std::size_t>(p + 1)], false).c_str());
    if (run.control.pause_each_screen) {
      flush_keys();
      screen_printf("\n       Press any key to continue.\n");
      get_key();
    }
  }
  report_page_break(pages.pager, run.clusout, highest[static_cast<std::size_t>(solutions - 2)] + 7,
                    run.control.lines_per_page);
  for (int p = 0; p + 1 < solutions; ++p) {
    run.clusout.printf("%s", pair_table_text(pairs[static_cast<std::size_t>(p)], highest[static_cast<std::size_t>(p)],
                                                highest[static_cast<std::size_t>(p + 1)], true).c_str());
  }
  return 1;
}

}  // namespace korvan
