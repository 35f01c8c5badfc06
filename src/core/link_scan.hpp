#pragma once
// A quick look at a relayed line without building a value: whether it is certainly one JSON text
// that the full reader (relay_line_parse) would keep as it stands, and the push name it carries.
// The relay hands such a line's own text to the page and builds a value only for the lines the
// shell acts on; every other line takes the full reader's road.
#include <optional>
#include <string>
#include <string_view>

namespace hv {

struct RelayScan {
  // Plain: the text is a JSON text the full reader keeps, and reading it again in the page gives
  // the value the full reader would have built. Blank: white space only. Unsure: anything else
  // (not JSON, nested too deep, or a form this scan leaves to the full reader: \u escapes, "-0",
  // numbers whose value could leave the range of a double, names with escapes).
  enum class Kind { Plain, Blank, Unsure };
  Kind kind = Kind::Unsure;
  std::string_view text;  // Plain: the line without its trailing white space, when `ordered` is empty
  // Plain: the top-level object's last member "ev" when it is a string (its text: a plain
  // string has no escapes that could change it).
  std::optional<std::string_view> ev;
  // Plain, when an object's members were out of order or a name came twice: the text written
  // again compactly with the members in ascending order and the last of equal names kept (the
  // full reader's value, without building it). `ev` and `text` then point into the line.
  std::string ordered;

  // The text for the page.
  std::string page_text() const { return ordered.empty() ? std::string(text) : ordered; }
};

// `line` must be valid UTF-8.
RelayScan relay_line_scan(std::string_view line);
// The same without a string of its own: a text written again goes into `room` (its buffer kept
// from line to line), and `text` is then a view of it, valid until `room` changes; `ordered` stays
// empty.
RelayScan relay_line_scan(std::string_view line, std::string& room);

}  // namespace hv
