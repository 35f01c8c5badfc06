#include "common/worker_pool.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace hv {

WorkerPool::WorkerPool(std::chrono::milliseconds idle_keep) : s_(std::make_shared<State>()) {
  s_->idle_keep = idle_keep;
}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(s_->mu);
  s_->stopping = true;
  s_->work_cv.notify_all();
  s_->ended_cv.wait(lock, [this] { return s_->live == 0; });
}

void WorkerPool::submit(std::function<void()> job) {
  std::lock_guard lock(s_->mu);
  s_->jobs.push_back(std::move(job));
  // Each idle worker takes one queued job; a job beyond those gets a thread of its own.
  if (s_->jobs.size() <= s_->idle) {
    s_->work_cv.notify_one();
    return;
  }
  try {
    std::thread([s = s_] { run(s); }).detach();
    ++s_->live;
  } catch (const std::system_error& e) {
    // No thread could be started: the job waits for the next worker that comes free.
    std::fprintf(stderr, "worker not started: %s\n", e.what());
    s_->work_cv.notify_one();
  }
}

std::size_t WorkerPool::workers() const {
  std::lock_guard lock(s_->mu);
  return s_->live;
}

void WorkerPool::run(const std::shared_ptr<State>& s) {
  std::unique_lock lock(s->mu);
  for (;;) {
    if (!s->jobs.empty()) {
      std::function<void()> job = std::move(s->jobs.front());
      s->jobs.pop_front();
      lock.unlock();
      try {
        job();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "worker job failed: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "worker job failed\n");
      }
      job = nullptr;  // what the job held is released outside the lock
      lock.lock();
      continue;
    }
    if (s->stopping) break;
    ++s->idle;
    bool woken = s->work_cv.wait_for(lock, s->idle_keep, [&] { return s->stopping || !s->jobs.empty(); });
    --s->idle;
    if (!woken) break;  // idle for too long
  }
  --s->live;
  s->ended_cv.notify_all();
}

}  // namespace hv
