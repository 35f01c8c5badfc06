/*
 * Scans and rewrites text held as bytes: trimming, UTF-8 checking and repair, cutting by
 * characters or lines, hex output and comparison. Validation, repair and prefix cutting all step
 * through the bytes with one shared decoder, so they agree on what a valid sequence is. Functions
 * that answer a string_view return a part of the caller's buffer, which must outlive the result.
 */
#include "common/text.hpp"

#include <vector>

namespace hv {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
std::size_t utf8_seq_len(std::string_view s, std::size_t i) {
  // Expects i < s.size(): the lead byte is read before any bound is checked.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  std::size_t len;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // The smallest code point that needs each length, indexed by len, so overlong forms fail: C0 AF
  // decodes to 0x2F, below 0x80, and is refused. Surrogates and values above 0x10FFFF are refused
  // too.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}
}  // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_seq_len(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t n = utf8_seq_len(s, i); n != 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    // Skip the lead byte and every continuation byte that still fits a valid sequence, so that
    // a cut-off sequence becomes one replacement character.
    const unsigned char c = byte(i);
    // A byte that can start no sequence keeps need at 0 and is replaced alone.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    std::size_t j = i + 1;
    // The narrowed lo and hi apply to the second byte only. E2 82 41 gives one replacement and
    // then "A"; ED A0 80 gives three, because A0 is above 9F.
    for (std::size_t k = 0; k < need && j < s.size(); ++k, ++j) {
      if (byte(j) < lo || byte(j) > hi) break;
      lo = 0x80;
      hi = 0xBF;
    }
    out.append(kReplacement);
    i = j;
  }
  return out;
}

std::string_view utf8_prefix(std::string_view s, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size() && chars < max_chars; ++chars) {
    std::size_t n = utf8_seq_len(s, i);
    // An invalid byte counts as one character, so the loop still moves on.
    i += n == 0 ? 1 : n;
  }
  return s.substr(0, i);
}

std::string hex_lower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned bytes keep the shift result within 0 to 15 for values from 0x80 up.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences collect in diff instead of ending the loop, so the place of the first mismatch
  // does not affect the time.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string last_lines(std::string_view text, std::size_t max_lines) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // A CR at the very end of the text, with no LF after it, stays.
    if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // A final line end adds no empty line: "a\nb\n" with max_lines 1 gives "b".
  std::size_t from = lines.size() > max_lines ? lines.size() - max_lines : 0;
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace hv
