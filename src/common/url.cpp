/*
 * Resolves references and takes addresses apart, with the RFC 3986 steps done here and the
 * checking left to libcurl. A resolve parses the base with libcurl, splits base and reference into
 * components, transforms them into a target, joins that again and passes it through libcurl once
 * more. Parsing and normalising go straight to a libcurl handle and read the parts back from it.
 * Handles are owned by Curlu and part texts are copied before they are freed, so nothing returned
 * depends on libcurl's memory.
 */
#include "common/url.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <fmt/format.h>

namespace hv {

namespace {

struct CurluFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using Curlu = std::unique_ptr<CURLU, CurluFree>;

// A reference split as in RFC 3986, appendix B; absent components are none.
struct Components {
  // An optional keeps "absent" apart from "present but empty": "/a?" has an empty query, "/a" has
  // none, and transform treats the two differently.
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Changes A to Z only and leaves other bytes alone, whatever the locale.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Components split(std::string_view s) {
  Components c;
  // A scheme only when the text before the first ':' has scheme syntax; otherwise the whole
  // reference is relative (as "a b:c" or ":x" would be).
  std::size_t colon = s.find_first_of(":/?#");
  // The search stops at the first delimiter of any kind, so in "a/b:c" the slash comes first and
  // the colon stays part of the path.
  if (colon != std::string_view::npos && s[colon] == ':' && colon > 0 && is_alpha(s[0])) {
    bool ok = true;
    for (std::size_t i = 1; i < colon; ++i) ok = ok && is_scheme_char(s[i]);
    if (ok) {
      c.scheme = std::string(s.substr(0, colon));
      s.remove_prefix(colon + 1);
    }
  }
  // The fragment goes first because it may itself contain "?", then the query because it may
  // contain "/". Only then can the authority end at the next slash: "//h?x/y" gives authority "h"
  // and query "x/y".
  if (std::size_t hash = s.find('#'); hash != std::string_view::npos) {
    c.fragment = std::string(s.substr(hash + 1));
    s = s.substr(0, hash);
  }
  if (std::size_t q = s.find('?'); q != std::string_view::npos) {
    c.query = std::string(s.substr(q + 1));
    s = s.substr(0, q);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    std::size_t end = s.find('/');
    c.authority = std::string(s.substr(0, end));
    s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
  }
  c.path = std::string(s);
  return c;
}

// RFC 3986, section 5.2.4.
std::string remove_dot_segments(std::string_view in) {
  // Finished segments move from in to out, and ".." takes the last one back. For "/a/b/../d", out
  // grows to "/a/b", the ".." cuts it to "/a", and "/d" makes "/a/d". A ".." with nothing left in
  // out removes nothing, so the path cannot climb above the root.
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      // Leaves the second slash in place, as it begins the next segment.
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      std::size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // A leading slash belongs to its segment, so the search for the next one starts behind it.
      std::size_t next = in.find('/', in.front() == '/' ? 1 : 0);
      std::string_view seg = in.substr(0, next);
      out += seg;
      in.remove_prefix(seg.size());
    }
  }
  return out;
}

// RFC 3986, section 5.2.2 (the strict form: a reference with a scheme is never relative).
Components transform(const Components& b, const Components& r) {
  Components t;
  if (r.scheme) {
    t = r;
    t.path = remove_dot_segments(r.path);
    return t;
  }
  if (r.authority) {
    t.authority = r.authority;
    t.path = remove_dot_segments(r.path);
    t.query = r.query;
  } else {
    if (r.path.empty()) {
      t.path = b.path;
      // A reference such as "#f" keeps the base's query, while "?" alone replaces it with an empty
      // one.
      t.query = r.query ? r.query : b.query;
    } else {
      if (r.path.front() == '/') {
        t.path = remove_dot_segments(r.path);
      } else if (b.authority && b.path.empty()) {
        t.path = remove_dot_segments("/" + r.path);
      } else {
        // The base's last segment is dropped before joining: base path "/a/b/c" with "../d" merges
        // to "/a/b/../d" and ends as "/a/d".
        std::size_t slash = b.path.rfind('/');
        std::string merged = slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1);
        t.path = remove_dot_segments(merged + r.path);
      }
      t.query = r.query;
    }
    t.authority = b.authority;
  }
  t.scheme = b.scheme;
  // The base's fragment is never inherited.
  t.fragment = r.fragment;
  return t;
}

