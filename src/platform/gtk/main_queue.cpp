#include "platform/gtk/main_queue.hpp"

#include <glib.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "common/json.hpp"

namespace hv::gtkq {
namespace {

struct Item {
  std::function<void()> fn;  // posted work, or empty for an event
  std::string event;
  std::string payload;  // one event's payload
  TextBatch payloads;   // or several, for events of the same name sent together
};

struct Queue {
  std::mutex mu;
  std::deque<Item> items;
  bool scheduled = false;  // an idle source is waiting to drain `items`
  BatchSink sink;          // main thread only
};

Queue& queue() {
  static auto* q = new Queue;  // never destroyed: worker threads may post until the process ends
  return *q;
}

void hand_over(std::string& batch) {
  if (batch.empty()) return;
  batch += ']';
  Queue& q = queue();
  if (q.sink) {
    try {
      q.sink(std::move(batch));
    } catch (...) {
    }
  }
  batch.clear();
}

// An event's name as a JSON string: plain names (printable ASCII without quotes or
// backslashes, as every name of the shell is) as they stand, anything else through the writer.
void append_name(std::string& out, const std::string& name) {
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
  if (!plain) {
    out += json(name).dump();
    return;
  }
  out += '"';
  out += name;
  out += '"';
}

// Adds one [name, payload] pair to the batch, handing the batch over once it is large.
void append_event(std::string& batch, const std::string& name, std::string_view payload) {
  batch += batch.empty() ? '[' : ',';
  batch += '[';
  append_name(batch, name);
  batch += ',';
  batch += payload;
  batch += ']';
  if (batch.size() >= kBatchBytesMax) hand_over(batch);
}

gboolean drain(gpointer) {
  Queue& q = queue();
  std::deque<Item> items;
  {
    std::lock_guard lock(q.mu);
    items.swap(q.items);
    q.scheduled = false;  // what arrives from now on is the next turn's
  }
  std::string batch;
  for (Item& item : items) {
    if (item.fn) {
      hand_over(batch);
      try {
        item.fn();
      } catch (...) {
      }
      continue;
    }
    if (item.payloads.empty()) {
      append_event(batch, item.event, item.payload);
      continue;
    }
    for (std::size_t i = 0; i < item.payloads.size(); ++i) append_event(batch, item.event, item.payloads[i]);
  }
  hand_over(batch);
  return G_SOURCE_REMOVE;
}

// Queues the items in order under one lock; the first item queued after a drain schedules the
// next one.
template <typename Fill>
void push_with(Fill fill) {
  Queue& q = queue();
  bool schedule = false;
  {
    std::lock_guard lock(q.mu);
    fill(q.items);
    schedule = !q.scheduled;
    q.scheduled = true;
  }
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

void push(Item item) {
  push_with([&](std::deque<Item>& items) { items.push_back(std::move(item)); });
}

}  // namespace

void post(std::function<void()> fn) {
  if (!fn) return;
  push(Item{std::move(fn), {}, {}, {}});
}

void post_event(std::string_view event, std::string payload_json) {
  push(Item{nullptr, std::string(event), std::move(payload_json), {}});
}

void post_events(std::string_view event, TextBatch payloads_json) {
  if (payloads_json.empty()) return;
  push(Item{nullptr, std::string(event), {}, std::move(payloads_json)});
}

void set_sink(BatchSink sink) { queue().sink = std::move(sink); }

}  // namespace hv::gtkq
