/*
 * Starts pthreads that run a std::function, either joined with a chosen stack size or detached.
 * The starters pass a heap-allocated ThreadStart to thread_entry, which frees it; a starter that
 * returns after a failed pthread_create frees it itself.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace hv {
namespace {

struct ThreadStart {
  std::function<void()> body;
  std::string name;
};

void* thread_entry(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  // Linux limits a thread name to 15 characters plus the terminator and rejects longer ones, so
  // the name is cut.
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  // An exception leaving a thread's entry function would end the process, so it is printed and
  // dropped here. run_on_thread_with_stack therefore reports success even when fn threw.
  try {
    start->body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread %s failed: %s\n", start->name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "thread %s failed\n", start->name.c_str());
  }
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  auto* start = new ThreadStart{fn, "hv-context"};
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, thread_entry, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return fail(std::strerror(rc));
  }
  pthread_join(tid, nullptr);
  return {};
}

void spawn_detached(const char* name, std::function<void()> body) {
  auto* start = new ThreadStart{std::move(body), name};
  pthread_t tid;
  int rc = pthread_create(&tid, nullptr, thread_entry, start);
  if (rc != 0) {
    std::fprintf(stderr, "failed to spawn thread %s: %s\n", name, std::strerror(rc));
    std::abort();
  }
  pthread_detach(tid);
}

Status try_spawn_detached(const char* name, std::function<void()> body) {
  auto* start = new ThreadStart{std::move(body), name};
  pthread_t tid;
  int rc = pthread_create(&tid, nullptr, thread_entry, start);
  if (rc != 0) {
    delete start;
    return fail(std::strerror(rc));
  }
  pthread_detach(tid);
  return {};
}

}  // namespace hv
