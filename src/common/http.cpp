/*
 * Performs HTTP GET requests with curl and follows redirects itself, so that each new address
 * passes the caller's approval first. Every request of the chain gets a fresh curl handle and a
 * fresh Hop; curl's callbacks feed header lines, body bytes and progress into the Hop, which
 * passes them to the caller's sink or notes why it stopped the transfer. Once curl returns, that
 * note is looked at before curl's own code, because a stop by a callback also appears there as an
 * error. The deadline and the request headers are shared by the whole chain. http_get takes the
 * same path with a sink that collects the body in a string.
 */
#include "common/http.hpp"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "common/net_address.hpp"
#include "common/text.hpp"
#include "common/url.hpp"

namespace hv {

namespace {

constexpr long kBufferBytes = 64 * 1024;

// The test seam's CA file; empty in the shipped program.
std::mutex test_trust_mu;
std::optional<std::string> test_trust;

// Lets public_only requests reach loopback addresses; it is read at each socket opening, so a
// change also affects requests under way.
std::atomic<bool> test_loopback{false};

bool is_loopback(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, addr, sizeof v4);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (addr->sa_family == AF_INET6) {
    sockaddr_in6 v6;
    std::memcpy(&v6, addr, sizeof v6);
    return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
  }
  return false;
}

std::string address_text(const sockaddr* addr) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, buf, sizeof buf);
  else if (addr->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, buf, sizeof buf);
  return buf[0] ? std::string(buf) : std::string("the address");
}

// Hands out a copy, so a request keeps its CA file when another thread changes the setting.
std::optional<std::string> test_trust_get() {
  std::lock_guard lock(test_trust_mu);
  return test_trust;
}

void curl_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Changes A to Z only, whatever the locale; header names are stored and looked up in this form.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// 300 and 304 are not among them and pass as final answers.
bool is_redirect_status(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// The whole text must be digits that fit 64 bits: "", "+5" and "12, 12" give none, and the length
// then counts as unknown.
std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct CurlFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

using Clock = std::chrono::steady_clock;

// The whole request's time limit: fixed, or growing with the size of the final answer's body.
struct Deadline {
  // Taken once before the first request, so redirects use up the same limit instead of starting it
  // again.
  Clock::time_point start;
  // limit() and curl_left() dereference this, so it must be set before either is called.
  std::optional<std::chrono::milliseconds> base;
  std::uint64_t bytes_per_second = 0;
  std::chrono::milliseconds cap{0};

  bool grows() const { return base && bytes_per_second > 0 && cap > *base; }
  // The limit (from the start) for a body of this many bytes.
  std::chrono::milliseconds limit(std::uint64_t body_bytes) const {
    if (!grows()) return *base;
    // Whole seconds and the remainder are scaled apart: 2500 bytes at 1000 a second give 2 * 1000
    // + 500 * 1000 / 1000 = 2500 ms.
    const std::uint64_t extra_ms =
        body_bytes / bytes_per_second * 1000 + body_bytes % bytes_per_second * 1000 / bytes_per_second;
    // Bounds the extra time so that the sum stays within the cap: a base of 10 s and a cap of 60 s
    // leave room for 50 s.
    const auto room = static_cast<std::uint64_t>((cap - *base).count());
    return *base + std::chrono::milliseconds(std::min(extra_ms, room));
  }
  // The longest curl itself may run from now: the cap when the limit may still grow.
  std::chrono::milliseconds curl_left() const {
    // The body's length is unknown when curl gets its timeout, so a growing limit is enforced by
    // on_progress instead. The result is zero or negative once the time is used up.
    const auto whole = grows() ? cap : *base;
    return std::chrono::duration_cast<std::chrono::milliseconds>(start + whole - Clock::now());
  }
};

// One request of the redirect chain: what the callbacks saw and why they stopped it.
struct Hop {
  // Anything but none means that a callback ended the transfer.
  enum class Stop { none, redirect, status, too_large, refused, timed_out };

  CURL* curl = nullptr;
  const HttpOptions* options = nullptr;
  const HttpSink* sink = nullptr;
  const Deadline* deadline = nullptr;  // only when the limit grows
  HttpHead head;
  bool head_done = false;
  std::uint64_t received = 0;
  Stop stop = Stop::none;
  // Filled for refused and timed_out; the other reasons get their texts in http_get_stream.
  std::string stop_text;
  std::string peer_refused;  // set when public_only turned a resolved address away

  void refuse(std::string text) {
    stop = Stop::refused;
    stop_text = std::move(text);
  }

  // The end of a header block: decides whether the body is wanted.
  bool on_head_end() {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) {  // an interim answer; the real one follows
      head.headers.clear();
      return true;
    }
    head.status = code;
    head_done = true;
    // Transfer-Encoding overrides Content-Length in HTTP, so a length sent beside it is ignored.
    bool chunked = head.header("transfer-encoding").has_value();
    if (auto cl = head.header("content-length"); cl && !chunked) head.content_length = parse_length(*cl);
    // A redirect status without a Location is not followed but treated as a final answer.
    if (is_redirect_status(code) && head.header("location")) {
      stop = Stop::redirect;
      return false;
    }
    if (code >= 400) {
      stop = Stop::status;
      return false;
    }
    // Stops by the announced length before any body is delivered; on_body counts the real bytes
    // for answers that announce none.
    if (options->max_body && head.content_length && *head.content_length > *options->max_body) {
      stop = Stop::too_large;
      return false;
    }
    if (sink->head) {
      Status ok = sink->head(head);
      if (!ok) {
        refuse(ok.error());
        return false;
      }
    }
    return true;
  }

  // Curl passes one line per call, the status line and the empty closing line included. False
  // makes header_cb report a short count, which ends the transfer.
  bool on_header_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (head_done) return true;  // trailers after a chunked body
    if (line.starts_with("HTTP/")) {
      head.headers.clear();
      return true;
    }
    if (line.empty()) return on_head_end();
    if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
      head.headers.back().second += " " + std::string(trim(line));  // folded continuation
      return true;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    head.headers.emplace_back(ascii_lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    return true;
  }

  // Called by curl often while data flows and about once a second while it does not.
  bool on_progress() {
    if (!deadline || stop != Stop::none) return true;
    std::uint64_t body = received;
    // A known length grants its full time at once; without one the limit grows as bytes arrive.
    if (head_done && head.content_length) body = std::max(body, *head.content_length);
    if (Clock::now() - deadline->start < deadline->limit(body)) return true;
    stop = Stop::timed_out;
    stop_text = fmt::format("timed out after {} ms with {} bytes received", deadline->limit(body).count(), received);
    return false;
  }

  bool on_body(std::span<const char> bytes) {
    if (!head_done || stop != Stop::none) return false;
    received += bytes.size();
    // The chunk that crosses the limit is not delivered, but the sink already has the earlier
    // ones.
    if (options->max_body && received > *options->max_body) {
      stop = Stop::too_large;
      return false;
    }
    if (sink->body) {
      Status ok = sink->body(bytes);
      if (!ok) {
        refuse(ok.error());
        return false;
      }
    }
    return true;
  }
};

