// The engine's threads on their own: the pool runs every part of every split once, and a pass
// whose parts are shared, in any order, gives the bits of one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/reclassification.h"
#include "engine/core/thread_pool.h"

namespace korvan {
namespace {

TEST(ThreadPool, EveryPartOfEverySplitRunsOnce) {
  constexpr int TASKS = 6;
  constexpr int PARTS = 500;
  std::vector<std::atomic<int>> runs(TASKS * PARTS);
  std::atomic<int> finished{0};
  {
    ThreadPool pool(3);
    for (int t = 0; t < TASKS; ++t) {
      pool.submit([&, t] {
        pool.run(PARTS, [&](int part) { ++runs[static_cast<std::size_t>(t * PARTS + part)]; });
        ++finished;
      });
    }
    // Parts split from outside the pool's tasks, as a replication alone splits its passes.
    std::vector<int> mine(PARTS, 0);
    pool.run(PARTS, [&](int part) { ++mine[static_cast<std::size_t>(part)]; });
    for (int count : mine) EXPECT_EQ(count, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (finished.load() < TASKS && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(finished.load(), TASKS);
  }
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
}

// Shares every piece of work, handing out its parts last first: the order in which parts are
// done must not matter.
class BackwardSplitter final : public WorkSplitter {
 public:
  void run(int count, const std::function<void(int)>& part) override {
    for (int i = count - 1; i >= 0; --i) part(i);
  }
  bool would_share() const override { return true; }
};

TEST(EngineThreads, SharedPassesGiveTheBitsOfASingleThread) {
  // 700 respondents (blocks of the search and a short last one), 70 variables (groups of the
  // sums and a short last one), outliers on.
  DataRecords data;
  data.count = 700;
  data.variables = 70;
  std::uint32_t state = 99;
  for (int r = 0; r < data.count; ++r) {
    data.floats.push_back(0.0f);
    for (int v = 0; v < data.variables; ++v) {
      state = state * 1664525u + 1013904223u;
      data.floats.push_back(static_cast<float>(r % 4) * 0.7f + static_cast<float>(state >> 8) / 16777216.0f);
    }
  }
  const ReclassifyInput input{&data, 4, 50, 2};
  std::vector<PassRecord> records[2];
  std::unique_ptr<ReplicationTables> tables[2];
  for (int way = 0; way < 2; ++way) {
    tables[way] = std::make_unique<ReplicationTables>();
    for (int c = 0; c < 4; ++c) {
      // Four respondents of one group: the passes have far to go.
      std::copy(data.values(c * 4), data.values(c * 4) + data.variables, tables[way]->centres[static_cast<std::size_t>(c)].begin());
    }
    SerialSplitter alone;
    BackwardSplitter shared;
    const auto report = [&](const PassRecord& record) {
      records[way].push_back(record);
      return true;
    };
    if (way == 0) reclassify_replication(input, *tables[way], alone, report);
    if (way == 1) reclassify_replication(input, *tables[way], shared, report);
  }
  ASSERT_EQ(records[0].size(), records[1].size());
  EXPECT_GT(records[0].size(), 2u);
  for (std::size_t p = 0; p < records[0].size(); ++p) {
    EXPECT_EQ(records[0][p].changed, records[1][p].changed);
    EXPECT_EQ(records[0][p].outliers, records[1][p].outliers);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(records[0][p].mean_squared_distance),
              std::bit_cast<std::uint64_t>(records[1][p].mean_squared_distance));
  }
  EXPECT_EQ(std::memcmp(&tables[0]->centres, &tables[1]->centres, sizeof(CentreTable)), 0);
  EXPECT_EQ(std::memcmp(tables[0]->members.data(), tables[1]->members.data(), 700), 0);
}

}  // namespace
}  // namespace korvan
