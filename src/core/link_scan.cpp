#include "core/link_scan.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The scan checks the text and, for a text with an object out of order, writes it compactly (no
// white space outside strings) with each object's members put in order as the object closes.
// The compact text is the line's own bytes less white space, so it is not written byte by byte:
// it is copied in runs from the line when white space or an object to put in order calls for it,
// and a line without either (the usual case) is never copied at all. A text whose objects were
// all in order goes to the page as it came, so the compact text is used only for the others. The
// buffers live per thread and keep their room from line to line.
//
// The position is a pointer held in run() and handed to the helpers by reference; they are
// inlined, so that it stays in a register rather than going through memory at every byte.
class Scanner {
 public:
  // `out` gets the compact text; it is never longer than `s` (only white space and repeated
  // names go).
  Scanner(std::string_view s, std::string& out)
      : begin_(s.data()), end_(s.data() + s.size()), out_(out), stack_(frames()), members_(members()) {}

  // True when the whole text is one JSON value this scan is sure of.
  bool run() {
    const char* const e = end_;
    const char* p = begin_;
    copied_ = p;
    std::vector<Frame>& stack = stack_;
    stack.clear();
    member_count_ = 0;
    skip_ws(p);
    bool top_ev = false;  // the value about to start is the top-level object's member "ev"
    while (true) {
      // A value starts here.
      if (p == e) return false;
      const char c = *p;
      const bool is_top_ev = top_ev;
      top_ev = false;
      if (c == '"') {
        std::string_view body;
        bool escaped = false;
        if (!string(p, body, escaped)) return false;
        if (is_top_ev) {
          if (escaped) return false;  // the full reader decodes it
          ev_ = body;
        }
      } else if (c == '{' || c == '[') {
        if (stack.size() >= static_cast<std::size_t>(kJsonDepthMax)) return false;
        const bool object = c == '{';
        ++p;
        skip_ws(p);
        if (p != e && *p == (object ? '}' : ']')) {
          ++p;
        } else {
          Frame& frame = stack.emplace_back();  // filled in place, as members are (see key())
          frame.members = member_count_;
          frame.body = at(p);
          frame.object = object;
          frame.unordered = false;
          if (object && !key(p, frame, stack.size(), top_ev)) return false;
          continue;
        }
      } else if (c == '-' || is(c, kDigit)) {
        if (!number(p)) return false;
      } else if (c == 't') {
        if (!literal(p, "true")) return false;
      } else if (c == 'f') {
        if (!literal(p, "false")) return false;
      } else if (c == 'n') {
        if (!literal(p, "null")) return false;
      } else {
        return false;
      }
      // After a value: close containers or move to the next member or element.
      while (true) {
        if (stack.empty()) {
          skip_ws(p);
          if (p != e) return false;
          if (unordered_) flush(p);
          return true;
        }
        Frame& top = stack.back();
        if (top.object) members_[member_count_ - 1].to = at(p);
        skip_ws(p);
        if (p == e) return false;
        const char k = *p;
        if (k == ',') {
          ++p;
          skip_ws(p);
          if (top.object && !key(p, top, stack.size(), top_ev)) return false;
          break;
        }
        if (k != (top.object ? '}' : ']')) return false;
        if (top.unordered) {
          flush(p);
          put_in_order(top);
        }
        ++p;
        member_count_ = top.members;
        stack.pop_back();
      }
    }
  }
  std::optional<std::string_view> ev() const { return ev_; }
  // Whether an object had members out of order or a name twice; the compact text then holds them
  // in ascending order of their names, the last of equal names kept, as the full reader's text
  // has them.
  bool unordered() const { return unordered_; }
  // The compact text, once run() has passed a text with an object out of order.
  std::string_view written() const { return {out_.data(), w_}; }

 private:
  struct Frame {
    std::size_t members;  // where its members begin in the member list
    std::size_t body;     // where its text begins in the compact text, behind the brace
    bool object;
    bool unordered;       // an object whose members need putting in order
  };
  struct Member {
    std::string_view name;
    std::size_t from, to;  // its "name":value text in the compact text
  };
  static std::vector<Frame>& frames() {
    static thread_local std::vector<Frame> f;
    return f;
  }
  static std::vector<Member>& members() {
    static thread_local std::vector<Member> m;
    return m;
  }

  // White space is left out of the compact text: the run before it is copied first. JSON's white
  // space all lies at or below the space, so one comparison passes over the usual case.
  [[gnu::always_inline]] void skip_ws(const char*& p) {
    if (p == end_ || static_cast<unsigned char>(*p) > ' ' || !is(*p, kWs)) return;
    flush(p);
    do ++p;
    while (p != end_ && is(*p, kWs));
    copied_ = p;
  }
  // Copies the line's bytes read since the last copy to the compact text.
  void flush(const char* p) {
    const auto whole = static_cast<std::size_t>(end_ - begin_);
    if (out_.size() < whole) out_.resize(whole);
    const auto n = static_cast<std::size_t>(p - copied_);
    std::memcpy(out_.data() + w_, copied_, n);
    w_ += n;
    copied_ = p;
  }
  void put(char c) { out_[w_++] = c; }
  void put(const char* from, std::size_t n) {
    std::memcpy(out_.data() + w_, from, n);
    w_ += n;
  }
  // Where a position stands in the compact text, copied or not yet.
  [[gnu::always_inline]] std::size_t at(const char* p) const {
    return w_ + static_cast<std::size_t>(p - copied_);
  }

