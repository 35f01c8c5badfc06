#pragma once
// Finds the inline scripts of an HTML document, as the browser's parser will see them, so that
// their SHA-256 hashes can be listed in the page's content security policy.
//
// Header-only on purpose: the build-time table generator (tools/assetgen) uses it without
// linking the shell's library, and the unit tests check it directly.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

namespace inline_scripts_detail {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// True when `text` at `pos` starts with `word` (ASCII, any case).
inline bool starts_with_nocase(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos > text.size() || text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(text[pos + i]) != word[i]) return false;
  return true;
}

// A tag name ends at white space, "/" or ">" (or the end of the text).
inline bool tag_name_ends(std::string_view text, std::size_t pos) {
  return pos >= text.size() || is_space(text[pos]) || text[pos] == '/' || text[pos] == '>';
}

// The first "</script" (any case) at or after `pos` that closes the element, or npos.
inline std::size_t find_script_end(std::string_view text, std::size_t pos) {
  while ((pos = text.find("</", pos)) != std::string_view::npos) {
    if (starts_with_nocase(text, pos + 2, "script") && tag_name_ends(text, pos + 8)) return pos;
    pos += 2;
  }
  return std::string_view::npos;
}

// The parser reads CR LF and a lone CR as LF and a NUL inside script text as U+FFFD; the policy
// hash is taken over the text after that, not over the file's raw bytes.
inline std::string as_parsed(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace inline_scripts_detail

// The text of every <script> element without a "src" attribute, in document order. Comments
// are skipped; an element that is never closed runs to the end of the document, as it does
// in the browser.
inline std::vector<std::string> html_inline_scripts(std::string_view html) {
  using namespace inline_scripts_detail;
  std::vector<std::string> scripts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (html.compare(pos, 4, "<!--") == 0) {
      std::size_t end = html.find("-->", pos + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (!starts_with_nocase(html, pos + 1, "script") || !tag_name_ends(html, pos + 7)) {
      ++pos;
      continue;
    }
    // Attributes: names, optionally "=" and a quoted or bare value, up to ">".
    std::size_t i = pos + 7;
    bool has_src = false;
    bool closed = false;
    while (i < html.size()) {
      char c = html[i];
      if (c == '>') {
        closed = true;
        ++i;
        break;
      }
      if (is_space(c) || c == '/') {
        ++i;
        continue;
      }
      std::size_t name_start = i;
      while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
      std::string_view name = html.substr(name_start, i - name_start);
      if (name.size() == 3 && starts_with_nocase(name, 0, "src")) has_src = true;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && is_space(html[i])) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          std::size_t close = html.find(html[i], i + 1);
          i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        }
      }
    }
    if (!closed) break;  // a start tag cut off by the end of the document is no element
    std::size_t end = find_script_end(html, i);
    std::string_view body = html.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (!has_src) scripts.push_back(as_parsed(body));
    if (end == std::string_view::npos) break;
    pos = end + 8;
  }
  return scripts;
}

}  // namespace hv
