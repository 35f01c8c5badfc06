#include "core/link_scan.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace hv {
namespace {

// Numbers longer than this, or with an exponent of more than two digits, are left to the full
// reader: within these bounds every number is a finite double that the page reads to the same
// value as the full reader's text of it.
constexpr std::size_t kNumberMax = 24;
// Objects with more members than this are put in order by a merge sort.
constexpr std::ptrdiff_t kInsertionSortMax = 32;

// a < b as std::string_view orders them (bytes as unsigned), for the short names of objects
// without a call per comparison.
bool name_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // True when the whole text is one JSON value this scan is sure of.
  bool run() {
    skip_ws();
    if (!value()) return false;
    skip_ws();
    return i_ == s_.size();
  }
  std::optional<std::string_view> ev() const { return ev_; }
  // Whether an object has members out of order or a name twice.
  bool unordered() const { return unordered_; }

  // For a text run() accepted: writes it compactly with every object's members in ascending
  // order of their names, the last of equal names kept, as the full reader's text has them.
  // The compact text is never longer than the text read (white space and repeated names only
  // go), so it is written into room of that size through a cursor.
  void write_ordered(std::string& out) {
    i_ = 0;
    out.resize(s_.size());
    w_ = out.data();
    write_value(out);
    out.resize(static_cast<std::size_t>(w_ - out.data()));
  }

 private:
  void skip_ws() {
    while (i_ < s_.size() && is_ws(s_[i_])) ++i_;
  }