  // Moves to the next byte of a string's text that ends the quick run through it: its closing
  // quote, a backslash or a control character; sixteen bytes a step where the line has them.
  [[gnu::always_inline]] void to_string_stop(const char*& p) const {
    const char* const e = end_;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1f);
    while (e - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, control_max), v);  // bytes below 0x20
      const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
      if (mask != 0) {
        p += __builtin_ctz(mask);
        return;
      }
      p += 16;
    }
#endif
    while (p != e && !is(*p, kStringStop)) ++p;
  }

  // A string from its opening quote; `body` gets its text between the quotes, `escaped` whether
  // it holds a backslash.
  [[gnu::always_inline]] bool string(const char*& p, std::string_view& body, bool& escaped) const {
    const char* const e = end_;
    const char* const from = ++p;
    escaped = false;
    while (true) {
      to_string_stop(p);
      if (p == e) return false;
      const char c = *p;
      if (c == '"') break;
      if (c != '\\') return false;  // a control character
      escaped = true;
      if (++p == e) return false;
      switch (*p) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        default:
          return false;  // \u (surrogate rules) and anything invalid: the full reader decides
      }
      ++p;
    }
    body = std::string_view(from, static_cast<std::size_t>(p - from));
    ++p;
    return true;
  }

  [[gnu::always_inline]] bool digits(const char*& p) const {
    const char* const from = p;
    while (p != end_ && is(*p, kDigit)) ++p;
    return p != from;
  }

  bool number(const char*& p) const {
    const char* const e = end_;
    const char* const from = p;
    if (*p == '-') ++p;
    if (p == e || !is(*p, kDigit)) return false;
    if (*p == '0') ++p;
    else digits(p);
    const bool negative_zero = *from == '-' && p - from == 2 && from[1] == '0';
    bool fraction = false;
    if (p != e && *p == '.') {
      ++p;
      if (!digits(p)) return false;
      fraction = true;
    }
    if (p != e && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p != e && (*p == '+' || *p == '-')) ++p;
      const char* const first = p;
      if (!digits(p) || p - first > 2) return false;
      fraction = true;
    }
    // The full reader keeps "-0" as the integer 0, which the page would read as -0.
    if (negative_zero && !fraction) return false;
    return static_cast<std::size_t>(p - from) <= kNumberMax;
  }

  bool literal(const char*& p, std::string_view word) const {
    if (static_cast<std::size_t>(end_ - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0) return false;
    p += word.size();
    return true;
  }

  // A member's key and its colon, at `depth` (1 for the top-level object); leaves the position
  // at the member's value.
  [[gnu::always_inline]] bool key(const char*& p, Frame& object, std::size_t depth, bool& top_ev) {
    if (p == end_ || *p != '"') return false;
    const std::size_t from = at(p);
    std::string_view name;
    bool escaped = false;
    if (!string(p, name, escaped)) return false;
    // The full reader keeps an object's members in ascending order of their names, and the
    // page has seen them so: names with escapes are left to it; members out of order or a name
    // twice are put in order.
    if (escaped) return false;
    // The previous member of this object, if any, is the last in the list.
    if (member_count_ > object.members && !name_less(members_[member_count_ - 1].name, name)) {
      object.unordered = true;
      unordered_ = true;
    }
    // The list's room only grows, and its records are filled in place: a record built apart and
    // copied in whole would be read back before its parts have reached memory, which stalls the
    // copy.
    if (member_count_ == members_.size()) members_.resize(member_count_ * 2 + 16);
    Member& member = members_[member_count_++];
    member.name = name;
    member.from = from;
    member.to = from;
    skip_ws(p);
    if (p == end_ || *p != ':') return false;
    ++p;
    skip_ws(p);
    if (depth == 1 && name == "ev") {
      // The last "ev" counts, as in the value the full reader builds; a non-string clears it.
      ev_.reset();
      top_ev = true;
    }
    return true;
  }

  // Writes the members of the object now closing (everything up to its closing brace is in the
  // compact text) again in ascending order of their names, the last of equal names kept, behind
  // its opening brace. The member list is sorted by a stable sort: the objects of the core's
  // lines have a handful of members, which an insertion sort puts in order without a buffer of
  // its own.
  void put_in_order(const Frame& object) {
    static thread_local std::vector<char> scratch;  // grows only
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(object.members);
    const auto last = members_.begin() + static_cast<std::ptrdiff_t>(member_count_);
    const auto by_name = [](const Member& a, const Member& b) { return name_less(a.name, b.name); };
    if (last - first <= kInsertionSortMax) {
      for (auto it = first + 1; it < last; ++it) {
        const Member m = *it;
        auto to = it;
        for (; to != first && by_name(m, *(to - 1)); --to) *to = *(to - 1);
        *to = m;
      }
    } else {
      std::stable_sort(first, last, by_name);
    }
    const std::size_t body = object.body;
    const std::size_t length = w_ - body;
    if (scratch.size() < length) scratch.resize(length);
    std::memcpy(scratch.data(), out_.data() + body, length);
    w_ = body;
    bool any = false;
    for (auto it = first; it != last; ++it) {
      if (it + 1 != last && !name_less(it->name, (it + 1)->name)) continue;  // the last one counts
      if (any) put(',');
      any = true;
      put(scratch.data() + (it->from - body), it->to - it->from);
    }
  }

  const char* const begin_;
  const char* const end_;
  std::string& out_;
  std::vector<Frame>& stack_;
  std::vector<Member>& members_;  // the first member_count_ are in use
  std::size_t member_count_ = 0;
  std::size_t w_ = 0;                // the end of the compact text written so far
  const char* copied_ = nullptr;     // the line's bytes before this are in the compact text
  bool unordered_ = false;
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
