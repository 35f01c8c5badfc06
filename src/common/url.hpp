#pragma once
// Addresses: resolving a reference against a base (RFC 3986, section 5.2) and reading the parts
// of an absolute address. libcurl's URL parser validates and serialises the results.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace hv {

// The absolute address that `reference` names when read relative to `base` (an absolute
// `reference` stands by itself). Only http and https results are accepted. Failures:
//   "{base}: {parser text}"            base is not an absolute address
//   "{reference}: {parser text}"       the result does not parse
//   "{reference}: scheme {s} is not allowed"
Result<std::string> url_resolve(std::string_view base, std::string_view reference);

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // as written (IPv4 normalised); IPv6 without its brackets
  std::uint16_t port = 0;  // the given port, else the scheme's default, else 0
  std::string path;        // "/" at least
};

// Parses an absolute address of any scheme; the failure text is the parser's.
Result<UrlParts> url_parse(std::string_view url);

// The parser's text form of an absolute address of any scheme (scheme and host lower case,
// default port dropped, path normalised; query and fragment kept); the failure text is the
// parser's.
Result<std::string> url_normalise(std::string_view url);

// "localhost" (any case), 127.0.0.0/8 in dotted form, or ::1. Expects a host as url_parse gives it.
bool url_host_is_loopback(std::string_view host);

}  // namespace hv
