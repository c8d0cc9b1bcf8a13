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

void match_clusters(int n, ClusterTable& table) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int j = 1; j <= n - 2; ++j) {
      for (int l = j + 1; l <= n - 1; ++l) {
        const auto J = static_cast<std::size_t>(j);
        const auto L = static_cast<std::size_t>(l);
        // No overflow: the four cells hold distinct respondents, at most 32000 in all.
        const auto gain = static_cast<std::int16_t>(table[J][J] + table[L][L] - table[J][L] - table[L][J]);
        if (gain < 0) {
          for (auto& row : table) std::swap(row[J], row[L]);
          exchanged = true;
        }
      }
    }
  }
}

double adjusted_agreement(const ClusterTable& table, int k, int respondents) {
  double agreeing = 0.0;
  for (int c = 0; c <= k; ++c) agreeing += table[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
  const double proportion = agreeing / respondents;
  return (k * proportion - 1.0) / (k - 1) * 100.0;
}

std::optional<MembershipRead> compare_replications(const ComparisonInput& input, EngineRandom& random,
                                                   MembershipArea& first, MembershipArea& second,
                                                   ReplicateComparison& c) {
  const int replications = input.replications;
  const int n = input.respondents;
  const int k = input.k;
  c = ReplicateComparison{};
  c.replications = replications;
  // Small random amounts, drawn after the section's samples, decide between equal agreements.
  for (int p = 0; p < replications; ++p) {
    c.average[static_cast<std::size_t>(p)] = static_cast<float>(random.draw() / 32768000.0);
    c.smallest[static_cast<std::size_t>(p)] = (*input.replicates)[static_cast<std::size_t>(p)].smallest_cluster;
  }

  for (int i = 0; i + 1 < replications; ++i) {
    if (const auto read = read_membership_file(group_file_name(i + 1), n, k, first); read != MembershipRead::OK) return read;
    for (int j = i + 1; j < replications; ++j) {
      if (const auto read = read_membership_file(group_file_name(j + 1), n, k, second); read != MembershipRead::OK) {
        return read;
      }
      ClusterTable table{};
      for (std::size_t r = 0; r < static_cast<std::size_t>(n); ++r) {
        ++table[first[r] - MEMBER_BASE][second[r] - MEMBER_BASE];
      }
      match_clusters(k + 1, table);
      const double adjusted = adjusted_agreement(table, k, n);
      const auto I = static_cast<std::size_t>(i);
      const auto J = static_cast<std::size_t>(j);
      c.average[I] = static_cast<float>(c.average[I] + adjusted);
      c.average[J] = static_cast<float>(c.average[J] + adjusted);
      c.agreement[I][J] = static_cast<float>(adjusted);
      c.agreement[J][I] = static_cast<float>(adjusted);
    }
  }

  // The earliest replication wins a tie; none whose average is not above -1e-10 is chosen.
  double best_value = -1e-10;
  for (std::size_t p = 0; p < static_cast<std::size_t>(replications); ++p) {
    c.average[p] = c.average[p] / static_cast<float>(replications - 1);
    if (c.average[p] > best_value && c.smallest[p] >= input.min_cluster_size) {
      c.best = static_cast<int>(p);
      best_value = c.average[p];
      c.qualified = true;
    }
  }
  if (!c.qualified) {
    for (std::size_t p = 0; p < static_cast<std::size_t>(replications); ++p) {
      if (c.average[p] > best_value) {
        c.best = static_cast<int>(p);
        best_value = c.average[p];
      }
    }
  }
  return std::nullopt;
}

int choose_replicate(EngineState& engine, int k) {
  screen_printf("\n\n  Pairwise Reproducibility of Replicates");
  engine.clusout.printf("\nPairwise Reproducibility of Replicates\n");
  ReplicateComparison c;
  const ComparisonInput input{engine.run.replications, engine.respondents_present, k, engine.run.min_cluster_size,
                              &engine.replicates};
  const auto fault = compare_replications(input, engine.random, engine.members_a, engine.members_b, c);
  if (fault == MembershipRead::MISSING) engine_fail_plain("NO GROUP FILE IS AVAILABLE.");
  if (fault == MembershipRead::DAMAGED) temporary_group_file_error();
  const int best = c.best;
  const bool qualified = c.qualified;

  const bool with_sentence = engine.run.min_cluster_size > 1;
  const std::string sentence = minimum_size_sentence(qualified, engine.run.min_cluster_size);
  const double chosen_average = c.average[static_cast<std::size_t>(best)];

  screen_printf("%s", comparison_table(c, SCREEN_LAYOUT).c_str());
  if (with_sentence) screen_printf("%s", sentence.c_str());
  screen_printf("\n Replication # %d", best + 1);
  screen_printf(" has best reproducibility = %5.2f%%: ", chosen_average);

  ReportFile& clusout = engine.clusout;
  clusout.printf("%s", comparison_table(c, REPORT_LAYOUT).c_str());
  if (with_sentence) {
    clusout.printf("%s", sentence.c_str());
    report_page_break(engine.pager, clusout, 1, engine.run.lines_per_page);
  }
  clusout.printf("Replication # %d", best + 1);
  clusout.printf(" has best reproducibility = %5.2f%%: ", chosen_average);

  engine.summary.printf("\nReplication # %d", best + 1);
  engine.summary.printf(" has best reproducibility = %5.2f%%: ", chosen_average);
  record_comparison(c, best, engine.section);
  return best;
}

void adopt_replicate(EngineState& engine, int k, int chosen_number) {
  const int n = engine.respondents_present;
  read_group_file(chosen_number, n, k, engine.members_a);
  const std::string name = id_file_name(k);
  if (!write_membership_file(name, n, engine.members_a)) temporary_file_write_error(name);
}

}  // namespace korvan
