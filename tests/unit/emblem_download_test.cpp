/*
 * Runs emblem_download against local servers that play back prepared responses, and checks both
 * what it answers and which requests reached the server. A successful call yields a variant,
 * either the fetched bytes or the news that the picture is unchanged; a failure yields an error
 * text. The cases cover the address rules, conditional requests, the size limit, the deadline and
 * error statuses. Response fields such as the announced length, the piece size and the pause shape
 * how a body arrives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "emblem/emblem_download.hpp"
#include "emblem_net_support.hpp"

namespace hv {
namespace {

using test::CannedResponse;

TEST(EmblemDownload, OnlyHttpsAddressesAndRedirectsAreRequested) {
  test::LoopbackHttpServer plain;
  plain.serve("/p.png", test::ok_body("plain"));
  test::EmblemNet net;
  net.inner().serve("/hop", test::redirect_to(plain.url("/p.png")));

  const std::string upper = "HTTPS://" + net.url("/p.png").substr(8);
  for (const std::string& url : {plain.url("/p.png"), upper, net.url("/hop")}) {
    SCOPED_TRACE(url);
    auto got = emblem_download(url);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "only https links are taken");
  }
  EXPECT_EQ(plain.requests().size(), 0u);
  EXPECT_EQ(net.inner().hits("/hop"), 1u);
  // The single request is the one for /hop, so the address with the capital scheme was refused
  // before anything was sent.
  EXPECT_EQ(net.inner().requests().size(), 1u);
}

TEST(EmblemDownload, LoopbackIsRefusedWithoutTheTestSeam) {
  test::EmblemNet net;
  net.inner().serve("/p.png", test::ok_body("png"));
  http_test_loopback_allow(false);
  auto got = emblem_download(net.url("/p.png"));
  // Switched back before the assertions, because a failing ASSERT leaves the test at once and
  // would keep loopback refused for the tests after it.
  http_test_loopback_allow(true);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "127.0.0.1 is not a public address");
  EXPECT_EQ(net.inner().requests().size(), 0u);
}

TEST(EmblemDownload, ConditionalRequestAnswersUnchangedWithTheNewValidators) {
  test::EmblemNet net;
  CannedResponse not_modified = test::status_only(304);
  not_modified.headers = {{"ETag", "\"v2\""}, {"Last-Modified", "Sun, 13 Dec 2026 10:00:00 GMT"}};
  net.inner().serve("/e.png", not_modified);

  auto got = emblem_download(net.url("/e.png"), "\"v1\"", "Sat, 12 Dec 2026 10:00:00 GMT");
  ASSERT_TRUE(got) << got.error();
  // Points into got, so it is valid only as long as got is.
  const auto* same = std::get_if<EmblemUnchanged>(&*got);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->etag, "\"v2\"");
  EXPECT_EQ(same->modified, "Sun, 13 Dec 2026 10:00:00 GMT");
  const auto req = net.inner().requests().at(0);
  EXPECT_EQ(req.header("if-none-match"), "\"v1\"");
  EXPECT_EQ(req.header("if-modified-since"), "Sat, 12 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(req.header("user-agent"), "HALVOREN launcher");
}

TEST(EmblemDownload, SizeLimitHoldsForEveryWayTheBodyArrives) {
  test::EmblemNet net;
  const std::string limit(kEmblemBytesMax, 'a');
  const std::string over(kEmblemBytesMax + 1, 'b');
  // The body is a single byte, so only the announced length can cause the refusal.
  CannedResponse announced_over = test::ok_body("x");
  announced_over.announce = kEmblemBytesMax + 1;
  // Nothing announces these 4 MiB, so the limit has to be enforced by counting bytes as they come
  // in.
  CannedResponse unannounced = test::ok_body(std::string(4 << 20, 'c'));
  unannounced.no_length = true;
  // An empty body counts as a successful fetch of zero bytes here, not as an error or as
  // unchanged.
  CannedResponse no_content = test::status_only(204);
  no_content.headers = {{"ETag", "\"e\""}};
  struct Case {
    const char* what;
    CannedResponse answer;
    std::string want_bytes;  // when the download passes
    bool passes;
  };
  const Case cases[] = {
      {"exactly the limit", test::ok_body(limit), limit, true},
      {"one byte more", test::ok_body(over), "", false},
      {"announced over, body not read", announced_over, "", false},
      {"no length, 4 MB", unannounced, "", false},
      {"chunked, exactly the limit", test::chunked_body(limit), limit, true},
      {"chunked, one byte more", test::chunked_body(over), "", false},
      {"204 without a body", no_content, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    net.inner().serve("/big", c.answer);
    auto got = emblem_download(net.url("/big"));
    if (!c.passes) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), "the file is bigger than 3 MB");
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    const auto* fetched = std::get_if<EmblemFetched>(&*got);
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->bytes.size(), c.want_bytes.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of body; the size
    // check above gives the readable hint.
    EXPECT_TRUE(fetched->bytes == c.want_bytes);
  }
}

// The figures are scaled down (0.5 s for any picture, 1 s more per 16 KiB, 2.5 s at most); the
// program's own are 60 s, 16 KiB/s and 5 min.
TEST(EmblemDownload, DeadlineGrowsWithTheAnnouncedLengthButNotForSlowSenders) {
  using namespace std::chrono_literals;
  // In order: the base time, the bytes per second that earn more time, and the cap.
  const EmblemLimits limits{500ms, 16 * 1024, 2500ms};
  test::EmblemNet net;
  // Sending takes about bytes / piece pauses: /steady has 12 pieces of 100 ms, /slow 24 of 150 ms,
  // which makes 3.6 s.
  auto paced = [](std::size_t bytes, std::size_t piece, std::chrono::milliseconds pause) {
    CannedResponse r = test::ok_body(std::string(bytes, 'p'));
    r.piece = piece;
    r.pause = pause;
    return r;
  };
  // 24 KiB at about 20 KiB/s: 1.2 s, past the base but within 0.5 s + 1.5 s.
  net.inner().serve("/steady", paced(24 * 1024, 2 * 1024, 100ms));
  // 24 KiB at about 6 KiB/s: slower than the floor, out of time at 2 s.
  net.inner().serve("/slow", paced(24 * 1024, 1024, 150ms));
  // Announces 3 MiB (192 s at the floor) and dribbles: the cap ends it.
  CannedResponse liar = paced(64 * 1024, 1024, 200ms);
  // Taken at its word this would allow over three minutes, while the 64 pieces really sent take
  // about 12.8 s; both are well past the cap.
  liar.announce = kEmblemBytesMax;
  net.inner().serve("/liar", liar);

  const auto t0 = std::chrono::steady_clock::now();
  auto steady = emblem_download(net.url("/steady"), std::nullopt, std::nullopt, limits);
  ASSERT_TRUE(steady) << steady.error();
  ASSERT_NE(std::get_if<EmblemFetched>(&*steady), nullptr);
  EXPECT_EQ(std::get<EmblemFetched>(*steady).bytes.size(), 24u * 1024);
  EXPECT_GT(std::chrono::steady_clock::now() - t0, 700ms);  // the base alone would not have sufficed

  // Each path is paired with its deadline: 0.5 s + 24/16 s = 2 s for /slow, and the 2.5 s cap for
  // /liar.
  for (const auto& [path, at_most] : {std::pair{"/slow", 2000ms}, std::pair{"/liar", 2500ms}}) {
    SCOPED_TRACE(path);
    const auto t1 = std::chrono::steady_clock::now();
    auto got = emblem_download(net.url(path), std::nullopt, std::nullopt, limits);
    const auto took = std::chrono::steady_clock::now() - t1;
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("timed out"), std::string::npos) << got.error();
    EXPECT_GE(took, at_most - 100ms);
    // The slack is for a busy machine, yet 3.5 s is still less than the 3.6 s /slow needs, so a
    // download left to finish would not fit.
    EXPECT_LT(took, at_most + 1500ms);
  }
}

TEST(EmblemDownload, ErrorStatusAnswersItsNumber) {
  test::EmblemNet net;
  net.inner().serve("/e.png", test::status_only(500, "oops"));
  auto got = emblem_download(net.url("/e.png"));
  ASSERT_FALSE(got);
  // The error carries the status alone; the body "oops" does not appear in it.
  EXPECT_EQ(got.error(), "HTTP 500");
}

}  // namespace
}  // namespace hv
