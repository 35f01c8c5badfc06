// The two lines a second start sends to the deep-link inbox: its token and its link, read in
// pieces as they arrive. Whatever the bytes, a request is settled only by whole lines, and a
// request whose bytes are cut anywhere never settles differently from the whole one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.hpp"
#include "desktop/deeplink.hpp"
#include "desktop/link_inbox.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using State = hv::InboxRequest::State;
  const hv::InboxRequest whole = hv::inbox_parse(bytes, true);
  FUZZ_CHECK(whole.state != State::NeedMore);
  if (whole.state == State::Ready) {
    FUZZ_CHECK(hv::is_valid_utf8(whole.token) && hv::is_valid_utf8(whole.link));
    FUZZ_CHECK(whole.token.find('\n') == std::string::npos);
    FUZZ_CHECK(whole.link.find('\n') == std::string::npos);
    FUZZ_CHECK(whole.token.size() + whole.link.size() + whole.activation.size() <= bytes.size());
    // The optional activation line is a plain token or nothing.
    FUZZ_CHECK(whole.activation.empty() || hv::activation_token_valid(whole.activation));
    // The token must match exactly: one byte more or less is refused.
    FUZZ_CHECK(!hv::inbox_accepts(whole, whole.token + "x"));
  }
  // A prefix still arriving either waits for more or is already settled as the whole is.
  const hv::InboxRequest part = hv::inbox_parse(bytes.substr(0, size / 2), false);
  if (part.state == State::Ready) {
    FUZZ_CHECK(whole.state == State::Ready && part.token == whole.token && part.link == whole.link);
  }
  return 0;
}
