#pragma once
// The threads the asynchronous commands run on. Some of those tasks wait a long time (a file
// dialog until the user answers, a sign-in window until it closes, a game-window search for
// minutes), so the pool has no fixed size: a job that finds no idle worker gets a new thread,
// and a worker that stays idle for `idle_keep` ends. A few waiting tasks never hold up the rest.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace hv {

class WorkerPool {
 public:
  WorkerPool() : WorkerPool(std::chrono::seconds(30)) {}
  explicit WorkerPool(std::chrono::milliseconds idle_keep);
  // Runs every job already submitted, then waits until every worker has ended.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs the job on an idle worker, or on a new one when none is idle. Any thread.
  void submit(std::function<void()> job);
  // The workers alive now, busy or idle.
  std::size_t workers() const;

 private:
  // Shared with the workers, which are detached: the last of them may still be leaving after
  // the pool itself is gone.
  struct State {
    std::mutex mu;
    std::condition_variable work_cv;   // a job was queued, or the pool stops
    std::condition_variable ended_cv;  // a worker ended
    std::deque<std::function<void()>> jobs;
    std::size_t live = 0;
    std::size_t idle = 0;
    bool stopping = false;
    std::chrono::milliseconds idle_keep;
  };
  static void run(const std::shared_ptr<State>& s);

  std::shared_ptr<State> s_;
};

}  // namespace hv
