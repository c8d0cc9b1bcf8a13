// The engine's threads: a fixed set of workers that run whole tasks (the replications of a
// section) and, when they have none, help any task that splits a piece of its work (a pass)
// into numbered parts. Which thread does which part never changes a result: every part writes
// its own outputs only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvan {

// Runs parts 0 to count - 1 of a piece of work and returns when all are done.
class WorkSplitter {
 public:
  virtual ~WorkSplitter() = default;
  virtual void run(int count, const std::function<void(int)>& part) = 0;
  // Whether another thread would take parts now; the answer may change at any moment, so it may
  // choose between ways of working that give the same results, and nothing else.
  virtual bool would_share() const { return false; }
};

// Every part in order, on the calling thread.
class SerialSplitter final : public WorkSplitter {
 public:
  void run(int count, const std::function<void(int)>& part) override {
    for (int i = 0; i < count; ++i) part(i);
  }
};

class ThreadPool final : public WorkSplitter {
 public:
  explicit ThreadPool(int workers);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Finishes the tasks running, drops those not begun, and joins the workers.
  ~ThreadPool() override;

  // Queues a task; tasks begin in the order queued.
  void submit(std::function<void()> task);
  // The parts are shared with idle workers; the caller does its share and waits for the rest.
  void run(int count, const std::function<void(int)>& part) override;
  bool would_share() const override { return idle_.load() > 0; }

 private:
  struct Split {
    const std::function<void(int)>* part = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    std::condition_variable finished;
  };
  static void work_on(Split& split);
  bool has_work() const;  // with mutex_ held
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void()>> tasks_;  // queued, first at the front
  std::vector<std::shared_ptr<Split>> splits_;
  bool stopping_ = false;
  std::atomic<int> idle_{0};  // workers waiting for work
  std::vector<std::thread> workers_;
};

// The processors this process may run on, at least 1.
int processors_available();

}  // namespace korvan
