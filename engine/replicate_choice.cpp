#include "engine/replicate_choice.h"

#include <cstdio>
#include <string>

#include "console/screen.h"
#include "output/text_format.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "formats/membership_file.h"
#include "engine/temporary_files.h"

namespace korvan {

namespace {

// The minimum-size sentence, shown and written only when a minimum above 1 was asked for.
std::string minimum_size_sentence(bool qualified, int minimum) {
  if (!qualified) return "No solution has at least the desired minimum group size.";
  return string_printf("Among solutions with smallest group at least as large as  %d,", minimum);
}

// The small differences between the comparison table on the screen and in the main report.
struct ComparisonLayout {
  const char* row_start;      // before the replication number of a row
  const char* row_end;        // after it
  const char* before_average;  // the report leaves an empty line before the averages
  const char* average_label;
  const char* size_label;
};

constexpr ComparisonLayout SCREEN_LAYOUT{"\n  ", " ", "\n", " AVG  ", " MinSize "};
constexpr ComparisonLayout REPORT_LAYOUT{"\n", "  ", "\n\n", " AVG ", " MinSize"};

// The agreement table with its averages and smallest cluster sizes, ending with a line end.
std::string comparison_table(const ReplicateComparison& c, const ComparisonLayout& layout) {
  std::string text = "\n      ";
  for (int p = 1; p <= c.replications; ++p) text += string_printf("   %2d  ", p);
  for (std::size_t p = 0; p < static_cast<std::size_t>(c.replications); ++p) {
    text += layout.row_start + string_printf("%3d", static_cast<int>(p) + 1) + layout.row_end;
    for (std::size_t q = 0; q < static_cast<std::size_t>(c.replications); ++q) {
      text += q == p ? std::string("  -----") : string_printf("%7.2f", static_cast<double>(c.agreement[p][q]));
    }
  }
  text += std::string(layout.before_average) + layout.average_label;
  for (int p = 0; p < c.replications; ++p) text += string_printf("%7.2f", static_cast<double>(c.average[static_cast<std::size_t>(p)]));
  text += std::string("\n") + layout.size_label;
  for (int p = 0; p < c.replications; ++p) text += string_printf("%4d   ", static_cast<int>(c.smallest[static_cast<std::size_t>(p)]));
  return text + "\n";
}

// The comparison as the run record keeps it, every figure as the report prints it.
void record_comparison(const ReplicateComparison& c, int best, SectionFigures& section) {
  const auto count = static_cast<std::size_t>(c.replications);
  section.agreement.assign(count, std::vector<std::optional<double>>(count));
  double total = 0.0;
  for (std::size_t p = 0; p < count; ++p) {
    if (p < section.replications.size()) {
      section.replications[p].average_agreement = as_printed(c.average[p], 2);
    }
    for (std::size_t q = 0; q < count; ++q) {
      if (q == p) continue;
      section.agreement[p][q] = as_printed(c.agreement[p][q], 2);
      if (q > p) total += c.agreement[p][q];
    }
  }
  section.chosen = best + 1;
  section.reproducibility = as_printed(c.average[static_cast<std::size_t>(best)], 2);
  section.mean_agreement = as_printed(total / static_cast<double>(count * (count - 1) / 2), 2);
}

}  // namespace

int choose_replicate(RunState& run, BatchPages& pages, EngineTables& tables, SectionState& section, int k) {
  const RunControl& control = run.control;
  screen_printf("\n\n  Pairwise Reproducibility of Replicates");
  run.clusout.printf("\nPairwise Reproducibility of Replicates\n");
  ReplicateComparison c;
  const ComparisonInput input{control.replications, run.respondents_present, k, control.min_cluster_size,
                              &section.replicates};
  compare_replications(input, section.replications, tables.random, c);
  const int best = c.best;
  const bool qualified = c.qualified;

  const bool with_sentence = control.min_cluster_size > 1;
  const std::string sentence = minimum_size_sentence(qualified, control.min_cluster_size);
  const double chosen_average = c.average[static_cast<std::size_t>(best)];

  screen_printf("%s", comparison_table(c, SCREEN_LAYOUT).c_str());
  if (with_sentence) screen_printf("%s", sentence.c_str());
  screen_printf("\n Replication # %d", best + 1);
  screen_printf(" has best reproducibility = %5.2f%%: ", chosen_average);

  ReportFile& clusout = run.clusout;
  clusout.printf("%s", comparison_table(c, REPORT_LAYOUT).c_str());
  if (with_sentence) {
    clusout.printf("%s", sentence.c_str());
    report_page_break(pages.pager, clusout, 1, control.lines_per_page);
  }
  clusout.printf("Replication # %d", best + 1);
  clusout.printf(" has best reproducibility = %5.2f%%: ", chosen_average);

  run.summary.printf("\nReplication # %d", best + 1);
  run.summary.printf(" has best reproducibility = %5.2f%%: ", chosen_average);
  record_comparison(c, best, section.figures);
  return best;
}

void adopt_replicate(RunState& run, const SectionState& section, int k, int chosen_number) {
  const int n = run.respondents_present;
  MembershipArea& solution = run.solutions.set(k);
  solution = *section.replications[static_cast<std::size_t>(chosen_number - 1)];
  // The id file as it always was, for whoever looks into the folder during the run.
  const std::string name = id_file_name(k);
  if (!write_membership_file(name, n, solution)) temporary_file_write_error(name);
}

}  // namespace korvan
