/*
 * Turns version texts into lists of numbers and compares them position by position.
 */
#include "common/version.hpp"

#include <algorithm>
#include <charconv>

namespace hv {

namespace {
std::uint64_t version_piece(std::string_view piece) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // The whole piece must be digits: "12a" stops the parser at "a" and counts 0, not 12.
  if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size()) return 0;
  return value;
}
}  // namespace

std::vector<std::uint64_t> version_parts(std::string_view text) {
  // With neither sign present both searches give npos, and the whole text is kept.
  text = text.substr(0, std::min(text.find('+'), text.find('-')));
  std::vector<std::uint64_t> parts;
  while (true) {
    std::size_t dot = text.find('.');
    parts.push_back(version_piece(text.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

bool version_newer(std::string_view candidate, std::string_view baseline) {
  auto a = version_parts(candidate);
  auto b = version_parts(baseline);
  // Numbers decide, not characters: "1.10" is newer than "1.9", and "2.1" equals "2.1.0".
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::uint64_t x = i < a.size() ? a[i] : 0;
    std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace hv
