#pragma once
// The one road from any thread to the GTK main loop: posted work and events for the page share
// one queue in arrival order, drained by one idle source per main-loop turn. The events that
// arrive in one turn reach the page together, as one batch, at the place of the first of them;
// posted work between them splits the batch, so that an answer to the page never overtakes an
// event sent before it, nor the other way round.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_batch.hpp"

namespace hv::gtkq {

// Receives one batch on the main thread: the JSON text of an array of [event name, payload]
// pairs, in order.
using BatchSink = std::function<void(std::string batch)>;

// A batch is handed over once its text reaches this size, and a new one begins.
inline constexpr std::size_t kBatchBytesMax = 4u << 20;

// Any thread.
void post(std::function<void()> fn);
// `payload_json` must be one valid JSON text. Any thread.
void post_event(std::string_view event, std::string payload_json);
// Several events of one name, in order, queued together as one item. Any thread.
void post_events(std::string_view event, TextBatch payloads_json);
// Sets where batches go (main thread, before events are sent). Events drained without a sink
// are dropped, as events sent while no page listens are.
void set_sink(BatchSink sink);

}  // namespace hv::gtkq
