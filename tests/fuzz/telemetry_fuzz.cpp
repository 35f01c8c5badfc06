// The telemetry spool's lines: what a take answers from any spool text, and what an
// acknowledgement of the taken events leaves behind. The first two bytes choose the budget.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "shell/telemetry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t budget = hv::kTakeBudgetMin + ((std::uint64_t{data[0]} << 8 | data[1]) * 16);
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  hv::json events = hv::spool_take_events(text, budget);
  FUZZ_CHECK(events.is_array());
  FUZZ_CHECK(events.size() <= hv::kTakeMaxEvents);
  (void)events.dump(-1, ' ', false, hv::json::error_handler_t::replace);

  std::vector<std::string> ids;
  for (const auto& e : events)
    if (e.is_object() && e.contains("id") && e["id"].is_string()) ids.push_back(e["id"].get<std::string>());
  const std::string kept = hv::spool_without_acked(text, ids);
  FUZZ_CHECK(kept.empty() || kept.back() == '\n');
  // Nothing acknowledged comes back on the next take.
  for (const auto& e : hv::spool_take_events(kept, hv::kTakeBudgetMax)) {
    if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) continue;
    for (const auto& id : ids) FUZZ_CHECK(e["id"].get<std::string>() != id);
  }
  return 0;
}
