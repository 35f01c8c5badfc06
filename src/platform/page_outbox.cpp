#include "platform/page_outbox.hpp"

#include <utility>

namespace hv {

void PageOutbox::events(std::string batch) {
  if (batch.size() < 2) return;
  if (!queue_.empty() && !queue_.back().send) {
    // The array's text joined to the one queued last: "[a,b]" and "[c]" make "[a,b,c]".
    std::string& last = queue_.back().batch;
    if (last.size() + batch.size() - 1 <= batch_max_) {
      last.back() = ',';
      last.append(batch, 1);
      return;
    }
  }
  queue_.push_back(Entry{std::move(batch), nullptr});
  flush();
}

void PageOutbox::answer(Answer send) {
  if (!send) return;
  if (queue_.empty()) {
    send();
    return;
  }
  queue_.push_back(Entry{{}, std::move(send)});
}

void PageOutbox::wait(WaitAnswer send) {
  if (!send) return;
  WaitAnswer older = std::exchange(waiter_, std::move(send));
  if (older) older("[]");
  flush();
}

void PageOutbox::drop() {
  queue_.clear();
  waiter_ = nullptr;
}

// Hands out from the front while it can: answers at once, a batch only into a held wait.
void PageOutbox::flush() {
  while (!queue_.empty()) {
    if (queue_.front().send) {
      Answer send = std::move(queue_.front().send);
      queue_.pop_front();
      send();
      continue;
    }
    if (!waiter_) return;
    WaitAnswer send = std::exchange(waiter_, nullptr);
    std::string batch = std::move(queue_.front().batch);
    queue_.pop_front();
    send(std::move(batch));
  }
}

}  // namespace hv
