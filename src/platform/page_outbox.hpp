#pragma once
// What the shell sends into the page, in the order it was sent: batches of events and the
// answers to the page's calls. The page keeps one call open for events (its wait); a batch goes
// out as that call's answer, and the page then sends its next wait. While no wait is held the
// events queue here, and the answers sent after them wait behind them, so that an answer never
// overtakes an event sent before it. Main thread only.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace hv {

class PageOutbox {
 public:
  // Answers one held wait with the JSON text of an array of events.
  using WaitAnswer = std::function<void(std::string batch)>;
  // Sends one answer to a call of the page.
  using Answer = std::function<void()>;

  // Queued batches are joined up to `batch_max` bytes of text, the most one wait carries.
  explicit PageOutbox(std::size_t batch_max) : batch_max_(batch_max) {}

  // A batch of events: the JSON text of a non-empty array.
  void events(std::string batch);
  // An answer to a call; it leaves once the events queued before it have.
  void answer(Answer send);
  // The page's wait for events. A wait that arrives while another is held takes its place:
  // the older one is answered with an empty array, which tells its loop to end.
  void wait(WaitAnswer send);
  // The page is gone: the held wait and everything queued for it are dropped unanswered.
  void drop();

  bool waiting() const { return static_cast<bool>(waiter_); }
  std::size_t queued() const { return queue_.size(); }

 private:
  struct Entry {
    std::string batch;  // events, when `send` is empty
    Answer send;
  };
  void flush();

  std::size_t batch_max_;
  std::deque<Entry> queue_;
  WaitAnswer waiter_;
};

}  // namespace hv
