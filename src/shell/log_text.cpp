#include "shell/log_text.hpp"

#include "common/text.hpp"

namespace hv {

namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Where an address written inside a sentence ends: at white space or a quote or bracket.
bool ends_address(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '"' || c == '\'' ||
         c == '<' || c == '>';
}

// One address without user:password, query and fragment; punctuation that closes the sentence
// (a colon before the reason, a comma, a full stop, a bracket) is kept after it.
void address_append(std::string& out, std::string_view addr) {
  std::size_t keep_end = addr.size();
  while (keep_end > 0 && std::string_view(":,.;)]").find(addr[keep_end - 1]) != std::string_view::npos) --keep_end;
  const std::string_view tail = addr.substr(keep_end);
  addr = addr.substr(0, keep_end);
  const std::size_t scheme_end = addr.find("://");
  const std::size_t authority = scheme_end + 3;
  std::size_t authority_end = addr.find_first_of("/?#\\", authority);
  if (authority_end == std::string_view::npos) authority_end = addr.size();
  std::size_t host = authority;
  if (auto at = addr.substr(authority, authority_end - authority).rfind('@'); at != std::string_view::npos)
    host = authority + at + 1;
  std::size_t path_end = addr.find_first_of("?#", authority_end);
  if (path_end == std::string_view::npos) path_end = addr.size();
  out.append(addr.substr(0, authority));
  out.append(addr.substr(host, path_end - host));
  out.append(tail);
}

}  // namespace

std::string log_clean(std::string_view text, std::size_t max_chars) {
  // Enough bytes for max_chars characters of any width; what lies beyond is never shown.
  const std::size_t enough = max_chars * 4 + 4;
  std::string out;
  std::size_t i = 0;
  while (i < text.size() && out.size() < enough) {
    const std::size_t mark = text.find("://", i);
    if (mark == std::string_view::npos) {
      out.append(text.substr(i, enough - out.size()));
      break;
    }
    std::size_t start = mark;
    while (start > i && is_scheme_char(text[start - 1])) --start;
    if (start == mark) {  // "://" without a scheme before it: plain text
      out.append(text.substr(i, mark + 3 - i));
      i = mark + 3;
      continue;
    }
    out.append(text.substr(i, start - i));
    std::size_t end = mark + 3;
    while (end < text.size() && !ends_address(text[end])) ++end;
    address_append(out, text.substr(start, end - start));
    i = end;
  }
  std::string cleaned = utf8_lossy(out);
  for (char& c : cleaned)
    if (c == '\r' || c == '\n') c = ' ';
  return std::string(utf8_prefix(cleaned, max_chars));
}

}  // namespace hv
