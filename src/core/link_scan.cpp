#include "core/link_scan.hpp"

#include <algorithm>
#include <array>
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

// What each byte can be, looked up in one table: white space, a digit, and the bytes that end the
// quick run through a string's text (its closing quote, a backslash, a control character).
enum : unsigned char { kWs = 1, kDigit = 2, kStringStop = 4 };

constexpr std::array<unsigned char, 256> kClass = [] {
  std::array<unsigned char, 256> t{};
  for (const char c : {' ', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] |= kWs;
  for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] |= kDigit;
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] |= kStringStop;
  t['"'] |= kStringStop;
  t['\\'] |= kStringStop;
  return t;
}();

bool is(char c, unsigned char cls) { return (kClass[static_cast<unsigned char>(c)] & cls) != 0; }

// The scan checks the text and writes it compactly (no white space outside strings) in one pass,
// putting each object's members in order as the object closes when they were not. A text whose
// objects were all in order goes to the page as it came, so the written copy is used only for the
// others. The buffers live per thread and keep their room from line to line.
class Scanner {
 public:
  // `out` gets the compact text; it is never longer than `s` (only white space and repeated
  // names go).
  Scanner(std::string_view s, std::string& out) : s_(s), out_(out), stack_(frames()), members_(members()) {}

  // True when the whole text is one JSON value this scan is sure of.
  bool run() {
    if (out_.size() < s_.size()) out_.resize(s_.size());
    w_ = out_.data();
    stack_.clear();
    members_.clear();
    skip_ws();
    if (!value()) return false;
    skip_ws();
    written_ = static_cast<std::size_t>(w_ - out_.data());
    return i_ == s_.size();
  }
  std::optional<std::string_view> ev() const { return ev_; }
  // Whether an object had members out of order or a name twice; the compact text then holds them
  // in ascending order of their names, the last of equal names kept, as the full reader's text
  // has them.
  bool unordered() const { return unordered_; }
  std::string_view written() const { return {out_.data(), written_}; }

 private:
  struct Frame {
    std::size_t members;  // where its members begin in the member list
    std::size_t body;     // where its text begins in the output, behind the brace
    bool object;
    bool unordered;       // an object whose members need putting in order
  };
  struct Member {
    std::string_view name;
    std::size_t from, to;  // its "name":value text in the output
  };
  static std::vector<Frame>& frames() {
    static thread_local std::vector<Frame> f;
    return f;
  }
  static std::vector<Member>& members() {
    static thread_local std::vector<Member> m;
    return m;
  }

  void skip_ws() {
    while (i_ < s_.size() && is(s_[i_], kWs)) ++i_;
  }
  void put(char c) { *w_++ = c; }
  void put(const char* p, std::size_t n) {
    std::memcpy(w_, p, n);
    w_ += n;
  }
  std::size_t at() const { return static_cast<std::size_t>(w_ - out_.data()); }

  // A string from its opening quote, written out whole; `body` gets its text between the quotes,
  // `escaped` whether it holds a backslash.
  bool string(std::string_view& body, bool& escaped) {
    const std::size_t open = i_;
    const std::size_t from = ++i_;
    const std::size_t n = s_.size();
    escaped = false;
    while (true) {
      while (i_ < n && !is(s_[i_], kStringStop)) ++i_;
      if (i_ == n) return false;
      const char c = s_[i_];
      if (c == '"') break;
      if (c != '\\') return false;  // a control character
      escaped = true;
      if (++i_ == n) return false;
      switch (s_[i_]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        default:
          return false;  // \u (surrogate rules) and anything invalid: the full reader decides
      }
      ++i_;
    }
    body = s_.substr(from, i_ - from);
    ++i_;
    put(s_.data() + open, i_ - open);
    return true;
  }

  bool digits() {
    const std::size_t from = i_;
    while (i_ < s_.size() && is(s_[i_], kDigit)) ++i_;
    return i_ != from;
  }

