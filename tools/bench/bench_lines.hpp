#pragma once
// Small helpers the relay benchmarks share: reading a number out of a JSON line without parsing
// it, and a steady clock reading in nanoseconds that separate processes can compare.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace hvbench {

// The number behind `key` (e.g. "\"id\":") in a line, or -1.
inline std::int64_t number_after(std::string_view line, std::string_view key) {
  auto at = line.find(key);
  if (at == std::string_view::npos) return -1;
  const char* p = line.data() + at + key.size();
  std::int64_t v = -1;
  std::from_chars(p, line.data() + line.size(), v);
  return v;
}

// The steady clock in nanoseconds (CLOCK_MONOTONIC: the same in every process of the machine).
inline std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace hvbench
