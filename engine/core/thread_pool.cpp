/*
 * Runs whole queued tasks and split work on a fixed set of worker threads that share one mutex and
 * one condition variable. A waking worker takes the oldest queued task first; only when none is
 * queued does it help the first published split that still has parts to hand out. run publishes
 * its split, works on the split itself, and waits until every part is done. Parts are claimed
 * through the split's atomic counter, so each index runs exactly once, whichever thread takes it.
 */
#include "engine/core/thread_pool.h"

#include <sched.h>

#include <algorithm>

namespace korvan {

ThreadPool::ThreadPool(int workers) {
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Tasks not yet begun are dropped here; the workers leave at their next wake check once
    // stopping_ is set.
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::submit(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPool::work_on(Split& split) {
  for (int i = split.next.fetch_add(1); i < split.count; i = split.next.fetch_add(1)) {
    (*split.part)(i);
    // Only the thread that finishes the last part notifies, and it does so under the split's mutex
    // so that the waiting caller cannot miss the wake-up between checking its predicate and
    // waiting.
    if (split.done.fetch_add(1) + 1 == split.count) {
      const std::lock_guard lock(split.mutex);
      split.finished.notify_all();
    }
  }
}

void ThreadPool::run(int count, const std::function<void(int)>& part) {
  if (count <= 0) return;
  // Shared ownership lets a worker that is still looping in work_on keep the Split alive after run
  // has erased it.
  auto split = std::make_shared<Split>();
  split->part = &part;
  split->count = count;
  // With one part, or with no workers, nothing is published and the caller runs every part itself.
  if (count > 1 && !workers_.empty()) {
    {
      const std::lock_guard lock(mutex_);
      splits_.push_back(split);
    }
    wake_.notify_all();
  }
  work_on(*split);
  {
    std::unique_lock lock(split->mutex);
    split->finished.wait(lock, [&] { return split->done.load() == count; });
  }
  const std::lock_guard lock(mutex_);
  splits_.erase(std::remove(splits_.begin(), splits_.end(), split), splits_.end());
}

bool ThreadPool::has_work() const {
  if (!tasks_.empty()) return true;
  return std::any_of(splits_.begin(), splits_.end(),
                     [](const std::shared_ptr<Split>& split) { return split->next.load() < split->count; });
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    // idle_ counts the waiting workers; would_share reads it without the lock.
    wake_.wait(lock, [this] { return stopping_ || has_work(); });
    --idle_;
    if (stopping_) return;
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.erase(tasks_.begin());
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    // Helps the first split that still has parts to hand out.
    for (const std::shared_ptr<Split>& split : splits_) {
      if (split->next.load() >= split->count) continue;
      const std::shared_ptr<Split> held = split;
      lock.unlock();
      work_on(*held);
      lock.lock();
      break;
    }
  }
}

int processors_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // If the affinity cannot be read, one processor is reported.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

}  // namespace korvan