  bool number() {
    const std::size_t from = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ == s_.size() || !is(s_[i_], kDigit)) return false;
    if (s_[i_] == '0') ++i_;
    else digits();
    const bool negative_zero = s_[from] == '-' && i_ - from == 2 && s_[from + 1] == '0';
    bool fraction = false;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return false;
      fraction = true;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      const std::size_t first = i_;
      if (!digits() || i_ - first > 2) return false;
      fraction = true;
    }
    // The full reader keeps "-0" as the integer 0, which the page would read as -0.
    if (negative_zero && !fraction) return false;
    if (i_ - from > kNumberMax) return false;
    put(s_.data() + from, i_ - from);
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    put(word.data(), word.size());
    i_ += word.size();
    return true;
  }

  // One value; containers are walked with an explicit stack, so depth costs no native stack.
  bool value() {
    std::vector<Frame>& stack = stack_;
    while (true) {
      // A value starts here.
      if (i_ == s_.size()) return false;
      const char c = s_[i_];
      const bool top_ev = top_ev_;
      top_ev_ = false;
      if (c == '{' || c == '[') {
        if (stack.size() >= static_cast<std::size_t>(kJsonDepthMax)) return false;
        const bool object = c == '{';
        put(c);
        ++i_;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == (object ? '}' : ']')) {
          put(s_[i_++]);
        } else {
          stack.push_back(Frame{members_.size(), at(), object, false});
          if (object && !key(stack.back(), stack.size())) return false;
          continue;
        }
      } else if (c == '"') {
        std::string_view body;
        bool escaped = false;
        if (!string(body, escaped)) return false;
        if (top_ev) {
          if (escaped) return false;  // the full reader decodes it
          ev_ = body;
        }
      } else if (c == '-' || is(c, kDigit)) {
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
      // After a value: close containers or move to the next member or element.
      while (true) {
        if (stack.empty()) return true;
        Frame& top = stack.back();
        if (top.object) members_.back().to = at();
        skip_ws();
        if (i_ == s_.size()) return false;
        const char k = s_[i_];
        if (k == ',') {
          put(',');
          ++i_;
          skip_ws();
          if (top.object && !key(top, stack.size())) return false;
          break;
        }
        if (k != (top.object ? '}' : ']')) return false;
        ++i_;
        if (top.unordered) put_in_order(top);
        put(k);
        members_.resize(top.members);
        stack.pop_back();
      }
    }
  }

  // A member's key and its colon, at `depth` (1 for the top-level object); leaves the position
  // at the member's value.
  bool key(Frame& object, std::size_t depth) {
    if (i_ == s_.size() || s_[i_] != '"') return false;
    const std::size_t from = at();
    std::string_view name;
    bool escaped = false;
    if (!string(name, escaped)) return false;
    // The full reader keeps an object's members in ascending order of their names, and the
    // page has seen them so: names with escapes are left to it; members out of order or a name
    // twice are put in order.
    if (escaped) return false;
    // The previous member of this object, if any, is the last in the list.
    if (members_.size() > object.members && !name_less(members_.back().name, name)) {
      object.unordered = true;
      unordered_ = true;
    }
    members_.push_back(Member{name, from, from});
    skip_ws();
    if (i_ == s_.size() || s_[i_] != ':') return false;
    put(':');
    ++i_;
    skip_ws();
    if (depth == 1 && name == "ev") {
      // The last "ev" counts, as in the value the full reader builds; a non-string clears it.
      ev_.reset();
      top_ev_ = true;
    }
    return true;
  }

  // Writes the members of the object now closing again in ascending order of their names, the
  // last of equal names kept, behind its opening brace. The member list is sorted by a stable
  // sort: the objects of the core's lines have a handful of members, which an insertion sort puts
  // in order without a buffer of its own.
  void put_in_order(const Frame& object) {
    static thread_local std::string scratch;
    std::vector<Member>& list = members_;
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(object.members);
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
    const std::size_t body = object.body;
    scratch.assign(out_.data() + body, at() - body);
    w_ = out_.data() + body;
    bool any = false;
    for (auto it = first; it != list.end(); ++it) {
      if (it + 1 != list.end() && !name_less(it->name, (it + 1)->name)) continue;  // the last one counts
      if (any) put(',');
      any = true;
      put(scratch.data() + (it->from - body), it->to - it->from);
    }
  }

  std::string_view s_;
  std::string& out_;
  std::vector<Frame>& stack_;
  std::vector<Member>& members_;
  char* w_ = nullptr;
  std::size_t written_ = 0;
  std::size_t i_ = 0;
  bool unordered_ = false;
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

RelayScan relay_line_scan(std::string_view line, std::string& room) {
  const std::string_view text = trim_end(line);
  if (text.empty()) return RelayScan{RelayScan::Kind::Blank, {}, std::nullopt, {}};
  Scanner scanner(text, room);
  if (!scanner.run()) return {};
  return RelayScan{RelayScan::Kind::Plain, scanner.unordered() ? scanner.written() : text, scanner.ev(), {}};
}

RelayScan relay_line_scan(std::string_view line) {
  static thread_local std::string room;
  RelayScan scan = relay_line_scan(line, room);
  if (scan.kind == RelayScan::Kind::Plain && scan.text.data() == room.data()) {
    scan.ordered.assign(scan.text);
    scan.text = {};
  }
  return scan;
}

}  // namespace hv
