/*
 * Checks http_get and http_get_stream against a server run by the test itself: redirects, address
 * approval, error statuses, headers, size limits, broken transfers and time-outs. A test first
 * serves its answers under paths, then makes the request and compares the head, the body or the
 * failure's kind and text. Collect is the sink where a test needs to see what was handed over even
 * when the transfer fails. The server's hit counts show which addresses were really contacted.
 */
#include "common/http.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http_server.hpp"

namespace hv {
namespace {

using namespace std::chrono_literals;
using test::CannedResponse;
using test::LoopbackHttpServer;

// A sink that keeps what it was given.
struct Collect {
  int heads = 0;
  std::string body;
  // The callbacks hold this, so the Collect must outlive the transfer; body bytes are copied out
  // of the span, and returning an empty Status lets the transfer go on.
  HttpSink sink() {
    return HttpSink{[this](const HttpHead&) -> Status {
                      ++heads;
                      return {};
                    },
                    [this](std::span<const char> b) -> Status {
                      body.append(b.data(), b.size());
                      return {};
                    }};
  }
};

TEST(Http, FollowsRedirectsApprovingEveryAddress) {
  LoopbackHttpServer server;
  CannedResponse first = test::redirect_to("hop/b?x=1", 302);
  // A redirect may carry a body; the sink must see neither it nor the redirect's head, hence one
  // head and just "done" below.
  first.body = "body of a redirect";
  server.serve("/a", first);
  server.serve("/hop/b?x=1", test::redirect_to(server.url("/c"), 308));
  server.serve("/c", test::ok_body("done"));

  std::vector<std::string> approved;
  HttpOptions o;
  o.approve = [&](const std::string& url) -> Status {
    approved.push_back(url);
    return {};
  };
  Collect got;
  auto head = http_get_stream(server.url("/a"), o, got.sink());
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->url, server.url("/c"));
  EXPECT_EQ(got.body, "done");
  EXPECT_EQ(got.heads, 1);
  // The relative target resolves against /a, and the starting address is approved too, so two
  // redirects give three approvals, in order.
  EXPECT_EQ(approved, (std::vector<std::string>{server.url("/a"), server.url("/hop/b?x=1"), server.url("/c")}));
}

TEST(Http, RefusedAddressIsNeverContacted) {
  LoopbackHttpServer server;
  server.serve("/a", test::redirect_to("/private"));
  HttpOptions o;
  o.approve = [](const std::string& url) -> Status {
    if (url.ends_with("/private")) return fail("not that one");
    return {};
  };
  auto r = http_get(server.url("/a"), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailKind::refused);
  EXPECT_EQ(r.error().text, "not that one");
  // Approval comes before the connection, so the server counts no hit for /private, although /a
  // itself was fetched.
  EXPECT_EQ(server.hits("/private"), 0u);

  server.serve("/b", test::redirect_to("ftp://127.0.0.1/x"));
  auto ftp = http_get(server.url("/b"), HttpOptions{});
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().text, "ftp://127.0.0.1/x: scheme ftp is not allowed");
}

TEST(Http, RedirectLimit) {
  LoopbackHttpServer server;
  // Each path redirects to the next lower number, so starting at /r5 takes five redirects and at
  // /r6 six, one more than allowed.
  for (int i = 1; i <= 6; ++i) server.serve("/r" + std::to_string(i), test::redirect_to("/r" + std::to_string(i - 1)));
  server.serve("/r0", test::ok_body("end"));
  auto five = http_get(server.url("/r5"), HttpOptions{});
  ASSERT_TRUE(five) << five.error().text;
  EXPECT_EQ(five->body, "end");
  auto six = http_get(server.url("/r6"), HttpOptions{});
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().kind, HttpFailKind::transport);
  EXPECT_EQ(six.error().text, "too many redirects");
  // The one hit comes from the run of five; the run of six stops before its last address.
  EXPECT_EQ(server.hits("/r0"), 1u);
}

TEST(Http, ErrorStatusesSkipTheBody) {
  LoopbackHttpServer server;
  server.serve("/gone", test::status_only(404, "a page about it"));
  server.serve("/broken", test::status_only(500, "trace"));
  for (auto [path, code] : {std::pair{"/gone", 404}, std::pair{"/broken", 500}}) {
    Collect got;
    auto r = http_get_stream(server.url(path), HttpOptions{}, got.sink());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpFailKind::status);
    EXPECT_EQ(r.error().status, code);
    EXPECT_EQ(r.error().text, "HTTP " + std::to_string(code));
    // Neither callback runs for an error status, so a sink cannot mistake an error page for the
    // content asked for.
    EXPECT_EQ(got.heads, 0);
    EXPECT_EQ(got.body, "");
  }
}

