#pragma once
// Reading the core link's lines: the hello that proves the token, and the relay lines that go to
// the page. Pure functions over one line's bytes, kept apart from the sockets and threads.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace hv {

// The hello object without its "hello" member, when the line (a valid UTF-8 line, white space
// around it allowed) is a JSON object whose "hello" is a string equal to `token`. The token is
// compared in constant time.
std::optional<json> hello_parse(std::string_view line, std::string_view token);

// The reader's text for a line that nests deeper than kJsonDepthMax.
inline constexpr std::string_view kLineTooDeep = "nesting is deeper than 1000 levels";

// One relayed line, already known to be valid UTF-8.
struct RelayLine {
  enum class Kind { Value, Blank, Bad };
  Kind kind = Kind::Blank;
  json value;         // Kind::Value
  std::string error;  // Kind::Bad: the JSON reader's text
};

// A line with only white space is Blank; one that is not JSON, or nests deeper than
// kJsonDepthMax, is Bad; anything else a Value.
RelayLine relay_line_parse(std::string_view line);

}  // namespace hv
