/*
 * Converts between bytes and Base64 text by way of a 24-bit group: three bytes on one side, four
 * six-bit values on the other. The decoder looks characters up in a table built at compile time
 * from the encoder's alphabet, so the two cannot drift apart.
 */
#include "common/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace hv {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Has an entry for each unsigned char value; -1 marks those outside the alphabet, "=" among them.
constexpr std::array<std::int8_t, 256> decode_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kDecode = decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Goes through unsigned char because a negative char would be sign-extended over the group's
  // other bytes.
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  // The missing low bits are zero: the single byte "M" (0x4D) gives v = 0x4D0000, the values 19
  // and 16, and so "TQ==".
  if (rest == 1) {
    std::uint32_t v = at(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return fail(fmt::format("invalid Base64 length {}", text.size()));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding: at most two "=" and only at the end of the last group.
    std::size_t pad = 0;
    // "TQ==" gives 2 and "TWE=" gives 1; "TQ=A" gives 0, and its "=" then fails the lookup below.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4 - pad; ++k) {
      std::int8_t d = kDecode[static_cast<unsigned char>(text[i + k])];
      if (d < 0) {
        if (text[i + k] == '=') return fail(fmt::format("invalid Base64 padding at offset {}", i + k));
        return fail(fmt::format("invalid Base64 character at offset {}", i + k));
      }
      v |= static_cast<std::uint32_t>(d) << (18 - 6 * k);
    }
    // "TR==" gives v = 0x4D1000, whose low 16 bits are not zero, so it is refused; "TQ==" is the
    // accepted text for that byte.
    if (pad > 0 && (v & (pad == 1 ? 0xFFu : 0xFFFFu)) != 0)
      return fail(fmt::format("invalid Base64 ending at offset {}", i + 3 - pad));
    out += static_cast<char>(v >> 16 & 0xFF);
    if (pad < 2) out += static_cast<char>(v >> 8 & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace hv
