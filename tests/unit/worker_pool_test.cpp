#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/worker_pool.hpp"

using namespace hv;
using namespace std::chrono_literals;

namespace {
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 5s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}
}  // namespace

// However many jobs wait, the next one runs at once; when the waiting ends the pool shrinks
// back, and every job has run.
TEST(WorkerPool, WaitingJobsNeverHoldUpAnotherAndIdleWorkersEnd) {
  WorkerPool pool(50ms);
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> done{0};
  constexpr int kWaiting = 12;
  for (int i = 0; i < kWaiting; ++i) pool.submit([open, &done] {
      open.wait();
      ++done;
    });
  std::promise<void> ran;
  pool.submit([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);

  gate.set_value();
  EXPECT_TRUE(eventually([&] { return done.load() == kWaiting; }));
  EXPECT_TRUE(eventually([&] { return pool.workers() == 0; })) << pool.workers() << " workers left";

  // An idle pool starts again on the next job.
  std::promise<void> again;
  pool.submit([&again] { again.set_value(); });
  EXPECT_EQ(again.get_future().wait_for(5s), std::future_status::ready);
}

// The pool's end runs what was submitted and waits for it.
TEST(WorkerPool, DestructionRunsQueuedJobs) {
  std::atomic<int> done{0};
  {
    WorkerPool pool;
    for (int i = 0; i < 8; ++i) pool.submit([&done] {
        std::this_thread::sleep_for(10ms);
        ++done;
      });
  }
  EXPECT_EQ(done.load(), 8);
}
