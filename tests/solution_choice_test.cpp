/*
 * Tests how one replicated cluster solution is chosen and what is written afterwards. Agreement
 * between two memberships goes through match_clusters and adjusted_agreement, and choose_replicate
 * shows its comparison table on the screen and writes it to clusout.01 and summary.01. The tests
 * also cover adopting and relabelling solutions, the respondent identification file respid.01, and
 * the tabulation read back from it. The helpers turn lists of cluster numbers into membership
 * bytes, areas and cross tables. SolutionChoiceTest holds an EngineState whose report files the
 * fixture opens; use_replications or use_solution must load memberships before each call. Failure
 * paths are driven through ending_status, a pressed key, FileSizeLimit and a count of open
 * descriptors.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "formats/data_file.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "engine/replicate_choice.h"
#include "engine/solution_links.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Membership bytes from cluster numbers.
std::string members(const std::vector<int>& clusters) {
  // Each cluster number becomes the byte MEMBER_BASE + cluster, so cluster 0 is MEMBER_BASE
  // itself.
  std::string bytes;
  for (int c : clusters) bytes.push_back(static_cast<char>(MEMBER_BASE + c));
  return bytes;
}

// A membership area holding the cluster numbers as membership bytes.
MembershipArea area_of(const std::vector<int>& clusters) {
  // Entries past the list stay raw zero bytes, not MEMBER_BASE.
  MembershipArea area{};
  for (std::size_t i = 0; i < clusters.size(); ++i) area[i] = static_cast<std::uint8_t>(MEMBER_BASE + clusters[i]);
  return area;
}

// Repeats each cluster number as often as asked: {{1, 40}, {2, 10}} is 40 ones then 10 twos.
std::vector<int> runs_of(const std::vector<std::pair<int, int>>& runs) {
  std::vector<int> clusters;
  for (auto [cluster, count] : runs) clusters.insert(clusters.end(), static_cast<std::size_t>(count), cluster);
  return clusters;
}

// Cell [a][b] counts respondents in cluster a of the first list and b of the second. Cluster
// numbers index the table directly, so outliers (0) fall in row and column 0, and second must be
// at least as long as first.
ClusterTable table_of(const std::vector<int>& first, const std::vector<int>& second) {
  ClusterTable table{};
  for (std::size_t i = 0; i < first.size(); ++i) ++table[static_cast<std::size_t>(first[i])][static_cast<std::size_t>(second[i])];
  return table;
}

TEST(ReplicateAgreement, MatchesClustersAndCorrectsForChance) {
  // k = 2, N = 100: 40 in cluster 1 of both, 10 in 1 and 2, 10 in 2 and 1, 40 in 2 of both.
  const auto first = runs_of({{1, 40}, {1, 10}, {2, 10}, {2, 40}});
  // Against first, this gives [1][1] = 40, [1][2] = 10, [2][1] = 10 and [2][2] = 40.
  const auto second = runs_of({{1, 40}, {2, 10}, {1, 10}, {2, 40}});
  auto swapped = second;
  // 3 - c exchanges clusters 1 and 2.
  for (int& c : swapped) c = 3 - c;
  struct Case {
    const char* name;
    std::vector<int> first, second;
    int k;
    double agreement;
  };
  // The expected values follow (k * p - 1) / (k - 1) * 100, where p is the share of respondents on
  // the diagonal after matching, outliers included. 80 of 100 gives (2 * 0.8 - 1) / 1 = 60 %, half
  // on the diagonal gives 0, and 5 of 6 with k = 3 gives (2.5 - 1) / 2 = 75 %.
  const Case cases[] = {
      {"diagonal already holds 80", first, second, 2, 60.0},
      {"numbers swapped: one exchange, then 80", first, swapped, 2, 60.0},
      {"same clusters, other numbers", {1, 1, 2, 2, 3, 3}, {3, 3, 1, 1, 2, 2}, 3, 100.0},
      {"spread evenly", runs_of({{1, 2}, {2, 2}}), {1, 2, 1, 2}, 2, 0.0},
      // Outliers in both agree; an outlier in one and cluster 3 in the other does not.
      {"outliers", {0, 0, 1, 2, 3, 3}, {0, 3, 1, 2, 3, 3}, 3, (3 * 5.0 / 6 - 1) / 2 * 100},
  };
  for (const Case& c : cases) {
    ClusterTable table = table_of(c.first, c.second);
    // The size passed is k + 1 so that row and column 0 are handled with the k clusters.
    match_clusters(c.k + 1, table);
    EXPECT_DOUBLE_EQ(adjusted_agreement(table, c.k, static_cast<int>(c.first.size())), c.agreement) << c.name;
  }
  ClusterTable table = table_of(first, swapped);
  // Matching exchanges the columns in place: the swapped table ends with the cells of the
  // unswapped one, and the empty outlier cell stays 0.
  match_clusters(3, table);
  EXPECT_EQ(table[1][1], 40);
  EXPECT_EQ(table[1][2], 10);
  EXPECT_EQ(table[0][0], 0);
}

class SolutionChoiceTest : public ConsoleTest {
 protected:
  SolutionChoiceTest() {
    engine_ = std::make_unique<EngineState>();
    engine_->run.control = default_run(1, "Choice", 32000, 1);
    // Both report files are opened for append here; clusout() below closes the first before
    // reading it.
    engine_->run.clusout.open_for_append("clusout.01");
    engine_->run.summary.open_for_append("summary.01");
  }
  // Holds the replications' memberships in the section and sets N, R and the smallest cluster
  // of each.
  void use_replications(const std::vector<std::vector<int>>& replications, const std::vector<int>& smallest) {
    // Cleared first so that replications of an earlier case do not remain; smallest needs an entry
    // for each replication.
    engine_->section.replications.clear();
    for (std::size_t i = 0; i < replications.size(); ++i) {
      engine_->section.replications.push_back(std::make_unique<MembershipArea>(area_of(replications[i])));
      engine_->section.replicates[i].smallest_cluster = static_cast<std::int16_t>(smallest[i]);
    }
    engine_->run.control.replications = static_cast<std::int16_t>(replications.size());
    // N is the length of the first replication.
    engine_->run.respondents_present = static_cast<std::int16_t>(replications[0].size());
  }
  // Holds the run's k-cluster solution.
  void use_solution(int k, const std::vector<int>& clusters) { engine_->run.solutions.set(k) = area_of(clusters); }
  // Returns the 0-based index of the chosen replication: 2 when the report names "Replication #
  // 3".
  int choose(int k) { return choose_replicate(engine_->run, engine_->pages, engine_->tables, engine_->section, k); }
  std::string clusout() {
    // Closing writes out what is still buffered, so the file read next holds the whole report.
    engine_->run.clusout.close();
    return read_file("clusout.01");
  }
  // The screen as it stood at the latest key wait, where an error screen is seen before the key
  // ends the program.
  const ScreenState& last_wait() { return keys().log().screens_at_key_waits.back(); }

  // Declared before engine_, so the folder is built before the constructor body opens the report
  // files and destroyed after engine_.
  TempFolder folder_;
  std::unique_ptr<EngineState> engine_;
};

TEST_F(SolutionChoiceTest, ComparisonTableOnTheScreenAndInTheReport) {
  // Replications 1 and 3 agree fully; 2 agrees 60 % with both. Run 1's first three random
  // amounts (41, 18467 and 6334 / 32768000) are too small to show.
  const auto one = runs_of({{1, 40}, {1, 10}, {2, 10}, {2, 40}});
  const auto two = runs_of({{1, 40}, {2, 10}, {1, 10}, {2, 40}});
  use_replications({one, two, one}, {50, 50, 50});
  // A fixed seed makes the tie-breaking amounts repeatable.
  engine_->tables.random.seed(1);
  clear_screen();
  set_cursor(7, 0);
  // Each replication's average is over the others: 1 has (60 + 100) / 2 = 80, 2 has 60 and 3 has
  // 80. The tie between 1 and 3 goes to 3, whose random amount 6334 beats 41.
  EXPECT_EQ(choose(2), 2);
  EXPECT_EQ(clusout(),
            "\r\nPairwise Reproducibility of Replicates\r\n"
            "\r\n          1      2      3  "
            "\r\n  1    -----  60.00 100.00"
            "\r\n  2    60.00  -----  60.00"
            "\r\n  3   100.00  60.00  -----"
            "\r\n\r\n AVG   80.00  60.00  80.00"
            "\r\n MinSize  50     50     50   \r\n"
            "Replication # 3 has best reproducibility = 80.00%: ");
  // The summary file stays empty until its stream is closed.
  EXPECT_EQ(read_file("summary.01"), "");  // still buffered
  engine_->run.summary.close();
  EXPECT_EQ(read_file("summary.01"), "\r\nReplication # 3 has best reproducibility = 80.00%: ");
  // The table starts at row 9, two rows below the cursor set at row 7; row 16, blank here, is
  // where a minimum-size sentence goes.
  EXPECT_EQ(trimmed_row(console_state(), 9), "  Pairwise Reproducibility of Replicates");
  EXPECT_EQ(trimmed_row(console_state(), 10), "          1      2      3");
  EXPECT_EQ(trimmed_row(console_state(), 11), "    1   -----  60.00 100.00");
  EXPECT_EQ(trimmed_row(console_state(), 14), " AVG    80.00  60.00  80.00");
  EXPECT_EQ(trimmed_row(console_state(), 15), " MinSize   50     50     50");
  EXPECT_EQ(trimmed_row(console_state(), 16), "");
  EXPECT_EQ(trimmed_row(console_state(), 17), " Replication # 3 has best reproducibility = 80.00%:");
}

// Which replication is chosen, and the sentence, by the minimum cluster size.
TEST_F(SolutionChoiceTest, ChoiceByMinimumClusterSize) {
  const auto base = runs_of({{1, 30}, {2, 30}});
  auto close = base;
  // The first respondent moves to cluster 2, so that replication no longer agrees fully with the
  // others.
  close[0] = 2;  // one respondent differs
  struct Case {
    const char* name;
    int minimum;
    std::vector<int> smallest;
    int chosen;
    const char* sentence;  // empty: none
  };
  // With all agreements equal, seed 1 gives replication 2 the largest amount, 18467, so index 1 is
  // chosen. A minimum of 1 excludes replication 2 with its empty cluster, and 6334 then picks
  // index 2 without a sentence. A minimum of 20 excludes it too, with the sentence. At 40 nothing
  // passes, and all three compete again.
  const Case cases[] = {
      // Equal agreements everywhere: the random amounts of seed 1 (41, 18467, 6334) pick 2.
      {"no minimum, ties to the largest random amount", 0, {25, 12, 30}, 1, ""},
      {"minimum 1 passes over an empty cluster", 1, {25, 0, 30}, 2, ""},
      {"minimum 20 leaves 1 and 3", 20, {25, 12, 30}, 2,
       "Among solutions with smallest group at least as large as  20,"},
      {"nobody large enough: the best of all", 40, {25, 12, 30}, 1,
       "No solution has at least the desired minimum group size."},
  };
  for (const Case& c : cases) {
    use_replications({base, base, base}, c.smallest);
    engine_->run.control.min_cluster_size = static_cast<std::int16_t>(c.minimum);
    engine_->tables.random.seed(1);
    clear_screen();
    set_cursor(7, 0);
    EXPECT_EQ(choose(2), c.chosen) << c.name;
    EXPECT_EQ(trimmed_row(console_state(), 16), c.sentence) << c.name;
  }
  // The same run repeated chooses the same replication.
  use_replications({base, close, base}, {30, 30, 30});
  engine_->run.control.min_cluster_size = 0;
  // Seeding the same way twice, with one replication different, must give the same index both
  // times.
  engine_->tables.random.seed(4);
  const int chosen = choose(2);
  engine_->tables.random.seed(4);
  EXPECT_EQ(choose(2), chosen);
}

TEST_F(SolutionChoiceTest, AdoptMakesTheReplicationTheSolutionAndWritesItsIdFile) {
  use_replications({{1, 2, 0, 2}, {2, 2, 1, 0}}, {1, 1});
  // With both arguments 2, the second replication's bytes become solution 2 and are written to
  // id02; no other solution is set.
  adopt_replicate(engine_->run, engine_->section, 2, 2);
  EXPECT_EQ(read_file("id02"), members({2, 2, 1, 0}));
  ASSERT_TRUE(engine_->run.solutions.has(2));
  EXPECT_EQ(engine_->run.solutions.of(2)[0], MEMBER_BASE + 2);
  EXPECT_FALSE(engine_->run.solutions.has(3));
}

TEST_F(SolutionChoiceTest, RelabelFollowsThePreviousSolution) {
  // Previous cluster 1 shares 5, 30, 5 respondents with current clusters 1, 2, 3; previous
  // cluster 2 shares 20, 0, 20. Current 2 becomes 1; previous 2's tie between old 1 and old 3
  // goes to the later, old 3, which becomes 2; old 1 becomes 3. Outliers stay 0.
  engine_->run.control.min_clusters = 2;
  const auto previous = runs_of({{1, 5}, {1, 30}, {1, 5}, {2, 20}, {2, 20}, {0, 3}});
  const auto current = runs_of({{1, 5}, {2, 30}, {3, 5}, {1, 20}, {3, 20}, {0, 3}});
  use_solution(2, previous);
  use_solution(3, current);
  engine_->run.respondents_present = static_cast<std::int16_t>(current.size());
  // Solution 2 is taken as the previous one; solution 3 is renumbered, written to id03 and held
  // again in the run's solutions.
  relabel_solution(engine_->run, 3);
  const std::string renumbered = members(runs_of({{3, 5}, {1, 30}, {2, 5}, {3, 20}, {2, 20}, {0, 3}}));
  EXPECT_EQ(read_file("id03"), renumbered);
  const MembershipArea& held = engine_->run.solutions.of(3);
  // The held area is compared over the N present respondents only.
  EXPECT_EQ(std::string(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(current.size())), renumbered);

  // A previous cluster sharing nothing with the remaining columns takes the last one.
  use_solution(2, {1, 1, 2, 2});
  use_solution(3, {3, 3, 3, 3});
  engine_->run.respondents_present = 4;
  relabel_solution(engine_->run, 3);
  // Current 3 holds everyone and shares two respondents with previous 1, so it takes number 1 and
  // every byte reads cluster 1.
  EXPECT_EQ(read_file("id03"), members({1, 1, 1, 1}));

}

TEST_F(SolutionChoiceTest, RespondentIdentificationFile) {
  engine_->run.control.variables = 1;
  // Respondent numbers come from the data file, not from the memberships.
  write_file("clusdat.01", data_file_bytes(plain_data_header(1), {{123, {1}}, {17, {2}}, {1234567, {3}}}));
  use_solution(2, {1, 0, 2});
  use_solution(3, {2, 0, 3});
  use_solution(4, {0, 0, 4});
  engine_->run.respondents_present = 3;
  save_respondent_ids(engine_->run);
  // Each row holds the respondent number, right-aligned in six columns, then its cluster in
  // solutions 2, 3 and 4; 1234567 is wider and pushes its row one column right.
  EXPECT_EQ(read_file("respid.01"),
            "   123   1  2  0\r\n"
            "    17   0  0  0\r\n"
            "1234567   2  3  4\r\n");
  // A successful save draws no error screen, so rows 10 and 12 stay blank.
  EXPECT_EQ(trimmed_row(console_state(), 10), "");
  EXPECT_EQ(trimmed_row(console_state(), 12), "");

  std::remove("clusdat.01");
  keys().press(' ');
  // Without the data file, an error screen waits for the key and the program ends with status 1.
  EXPECT_EQ(ending_status([&] { save_respondent_ids(engine_->run); }), 1);
  EXPECT_EQ(trimmed_row(last_wait(), 14, 10), "Press any key to continue.    9");
}

// The respondent identification itself only computes: its faults come back as values, with the
// respondents counted until the fault, and nothing is drawn.
TEST_F(SolutionChoiceTest, RespondentIdentificationReturnsItsFaults) {
  struct Case {
    const char* name;
    int records;   // in the data file; -1: no data file
    std::optional<RespidFault> fault;
    int made;
  };
  const Case cases[] = {
      {"whole", 3, std::nullopt, 3},
      {"no data file", -1, RespidFault::NO_DATA_FILE, 0},
      {"a record short", 2, RespidFault::DATA_FILE_UNREADABLE, 2},
  };
  for (const Case& c : cases) {
    std::remove("clusdat.01");
    const std::vector<RespondentRecord> all{{123, {1}}, {17, {2}}, {99, {3}}};
    // The first c.records records are written; the third case leaves the file one record short of
    // N = 3.
    if (c.records >= 0) write_file("clusdat.01", data_file_bytes(plain_data_header(1), {all.begin(), all.begin() + c.records}));
    use_solution(2, {1, 2, 0});
    std::string text;
    int made = 0;
    std::optional<RespidFault> fault;
    // made keeps the count from the latest progress call, so it shows how many respondents were
    // done before a fault.
    EXPECT_NO_THROW(fault = respondent_ids_text(1, 1, 3, engine_->run.solutions, text, [&](int count) { made = count; })) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
    EXPECT_EQ(made, c.made) << c.name;
    // Faults come back as values, so no screen waited for a key.
    EXPECT_TRUE(keys().log().screens_at_key_waits.empty()) << c.name;
    // With the run's records kept in memory, the file is still asked whether it holds them
    // (the same faults, met before any respondent), and the numbers come from memory.
    DataRecords kept;
    kept.count = 3;
    kept.variables = 1;
    for (const RespondentRecord& record : all) {
      // Each record's respondent number is stored as the bits of its int in a float slot, followed
      // by its one value.
      kept.floats.push_back(std::bit_cast<float>(static_cast<std::int32_t>(record.respondent_number)));
      kept.floats.push_back(record.values[0]);
    }
    std::string from_memory;
    made = 0;
    EXPECT_NO_THROW(fault = respondent_ids_text(1, 1, 3, engine_->run.solutions, from_memory,
                                                [&](int count) { made = count; }, &kept))
        << c.name;
    EXPECT_EQ(fault, c.fault) << c.name << ", kept";
    // The file check comes before any respondent, so a fault leaves made at 0 here, unlike the 2
    // counted when reading the short file.
    EXPECT_EQ(made, c.fault ? 0 : 3) << c.name << ", kept";
    if (!c.fault) {
      EXPECT_EQ(from_memory, text) << c.name << ", kept";
    }
  }
}

TEST_F(SolutionChoiceTest, TabulatesNeighbouringSolutions) {
  write_text("respid.01",
             "   101  1  1\r\n   102  1  2\r\n   103  2  3\r\n   104  0  0\r\n   105  2  3\r\n");
  // 101 is in cluster 1 then 1, 102 in 1 then 2, 103 and 105 in 2 then 3, and 104 is an outlier in
  // both; rows are the 2-group clusters and columns the 3-group ones.
  EXPECT_EQ(tabulate_solutions(engine_->run, engine_->pages), 1);
  const char* const table =
      "         TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS   (Cluster 0 = outliers)\n"
      "\n"
      "          0     1     2     3   Total\n"
      "       ----  ----  ----  ----    ----\n"
      "  0 |     1     0     0     0 |     1\n"
      "  1 |     0     1     1     0 |     2\n"
      "  2 |     0     0     0     2 |     2\n"
      "       ----  ----  ----  ----    ----\n"
      "Total     1     1     1     2 |     5\n";
  std::string report;
  // Each '\n' of the expected table becomes "\r\n" in the report.
  for (const char* c = table; *c; ++c) report += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  EXPECT_EQ(clusout(), "\r\n\r\n \r\n" + report + "\r\n\r\n");
  std::string shown;
  for (int row = 2; row <= 10; ++row) shown += trimmed_row(console_state(), row) + "\n";
  std::string expected;
  for (const char* line = table; *line;) {
    const char* end = std::strchr(line, '\n');
    std::string text(line, end);
    // For an empty or all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    expected += text.erase(text.find_last_not_of(' ') + 1) + "\n";
    line = end + 1;
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(SolutionChoiceTest, TablesPauseWhenTheRunAsks) {
  // Three solution columns give two tables, 2 against 3 and 3 against 4.
  write_text("respid.01", "   101  1  1  1\r\n   102  2  2  3\r\n   103  0  3  2\r\n");
  engine_->run.control.pause_each_screen = 1;
  keys().type_ahead('x');  // typed before: discarded
  keys().press(KEY_END);   // End means nothing special here
  keys().press(' ');
  EXPECT_EQ(tabulate_solutions(engine_->run, engine_->pages), 1);
  EXPECT_EQ(keys().log().key_waits, 3);  // the discarded key and one wait per table
  // Wait 0 is the one counted with the discarded key, so index 1 is the first table's pause,
  // answered by End.
  const ScreenState& first_pause = keys().log().screens_at_key_waits[1];
  // The prompt stands on the row above the cursor.
  EXPECT_EQ(trimmed_row(first_pause, first_pause.cursor_row - 1), "       Press any key to continue.");
  EXPECT_NE(screen_text().find("TABULATION OF 3 GROUP vs 4 GROUP SOLUTIONS"), std::string::npos);
}

TEST_F(SolutionChoiceTest, RespondentFileThatCannotBeCreated) {
  engine_->run.control.variables = 1;
  write_file("clusdat.01", data_file_bytes(plain_data_header(1), {{123, {1}}}));
  use_solution(2, {1});
  engine_->run.respondents_present = 1;
  // A directory of that name makes creating the file fail.
  std::filesystem::create_directory("respid.01");
  keys().press(' ');
  EXPECT_EQ(ending_status([&] { save_respondent_ids(engine_->run); }), 1);
  EXPECT_EQ(trimmed_row(last_wait(), 12, 10), "THERE IS AN ERROR WRITING AN OUTPUT FILE.");
  // The line names the file and gives the system's error text.
  EXPECT_EQ(trimmed_row(last_wait(), 13, 10), "respid.01: Is a directory.");
}

// Files grow no larger than `bytes` while it lasts; a write beyond fails (EFBIG) instead of
// raising SIGXFSZ. Stands for a disk that fills, or a run killed, in the middle of a file.
class FileSizeLimit {
 public:
  // Only the soft limit changes; the old limits, and the old SIGXFSZ handler returned by
  // std::signal, are kept for the destructor.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit before_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(SolutionChoiceTest, RespondentFileIsReplacedWholeOrNotAtAll) {
  engine_->run.control.variables = 1;
  std::vector<RespondentRecord> records;
  std::vector<int> clusters;
  for (int r = 0; r < 500; ++r) {
    // Respondent numbers 100 to 599 alternate between clusters 1 and 2.
    records.push_back({100 + r, {static_cast<float>(r)}});
    clusters.push_back(1 + r % 2);
  }
  write_file("clusdat.01", data_file_bytes(plain_data_header(1), records));
  use_solution(2, clusters);
  engine_->run.respondents_present = 500;
  const std::string old = "   100  2\r\n   101  1\r\n";
  write_text("respid.01", old);
  {
    FileSizeLimit limit(1024);  // the new file (6,000 bytes) cannot be written whole
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { save_respondent_ids(engine_->run); }), 1);
  }
  // The block has ended, so the limit and handler are back before these reads and the second save.
  EXPECT_EQ(trimmed_row(last_wait(), 12, 10), "THERE IS AN ERROR WRITING AN OUTPUT FILE.");
  EXPECT_EQ(trimmed_row(last_wait(), 13, 10), "respid.01: File too large.");
  // The failed save leaves the old file as it was, and no file named like respid.01.* is left
  // behind.
  EXPECT_EQ(read_file("respid.01"), old);
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string().find("respid.01."), std::string::npos) << entry.path();
  }

  // Through a symbolic link the file is replaced at the link's target; the link stays.
  std::filesystem::create_directory("kept");
  std::filesystem::rename("respid.01", "kept/respid.01");
  std::filesystem::create_symlink("kept/respid.01", "respid.01");
  save_respondent_ids(engine_->run);
  EXPECT_TRUE(std::filesystem::is_symlink("respid.01"));
  const std::string written = read_file("kept/respid.01");
  // Each of the 500 lines takes 12 bytes, as in "   100   1\r\n".
  EXPECT_EQ(written.size(), 500u * 12);
  EXPECT_EQ(written.substr(0, 24), "   100   1\r\n   101   2\r\n");
}

TEST_F(SolutionChoiceTest, NoTablesWithoutTwoGoodSolutions) {
  struct Case {
    const char* name;
    const char* respid;  // nullptr: missing
    bool message;
  };
  // Only a missing file or a cluster of 11 or -1 draws a message and waits for a key; an empty
  // file or a single solution fails quietly.
  const Case cases[] = {
      {"missing file", nullptr, true},
      {"empty file", "", false},
      {"one solution", "   101  1\r\n   102  2\r\n", false},
      {"cluster 11 in a hand-edited file", "   101  1  2\r\n   102  2 11\r\n", true},
      {"negative cluster", "   101  1  2\r\n   102 -1  1\r\n", true},
  };
  for (const Case& c : cases) {
    std::remove("respid.01");
    if (c.respid) write_text("respid.01", c.respid);
    // The key is pressed only where the message waits for one, so the key script stays in step.
    if (c.message) keys().press(' ');
    EXPECT_EQ(tabulate_solutions(engine_->run, engine_->pages), -1) << c.name;
    EXPECT_EQ(trimmed_row(console_state(), 10, 10), c.message ? "Cannot read RESPID file.  Tabs not made." : "") << c.name;
  }
  // No case writes anything to the report.
  EXPECT_EQ(clusout(), "");
}

// Open file descriptors of this process.
int open_descriptors() {
  // Used only as a before-and-after difference, so a descriptor used by the listing itself appears
  // in both counts.
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(SolutionChoiceTest, NoFileStaysOpenWhenAnErrorScreenEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"respid cannot be created", [] { std::filesystem::create_directory("respid.01"); }},
      {"a data file shorter than N", [] { write_file("clusdat.01", data_file_bytes(plain_data_header(1), {{123, {1}}})); }},
  };
  engine_->run.control.variables = 1;
  engine_->run.respondents_present = 2;
  for (const Case& c : cases) {
    // remove_all, since a case leaves respid.01 as a directory.
    std::filesystem::remove_all("respid.01");
    // Rewritten each time, because the second case replaces it with a single record, one short of
    // N = 2.
    write_file("clusdat.01", data_file_bytes(plain_data_header(1), {{123, {1}}, {17, {2}}}));
    use_solution(2, {1, 2});
    use_solution(3, {1, 3});
    c.arrange();
    // Counted after arranging and before the save, so only descriptors the failing save leaves
    // open make a difference.
    const int before = open_descriptors();
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { save_respondent_ids(engine_->run); }), 1) << c.name;
    EXPECT_EQ(open_descriptors(), before) << c.name;
  }
  // The tabulation reads respid back and must let go of it too.
  std::filesystem::remove_all("respid.01");
  // A file with one solution column makes the tabulation return -1 after opening it.
  write_text("respid.01", "   101  1\r\n");
  const int before = open_descriptors();
  EXPECT_EQ(tabulate_solutions(engine_->run, engine_->pages), -1);
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace korvan