// Exceptions must not pass through curl's C code, so they become a refusal here. Any return value
// other than len makes curl abort.
std::size_t header_cb(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* hop = static_cast<Hop*>(user);
  std::size_t len = size * count;
  try {
    return hop->on_header_line(std::string_view(data, len)) ? len : 0;
  } catch (const std::exception& e) {
    hop->refuse(e.what());
  } catch (...) {
    hop->refuse("unknown failure");
  }
  return 0;
}

std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* hop = static_cast<Hop*>(user);
  std::size_t len = size * count;
  try {
    return hop->on_body(std::span<const char>(data, len)) ? len : 0;
  } catch (const std::exception& e) {
    hop->refuse(e.what());
  } catch (...) {
    hop->refuse("unknown failure");
  }
  return 0;
}

int progress_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto* hop = static_cast<Hop*>(user);
  try {
    return hop->on_progress() ? 0 : 1;
  } catch (...) {
    hop->refuse("unknown failure");
  }
  return 1;
}

// Opens the socket for curl once the address is known; with public_only, refuses any
// address outside the public ranges, before a single packet leaves.
curl_socket_t open_socket_cb(void* user, curlsocktype purpose, curl_sockaddr* address) noexcept {
  auto* hop = static_cast<Hop*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN || !address) return CURL_SOCKET_BAD;
  const sockaddr* sa = &address->addr;
  // Judges the address curl is about to connect to, not the host name, so a public name that
  // resolves to a private address is refused too.
  if (hop->options->public_only && !address_is_public(sa) &&
      !(test_loopback.load() && is_loopback(sa))) {
    // Building the text may throw; the socket is refused all the same, just without this
    // explanation.
    try {
      hop->peer_refused = address_text(sa) + " is not a public address";
    } catch (...) {
    }
    return CURL_SOCKET_BAD;
  }
  // SOCK_CLOEXEC keeps the connection from being inherited by programs this process starts.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

HttpError transport(std::string text) { return HttpError{HttpFailKind::transport, std::move(text)}; }

}  // namespace

// With a repeated header the first one received is returned.
std::optional<std::string> HttpHead::header(std::string_view name) const {
  std::string key = ascii_lower(name);
  for (const auto& [n, v] : headers)
    if (n == key) return v;
  return std::nullopt;
}

