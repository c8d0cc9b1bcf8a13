// The respondent identification file "respid.01" as clustab and clusprof read it: a refusal is
// an AnalysisError that changes nothing; an accepted file holds whole solutions, and the engine's
// writer, given the same respondents and memberships, writes a file that reads back the same.
#include "results/analysis_error.h"
#include "results/run_solutions.h"
#include "formats/data_file.h"
#include "formats/engine_limits.h"
#include "engine/engine_state.h"
#include "formats/file_names.h"
#include "formats/respid_file.h"
#include "engine/solution_links.h"
#include "fuzz/fuzz_support.h"
#include "tools/batch_writer.h"

using namespace korvan;

namespace {

EngineState* engine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  engine = new EngineState;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string text = fuzz::as_string(data, size);
  fuzz::write_bytes("respid.01", text);

  RunSolutions solutions;
  try {
    solutions = read_run_solutions(1);
  } catch (const AnalysisError&) {
    FUZZ_CHECK(fuzz::read_bytes("respid.01") == text);
    FUZZ_CHECK(fuzz::folder_names() == std::vector<std::string>{"respid.01"});
    return 0;
  }
  const int count = solutions.respondent_count();
  const int solution_count = solutions.solution_count();
  FUZZ_CHECK(count > 0 && count <= MAX_RESPONDENTS);
  FUZZ_CHECK(solution_count >= 1 && solution_count <= MAX_CLUSTERS - 1);
  FUZZ_CHECK(solutions.lines.size() == static_cast<std::size_t>(count));
  for (const auto& column : solutions.clusters) {
    FUZZ_CHECK(column.size() == static_cast<std::size_t>(count));
    for (std::int8_t cluster : column) FUZZ_CHECK(cluster >= 0 && cluster <= MAX_CLUSTERS);
  }
  // Any number of clusters for the first solution is either taken or refused with a reason.
  for (int first = 0; first <= MAX_CLUSTERS + 1; ++first) {
    const std::string refusal = first_clusters_refusal(solutions, first);
    if (!refusal.empty()) continue;
    FUZZ_CHECK(first >= 2 && first + solution_count - 1 <= MAX_CLUSTERS);
    RunSolutions fixed = solutions;
    fix_first_clusters(fixed, first);
    FUZZ_CHECK(fixed.solution_with(first) == 0 && fixed.solution_with(first + solution_count - 1) == solution_count - 1);
  }

  // The engine's writer, from a data file of the respondents and the run's solutions in memory.
  std::vector<RespondentRecord> records;
  for (std::int32_t respondent : solutions.respondents) records.push_back({respondent, {}});
  fuzz::write_bytes(data_file_name(1), data_file_bytes(plain_data_header(0), records));
  engine->run.solutions.clear();
  for (int s = 0; s < solution_count; ++s) {
    MembershipArea& area = engine->run.solutions.set(2 + s);
    std::size_t r = 0;
    for (std::int8_t cluster : solutions.clusters[static_cast<std::size_t>(s)]) {
      area[r++] = static_cast<std::uint8_t>(MEMBER_BASE + cluster);
    }
  }
  engine->run.control = default_run(1, "respid", count, 0);
  engine->run.respondents_present = static_cast<std::int16_t>(count);
  fuzz::fresh_console();
  FUZZ_CHECK(!fuzz::refused_on_error_screen([&] { save_respondent_ids(engine->run); }));
  // The engine writes what the format's writer makes of the respondents read.
  std::vector<RespidLine> lines;
  for (int i = 0; i < count; ++i) {
    RespidLine line{solutions.respondents[static_cast<std::size_t>(i)], {}};
    for (const auto& column : solutions.clusters) line.clusters.push_back(column[static_cast<std::size_t>(i)]);
    lines.push_back(line);
  }
  FUZZ_CHECK(fuzz::read_bytes("respid.01") == respid_file_text(lines));
  const RunSolutions again = read_run_solutions(1);
  FUZZ_CHECK(again.respondents == solutions.respondents);
  FUZZ_CHECK(again.clusters == solutions.clusters);
  return 0;
}