  // A string from its opening quote; `body` gets its text between the quotes, `escaped` whether
  // it holds a backslash.
  bool string(std::string_view& body, bool& escaped) {
    const std::size_t from = ++i_;
    escaped = false;
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        body = s_.substr(from, i_ - from);
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (++i_ == s_.size()) return false;
        switch (s_[i_]) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            break;
          default:
            return false;  // \u (surrogate rules) and anything invalid: the full reader decides
        }
      }
      ++i_;
    }
    return false;
  }

  bool number() {
    const std::size_t from = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ == s_.size() || !is_digit(s_[i_])) return false;
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    const bool negative_zero = s_[from] == '-' && i_ - from == 2 && s_[from + 1] == '0';
    bool fraction = false;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (i_ == s_.size() || !is_digit(s_[i_])) return false;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      fraction = true;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      const std::size_t digits = i_;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      if (i_ == digits || i_ - digits > 2) return false;
      fraction = true;
    }
    // The full reader keeps "-0" as the integer 0, which the page would read as -0.
    if (negative_zero && !fraction) return false;
    return i_ - from <= kNumberMax;
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // One value; containers are walked with an explicit stack of their kinds, so depth costs no
  // native stack.
  bool value() {
    // 'o' or 'a' per open container; kept per thread so that a line costs no allocation here.
    static thread_local std::string stack;
    stack.clear();
    keys_.clear();
    while (true) {
      // A value starts here.
      if (i_ == s_.size()) return false;
      const char c = s_[i_];
      bool opened = false;
      if (c == '{' || c == '[') {
        if (stack.size() >= static_cast<std::size_t>(kJsonDepthMax)) return false;
        stack.push_back(c == '{' ? 'o' : 'a');
        if (c == '{') keys_.emplace_back();
        ++i_;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == (c == '{' ? '}' : ']')) {
          ++i_;
          if (stack.back() == 'o') keys_.pop_back();
          stack.pop_back();
        } else {
          opened = true;
        }
      } else if (c == '"') {
        std::string_view body;
        bool escaped = false;
        if (!string(body, escaped)) return false;
        if (top_ev_) {
          if (escaped) return false;  // the full reader decodes it
          ev_ = body;
        }
      } else if (c == '-' || is_digit(c)) {
        if (!number()) return false;
      } else if (c == 't') {
        if (!literal("true")) return false;
      } else if (c == 'f') {
        if (!literal("false")) return false;
      } else if (c == 'n') {
        if (!literal("null")) return false;
      } else {
        return false;
      }
      top_ev_ = false;
      if (opened) {
        if (stack.back() == 'o' && !key(stack.size())) return false;
        continue;
      }
      // After a value: close containers or move to the next member or element.
      while (true) {
        if (stack.empty()) return true;
        skip_ws();
        if (i_ == s_.size()) return false;
        const char k = s_[i_];
        if (k == ',') {
          ++i_;
          skip_ws();
          if (stack.back() == 'o' && !key(stack.size())) return false;
          break;
        }
        if (k != (stack.back() == 'o' ? '}' : ']')) return false;
        ++i_;
        if (stack.back() == 'o') keys_.pop_back();
        stack.pop_back();
      }
    }
  }

  // A member's key and its colon, at `depth` (1 for the top-level object); leaves the position
  // at the member's value.
  bool key(std::size_t depth) {
    if (i_ == s_.size() || s_[i_] != '"') return false;
    std::string_view name;
    bool escaped = false;
    if (!string(name, escaped)) return false;
    // The full reader keeps an object's members in ascending order of their names, and the
    // page has seen them so: only objects already in that order (no name twice, no escapes in
    // a name) are passed as they stand.
    if (escaped) return false;
    std::optional<std::string_view>& last = keys_.back();
    if (last && !name_less(*last, name)) unordered_ = true;
    last = name;
    skip_ws();
    if (i_ == s_.size() || s_[i_] != ':') return false;
    ++i_;
    skip_ws();
    if (depth == 1 && name == "ev") {
      // The last "ev" counts, as in the value the full reader builds; a non-string clears it.
      ev_.reset();
      top_ev_ = true;
    }
    return true;
  }

  struct Member {
    std::string_view name;
    std::size_t from, to;  // its "name":value text in the output
  };

  void put(char c) { *w_++ = c; }
  void put(std::string_view t) {
    std::memcpy(w_, t.data(), t.size());
    w_ += t.size();
  }

  void write_value(std::string& out) {
    skip_ws();
    const char c = s_[i_];
    if (c == '{') {
      write_object(out);
    } else if (c == '[') {
      ++i_;
      put('[');
      skip_ws();
      bool first = true;
      while (s_[i_] != ']') {
        if (!first) put(',');
        first = false;
        write_value(out);
        skip_ws();
        if (s_[i_] == ',') ++i_;
        skip_ws();
      }
      ++i_;
      put(']');
    } else {
      const std::size_t from = i_;
      std::string_view ignored;
      bool escaped = false;
      if (c == '"') (void)string(ignored, escaped);
      else if (c == 't') i_ += 4;
      else if (c == 'f') i_ += 5;
      else if (c == 'n') i_ += 4;
      else (void)number();
      put(s_.substr(from, i_ - from));
    }
  }

  // The members are written in their own order first (nested objects already in order), then
  // the object's text is put in order in place when it needs it. The members of all open objects
  // share one list per thread, each object using its end of it.
  void write_object(std::string& out) {
    static thread_local std::vector<Member> list;
    static thread_local std::string scratch;
    ++i_;
    const std::size_t start = static_cast<std::size_t>(w_ - out.data());
    const std::size_t base = list.size();
    put('{');
    skip_ws();
    while (s_[i_] != '}') {
      std::string_view name;
      bool escaped = false;
      if (list.size() > base) put(',');
      const std::size_t from = static_cast<std::size_t>(w_ - out.data());
      const std::size_t at = i_;
      (void)string(name, escaped);
      put(s_.substr(at, i_ - at));
      skip_ws();
      ++i_;  // the colon
      put(':');
      write_value(out);
      list.push_back(Member{name, from, static_cast<std::size_t>(w_ - out.data())});
      skip_ws();
      if (s_[i_] == ',') ++i_;
      skip_ws();
    }
    ++i_;
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(base);
    bool ordered = true;
    for (auto it = first; it != list.end() && ordered; ++it) ordered = it == first || name_less((it - 1)->name, it->name);
    if (!ordered) {
      // Objects of the core's lines have a handful of members: an insertion sort (stable, like
      // the full reader's map keeps the last of equal names last) needs no buffer of its own.
      const auto by_name = [](const Member& a, const Member& b) { return name_less(a.name, b.name); };
      if (list.end() - first <= kInsertionSortMax) {
        for (auto it = first + 1; it < list.end(); ++it) {
          const Member m = *it;
          auto to = it;
          for (; to != first && by_name(m, *(to - 1)); --to) *to = *(to - 1);
          *to = m;
        }
      } else {
        std::stable_sort(first, list.end(), by_name);
      }
      // The members' text as written, then back in order behind the brace.
      const std::size_t body = start + 1;
      scratch.assign(out.data() + body, static_cast<std::size_t>(w_ - out.data()) - body);
      w_ = out.data() + body;
      bool any = false;
      for (auto it = first; it != list.end(); ++it) {
        if (it + 1 != list.end() && !name_less(it->name, (it + 1)->name)) continue;  // the last one counts
        if (any) put(',');
        any = true;
        put(std::string_view(scratch).substr(it->from - body, it->to - it->from));
      }
    }
    put('}');
    list.resize(base);
  }

  std::string_view s_;
  char* w_ = nullptr;  // write_ordered's cursor
  bool unordered_ = false;
  std::size_t i_ = 0;
  // Per open object: its last member's name (kept per thread, like the container stack).
  std::vector<std::optional<std::string_view>>& keys_ = key_stack();
  static std::vector<std::optional<std::string_view>>& key_stack() {
    static thread_local std::vector<std::optional<std::string_view>> keys;
    return keys;
  }
  bool top_ev_ = false;
  std::optional<std::string_view> ev_;
};

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\v' || s.back() == '\f'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

RelayScan relay_line_scan(std::string_view line) {
  const std::string_view text = trim_end(line);
  if (text.empty()) return RelayScan{RelayScan::Kind::Blank, {}, std::nullopt};
  Scanner scanner(text);
  if (!scanner.run()) return {};
  if (!scanner.unordered()) return RelayScan{RelayScan::Kind::Plain, text, scanner.ev(), {}};
  RelayScan scan{RelayScan::Kind::Plain, {}, scanner.ev(), {}};
  scanner.write_ordered(scan.ordered);
  return scan;
}

}  // namespace hv