TEST(Http, SendsHeadersAndReadsAnswerHeaders) {
  LoopbackHttpServer server;
  server.serve("/pic", [](const test::HttpRequest& req) {
    CannedResponse r;
    if (req.header("if-none-match") == "\"v1\"") {
      r.status = 304;
    } else {
      r.body = "fresh";
    }
    r.headers.emplace_back("ETag", "\"v1\"");
    r.headers.emplace_back("Last-Modified", "Wed, 01 May 2024 10:00:00 GMT");
    return r;
  });
  HttpOptions o;
  o.user_agent = "HALVOREN launcher";
  auto fresh = http_get(server.url("/pic"), o);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->head.status, 200);
  EXPECT_EQ(fresh->body, "fresh");
  EXPECT_EQ(fresh->head.content_length, 5u);

  o.headers = {"If-None-Match: \"v1\""};
  auto same = http_get(server.url("/pic"), o);
  // 304 counts as success, unlike 404 or 500: a caller that sent If-None-Match learns from it that
  // its copy is still current.
  ASSERT_TRUE(same) << same.error().text;
  EXPECT_EQ(same->head.status, 304);
  EXPECT_EQ(same->head.header("ETAG"), "\"v1\"");
  EXPECT_EQ(same->head.header("last-modified"), "Wed, 01 May 2024 10:00:00 GMT");
  EXPECT_FALSE(same->head.header("x-missing"));
  EXPECT_EQ(server.requests().back().header("user-agent"), "HALVOREN launcher");
}

TEST(Http, BodyLimit) {
  LoopbackHttpServer server;
  server.serve("/ten", test::ok_body(std::string(10, 'a')));
  server.serve("/eleven", test::ok_body(std::string(11, 'a')));
  CannedResponse streamed = test::ok_body(std::string(11, 'a'));
  streamed.no_length = true;
  server.serve("/eleven-unannounced", streamed);
  // Announces more than allowed, then stalls: refused on the header alone.
  CannedResponse announced;
  announced.announce = 11;
  announced.hold = 10s;
  server.serve("/announced", announced);

  HttpOptions o;
  o.max_body = 10;
  auto ten = http_get(server.url("/ten"), o);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->body.size(), 10u);
  // The unannounced body comes without a length, so the limit has to be kept by counting bytes as
  // they arrive, not only from the header.
  for (const char* path : {"/eleven", "/eleven-unannounced", "/announced"}) {
    Collect got;
    auto r = http_get_stream(server.url(path), o, got.sink());
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().kind, HttpFailKind::too_large) << path;
    EXPECT_EQ(r.error().text, "too large");
    // The limit also bounds what the sink is given before the failure: at most 10 of the 11 bytes.
    EXPECT_LE(got.body.size(), 10u);
  }
}

TEST(Http, SinkRefusalStopsTheTransfer) {
  LoopbackHttpServer server;
  // 4096 bytes in pieces of 1024 with pauses leave more to send after the first piece, so going on
  // after the refusal would raise the count above 1.
  CannedResponse slow = test::ok_body(std::string(4096, 'x'));
  slow.piece = 1024;
  slow.pause = 20ms;
  server.serve("/f", slow);
  int pieces = 0;
  HttpSink sink{{}, [&](std::span<const char>) -> Status {
                  ++pieces;
                  return fail("disk full");
                }};
  auto r = http_get_stream(server.url("/f"), HttpOptions{}, sink);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailKind::refused);
  EXPECT_EQ(r.error().text, "disk full");
  EXPECT_EQ(pieces, 1);
}

TEST(Http, EarlyCloseIsTruncated) {
  LoopbackHttpServer server;
  CannedResponse short_body = test::ok_body(std::string(1000, 'x'));
  short_body.announce = 2000;
  server.serve("/short", short_body);
  Collect got;
  auto r = http_get_stream(server.url("/short"), HttpOptions{}, got.sink());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailKind::truncated);
  EXPECT_FALSE(r.error().text.empty());
  // The 1000 bytes that came are already in the sink when the failure is known, so a caller of the
  // stream form has to discard them itself.
  EXPECT_EQ(got.body.size(), 1000u);
}

TEST(Http, StallsAndDeadlines) {
  LoopbackHttpServer server;
  // Sends a head and one byte, then nothing for 10 s: the read time-out ends it first (were it
  // ignored, the server's close would make this "truncated" instead).
  CannedResponse stall = test::ok_body("x");
  stall.announce = 100;
  stall.hold = 10s;
  server.serve("/stall", stall);
  HttpOptions o;
  o.read_timeout = 1s;
  auto stalled = http_get(server.url("/stall"), o);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, HttpFailKind::transport) << stalled.error().text;

  CannedResponse late = test::ok_body("late");
  late.head_delay = 10s;
  server.serve("/late", late);
  HttpOptions deadline;
  // The total time-out also covers the wait for the head: the server holds it back for 10 s, and
  // 300 ms end the request.
  deadline.total_timeout = 300ms;
  auto r = http_get(server.url("/late"), deadline);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailKind::transport);

  std::string closed;
  {
    // The server is destroyed at the end of this block while its address lives on in closed, so
    // the next request finds nothing listening there.
    LoopbackHttpServer gone;
    closed = gone.url("/");
  }
  auto refused = http_get(closed, HttpOptions{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpFailKind::transport);
  EXPECT_FALSE(refused.error().text.empty());
}

}  // namespace
}  // namespace hv
