#pragma once
// A small blocking HTTP GET client on libcurl. One fresh connection per request, redirects
// followed here (not by curl) so that every address is approved before it is contacted, and the
// body either streamed to a sink or collected into a string.
//
// Callbacks (approve, head, body) run on the calling thread, inside curl's transfer; whatever they
// throw is caught at the C boundary and turned into a refusal.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace hv {

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{8000};
  // The longest the connection may stall (less than one byte per second for this long);
  // whole seconds, 0 for none.
  std::chrono::seconds read_timeout{60};
  // The whole request including its redirects and body; none by default.
  std::optional<std::chrono::milliseconds> total_timeout;
  // With total_timeout: the limit grows by one second for every this many bytes of the final
  // answer's body (its announced length, or what arrived when that is more), so that a large
  // body on a slow but steady line still fits, while a sender slower than this rate still runs
  // out of time. Never beyond total_timeout_cap. 0: the limit stays total_timeout.
  std::uint64_t total_timeout_bytes_per_second = 0;
  std::chrono::milliseconds total_timeout_cap{0};
  int max_redirects = 5;
  // More body bytes than this fail with "too large" (also an announced Content-Length above it,
  // before the body is read). Exactly this many pass.
  std::optional<std::uint64_t> max_body;
  std::vector<std::string> headers;  // sent as given, "Name: value"
  std::string user_agent;            // empty: the client's default (none)
  bool proxy_from_env = false;       // false: never through a proxy
  // Asked for the first address and every redirect target before it is requested.
  std::function<Status(const std::string& url)> approve;
  // Connect only to public addresses: every address a name resolves to is tested just before
  // the connection is made, so a name that points into loopback or a private range is refused
  // ("<address> is not a public address").
  bool public_only = false;
};

struct HttpHead {
  long status = 0;
  std::string url;  // the address that gave this answer (after redirects)
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case, values trimmed
  std::optional<std::uint64_t> content_length;

  // The first header of that name (any case), or none.
  std::optional<std::string> header(std::string_view name) const;
};

enum class HttpFailKind {
  transport,  // connection, TLS, time-out, redirects: the client's text
  status,     // an answer of 400 or above: "HTTP 404"; its body is not read
  too_large,  // over max_body: "too large"
  truncated,  // the connection ended before the announced Content-Length: the client's text
  refused,    // approve, head or body said no: their own text, unchanged
};

struct HttpError {
  HttpFailKind kind = HttpFailKind::transport;
  std::string text;
  long status = 0;  // for kind status
};

template <class T>
using HttpResult = std::expected<T, HttpError>;

struct HttpSink {
  // Once, with the final answer's head, before any of its body.
  std::function<Status(const HttpHead&)> head;
  // The body in pieces as they arrive (up to 64 KiB each).
  std::function<Status(std::span<const char>)> body;
};

// GET with the body streamed to the sink; answers the final head. Status 400 and above is an
// error; any other final status (2xx, 304, a 3xx without Location) is an answer.
HttpResult<HttpHead> http_get_stream(const std::string& url, const HttpOptions& options,
                                     const HttpSink& sink);

struct HttpResponse {
  HttpHead head;
  std::string body;
};

// GET with the body collected in memory (bound it with max_body).
HttpResult<HttpResponse> http_get(const std::string& url, const HttpOptions& options);

// For tests only: trust exactly the certificate authorities in this PEM file in place of the
// system's store (none: the system's store again). Peer and host name checks stay on either way.
// Nothing in the program calls it, and no setting or environment variable reaches it.
void http_test_trust_set(std::optional<std::string> ca_file);

// For tests only: let public_only requests reach loopback addresses (127.0.0.0/8, ::1), where
// the tests' servers listen. Nothing in the program calls it.
void http_test_loopback_allow(bool allow);

}  // namespace hv