// Writes a delimiter for each component that is present, even an empty one, so a split text is
// joined back unchanged.
std::string recompose(const Components& c) {
  std::string out;
  if (c.scheme) out += *c.scheme + ":";
  if (c.authority) out += "//" + *c.authority;
  out += c.path;
  if (c.query) out += "?" + *c.query;
  if (c.fragment) out += "#" + *c.fragment;
  return out;
}

// Parses an absolute address; on success the handle holds it.
Result<Curlu> curl_parse(std::string_view text, unsigned flags) {
  Curlu h(curl_url());
  if (!h) return fail("out of memory");
  // libcurl expects a null-terminated string, which a string_view does not promise.
  std::string copy(text);
  CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, copy.c_str(), flags);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  return h;
}

// An absent part and a failed read both answer nullopt; callers choose the default. The text
// libcurl hands out must be released with curl_free.
std::optional<std::string> curl_part(CURLU* h, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(h, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

Result<std::string> url_resolve(std::string_view base, std::string_view reference) {
  // The base may have any scheme here, since an absolute reference replaces it; the http and https
  // test is made on the target.
  auto parsed_base = curl_parse(base, CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (!parsed_base) return fail(fmt::format("{}: {}", base, parsed_base.error()));
  auto base_text = curl_part(parsed_base->get(), CURLUPART_URL);
  if (!base_text) return fail(fmt::format("{}: cannot read the address", base));

  // The split works on libcurl's text of the base rather than the caller's, so both steps see the
  // same address.
  Components target = transform(split(*base_text), split(reference));
  std::string scheme = ascii_lower(target.scheme.value_or(""));
  if (scheme != "http" && scheme != "https")
    return fail(fmt::format("{}: scheme {} is not allowed", reference, scheme));

  auto parsed = curl_parse(recompose(target), CURLU_URLENCODE);
  if (!parsed) return fail(fmt::format("{}: {}", reference, parsed.error()));
  auto out = curl_part(parsed->get(), CURLUPART_URL);
  if (!out) return fail(fmt::format("{}: cannot read the address", reference));
  return *out;
}

Result<UrlParts> url_parse(std::string_view url) {
  auto h = curl_parse(url, CURLU_NON_SUPPORT_SCHEME);
  if (!h) return fail(h.error());
  UrlParts parts;
  parts.scheme = ascii_lower(curl_part(h->get(), CURLUPART_SCHEME).value_or(""));
  parts.host = curl_part(h->get(), CURLUPART_HOST).value_or("");
  // Takes the brackets off an IPv6 host, so "[::1]" becomes "::1", the form url_host_is_loopback
  // compares with.
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  // CURLU_DEFAULT_PORT makes libcurl answer the scheme's port when none is written, such as 443
  // for https. Without either, port stays 0.
  if (auto port = curl_part(h->get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    unsigned long value = std::strtoul(port->c_str(), nullptr, 10);
    if (value <= 65535) parts.port = static_cast<std::uint16_t>(value);
  }
  parts.path = curl_part(h->get(), CURLUPART_PATH).value_or("/");
  return parts;
}

Result<std::string> url_normalise(std::string_view url) {
  auto h = curl_parse(url, CURLU_NON_SUPPORT_SCHEME);
  if (!h) return fail(h.error());
  // Schemes and host names compare without regard to case; the parser may keep them as written.
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST}) {
    auto value = curl_part(h->get(), part);
    if (!value) continue;
    std::string lower = ascii_lower(*value);
    // The part is written back only when lowering changed it, and the whole address is read after
    // both parts are done.
    if (lower != *value && curl_url_set(h->get(), part, lower.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
      return fail("cannot read the address");
  }
  auto out = curl_part(h->get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!out) return fail("cannot read the address");
  return *out;
}

bool url_host_is_loopback(std::string_view host) {
  if (ascii_lower(host) == "localhost" || host == "::1") return true;
  // Dotted IPv4 with a first octet of 127 (the parser has already normalised other forms).
  int octets = 0;
  std::size_t i = 0;
  unsigned first = 0;
  // The bound includes host.size() so that a trailing dot yields an empty last piece and is
  // refused: "127.0.0.1." is not accepted.
  while (i <= host.size()) {
    std::size_t dot = host.find('.', i);
    std::string_view piece = host.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
    // At most three digits per piece also keeps value from overflowing.
    if (piece.empty() || piece.size() > 3) return false;
    unsigned value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return false;
    if (octets == 0) first = value;
    ++octets;
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  return octets == 4 && first == 127;
}

}  // namespace hv