HttpResult<HttpHead> http_get_stream(const std::string& url, const HttpOptions& options,
                                     const HttpSink& sink) {
  curl_init_once();
  Deadline deadline{Clock::now(), options.total_timeout, options.total_timeout_bytes_per_second,
                    options.total_timeout_cap};

  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const auto& h : options.headers) {
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (!next) return std::unexpected(transport("out of memory"));
    // Once the list has an entry, append returns the same head again; without the release, reset
    // would free the list just extended.
    headers.release();
    headers.reset(next);
  }

  const std::optional<std::string> ca_file = test_trust_get();
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    if (options.approve) {
      Status ok = options.approve(current);
      if (!ok) return std::unexpected(HttpError{HttpFailKind::refused, ok.error()});
    }
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return std::unexpected(transport("out of memory"));
    Hop hop;
    hop.curl = curl.get();
    hop.options = &options;
    hop.sink = &sink;
    char errbuf[CURL_ERROR_SIZE] = {};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, current.c_str());
    // Keeps curl from using signals for its timeouts, which are process-wide and unfit for a
    // program with threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Certificate and host name checks are curl's defaults; they are stated here so that no
    // change elsewhere can turn them off unnoticed.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ca_file) {
      curl_easy_setopt(h, CURLOPT_CAINFO, ca_file->c_str());
      // Cleared as well, or certificates from the system's CA folder would still be accepted
      // beside the given file.
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // If curl followed redirects itself, the new address would never reach approve.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    if (options.read_timeout.count() > 0) {
      // Together these abort a transfer that stays below 1 byte a second for read_timeout, which
      // curl takes in seconds.
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.read_timeout.count()));
    }
    if (deadline.base) {
      // Worked out anew for each request of the chain. Zero must not reach curl, where it means no
      // timeout.
      auto left = deadline.curl_left();
      // Before the next answer's length is known, only the limit for no body holds.
      if (left.count() <= 0 || Clock::now() - deadline.start >= deadline.limit(0))
        return std::unexpected(transport("timed out"));
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    if (deadline.grows()) {
      hop.deadline = &deadline;
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress_cb);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
      // Curl calls the progress function only when this is switched off.
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (!options.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    // An empty proxy also makes curl ignore the proxy environment variables.
    if (!options.proxy_from_env) curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Otherwise a proxy's answer to CONNECT would reach header_cb and be taken for the final head.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_cb);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_cb);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_socket_cb);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &hop);

    CURLcode rc = curl_easy_perform(h);
    switch (hop.stop) {
      case Hop::Stop::redirect: {
        // With max_redirects 3, three redirects are followed and a fourth fails; 0 allows none.
        if (redirects >= options.max_redirects)
          return std::unexpected(transport("too many redirects"));
        // Location may be relative, hence the current address as base. It is present, since
        // on_head_end checked it before choosing this reason.
        auto next = url_resolve(current, *hop.head.header("location"));
        if (!next) return std::unexpected(transport(next.error()));
        current = std::move(*next);
        // Continues the for loop; this turn's handle and Hop are freed, and only the new address
        // carries over.
        continue;
      }
      case Hop::Stop::status:
        return std::unexpected(
            HttpError{HttpFailKind::status, fmt::format("HTTP {}", hop.head.status), hop.head.status});
      case Hop::Stop::too_large:
        return std::unexpected(HttpError{HttpFailKind::too_large, "too large"});
      case Hop::Stop::refused:
        return std::unexpected(HttpError{HttpFailKind::refused, std::move(hop.stop_text)});
      case Hop::Stop::timed_out:
        return std::unexpected(transport(std::move(hop.stop_text)));
      case Hop::Stop::none:
        break;
    }
    // A refused address counts only when no head arrived: curl may have gone on to another address
    // of the same host and succeeded.
    if (rc != CURLE_OK && !hop.peer_refused.empty() && !hop.head_done)
      return std::unexpected(HttpError{HttpFailKind::refused, std::move(hop.peer_refused)});
    if (rc != CURLE_OK) {
      std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
      // The connection closed before the announced length was reached; the sink already holds the
      // bytes that came.
      if (rc == CURLE_PARTIAL_FILE && hop.head_done)
        return std::unexpected(HttpError{HttpFailKind::truncated, std::move(text)});
      return std::unexpected(transport(std::move(text)));
    }
    if (!hop.head_done) return std::unexpected(transport("no answer"));
    hop.head.url = current;
    return std::move(hop.head);
  }
}

HttpResult<HttpResponse> http_get(const std::string& url, const HttpOptions& options) {
  HttpResponse out;
  HttpSink sink;
  sink.head = [&](const HttpHead& head) -> Status {
    // Reserves up to 64 MiB, so a huge announced length cannot force a huge allocation; larger
    // bodies grow by appending.
    if (head.content_length && *head.content_length <= (1u << 26)) out.body.reserve(*head.content_length);
    return {};
  };
  sink.body = [&](std::span<const char> bytes) -> Status {
    out.body.append(bytes.data(), bytes.size());
    return {};
  };
  auto head = http_get_stream(url, options, sink);
  if (!head) return std::unexpected(std::move(head.error()));
  out.head = std::move(*head);
  return out;
}

void http_test_trust_set(std::optional<std::string> ca_file) {
  std::lock_guard lock(test_trust_mu);
  test_trust = std::move(ca_file);
}

void http_test_loopback_allow(bool allow) { test_loopback.store(allow); }

}  // namespace hv
