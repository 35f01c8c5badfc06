// The core link against loopback clients that play the core.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "core/link.hpp"
#include "shell/log_text.hpp"
#include "core_test_support.hpp"
#include "fake_app.hpp"

using namespace hv;
using namespace std::chrono_literals;

namespace {

std::string hello_line(std::string_view token, json extra = json::object()) {
  extra["hello"] = token;
  return extra.dump() + "\n";
}

// Reads one line (without its line feed); "" on time-out or end of stream. Bytes behind the
// line stay in `pending` for the next call.
std::string read_line(TcpStream& s, std::string& pending, std::chrono::milliseconds timeout = 5s) {
  (void)s.set_read_timeout(timeout);
  while (pending.find('\n') == std::string::npos) {
    char buf[65536];
    auto n = s.read_some(buf);
    if (!n || *n == 0) return "";
    pending.append(buf, *n);
  }
  const std::size_t lf = pending.find('\n');
  std::string line = pending.substr(0, lf);
  pending.erase(0, lf + 1);
  return line;
}

std::string read_line(TcpStream& s) {
  std::string pending;
  return read_line(s, pending);
}

// True when the shell closed its side within the time-out.
bool closed_by_shell(TcpStream& s, std::chrono::milliseconds timeout = 5s) {
  (void)s.set_read_timeout(timeout);
  char buf[256];
  while (true) {
    auto n = s.read_some(buf);
    if (!n) return n.error() != kReadTimedOut;
    if (*n == 0) return true;
  }
}

// Closes with a reset instead of an orderly end of stream.
void reset(TcpStream& s) {
  linger l{1, 0};
  ::setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  s = TcpStream();
}

class LinkTest : public ::testing::Test {
 protected:
  void start(LinkOptions options = {}) {
    auto bound = TcpListener::bind_loopback();
    ASSERT_TRUE(bound) << bound.error();
    listener_ = std::move(*bound);
    port_ = *listener_.local_port();
    options.stop = stop_;
    loop_ = std::thread([this, options] { link_accept_loop(app_, cs_.shell, listener_, options); });
  }

  void TearDown() override {
    if (loop_.joinable()) {
      stop_->store(true);
      (void)TcpStream::connect_loopback(port_, 1s);  // wakes the accept
      loop_.join();
    }
    // Every connection of the test has settled its hello before the next test counts.
    for (int i = 0; i < 500 && hello_waiting.load() != 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(hello_waiting.load(), 0);
  }

  TcpStream client() {
    auto c = TcpStream::connect_loopback(port_, 2s);
    EXPECT_TRUE(c) << c.error();
    return c ? std::move(*c) : TcpStream();
  }

  // A client that has passed the hello.
  TcpStream core(json extra = json::object()) {
    const std::size_t before = app_.payloads("core-connected").size();
    TcpStream c = client();
    EXPECT_TRUE(c.write_all(hello_line(test::kTestToken, std::move(extra))));
    EXPECT_TRUE(app_.wait_for("core-connected", before + 1));
    return c;
  }

  test::CoreShell cs_;
  FakeApp& app_ = lasting_fake_app();
  TcpListener listener_;
  std::uint16_t port_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread loop_;
};

TEST_F(LinkTest, HelloIsAcceptedAndTheBytesBehindItAreRelayed) {
  start();
  TcpStream c = client();
  // The hello and the first lines arrive in one write: nothing after the hello may be lost.
  ASSERT_TRUE(c.write_all(hello_line(test::kTestToken, {{"link", "t 1"}, {"java", "17"}}) +
                          "{\"ev\":\"notify\",\"d\":1}\n42\n"));
  ASSERT_TRUE(app_.wait_for("core", 2));

  const json hello = {{"java", "17"}, {"link", "t 1"}};
  EXPECT_EQ(app_.payloads("core-connected"), std::vector<json>{hello});
  EXPECT_EQ(app_.payloads("core"), (std::vector<json>{{{"ev", "notify"}, {"d", 1}}, 42}));
  EXPECT_EQ(cs_.log_count("core connected: {\"java\":\"17\",\"link\":\"t 1\"}"), 1u) << cs_.log_text();
  EXPECT_EQ(cs_.log_text().find(test::kTestToken), std::string::npos);
  EXPECT_EQ(core_hello(*cs_.shell), hello);
  EXPECT_EQ(cs_.shell->link_seq.load(), 1u);

  ASSERT_TRUE(core_send(*cs_.shell, "{\"id\":1,\"m\":\"init\",\"p\":{}}"));
  EXPECT_EQ(read_line(c), "{\"id\":1,\"m\":\"init\",\"p\":{}}");

  c = TcpStream();
  ASSERT_TRUE(app_.wait_for("core-disconnected"));
  EXPECT_EQ(app_.payloads("core-disconnected"), std::vector<json>{nullptr});
  EXPECT_EQ(cs_.log_count("core disconnected"), 1u);
  EXPECT_EQ(core_hello(*cs_.shell), json(nullptr));
  auto sent = core_send(*cs_.shell, "{}");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "core is not connected");
}

TEST_F(LinkTest, RelaySkipsBlankLinesLogsBadLinesAndNotedPushes) {
  start();
  TcpStream c = core();
  ASSERT_TRUE(c.write_all("\r\n   \nnot json\n{\"ev\":\"shutdown\"}\n{\"ev\":\"game\",\"d\":{\"state\":\"started\"}}\n"
                          "{\"ev\":\"shellChannel\"}\n{\"ev\":\"profiles\",\"d\":[]}\n7\r\n{\"partial\":"));
  ASSERT_TRUE(app_.wait_for("core", 5));
  c = TcpStream();  // an orderly end: the partial last line is dropped
  ASSERT_TRUE(app_.wait_for("core-disconnected"));

  EXPECT_EQ(app_.payloads("core"),
            (std::vector<json>{{{"ev", "shutdown"}},
                               {{"ev", "game"}, {"d", {{"state", "started"}}}},
                               {{"ev", "shellChannel"}},
                               {{"ev", "profiles"}, {"d", json::array()}},
                               7}));
  const auto log = cs_.log();
  std::size_t bad = 0;
  for (const auto& l : log) bad += l.starts_with("bad line from core: ") && l.size() > 20;
  EXPECT_EQ(bad, 1u) << cs_.log_text();
  EXPECT_EQ(cs_.log_count("event shutdown null"), 1u) << cs_.log_text();
  EXPECT_EQ(cs_.log_count("event game {\"state\":\"started\"}"), 1u) << cs_.log_text();
  // Only the five named pushes are logged.
  std::size_t events = 0;
  for (const auto& l : log) events += l.starts_with("event ");
  EXPECT_EQ(events, 2u) << cs_.log_text();
  EXPECT_EQ(cs_.log_count("core disconnected"), 1u);
}

// The lines of one read reach the page as one batch, in order, split where a line the shell
// reads in full stands between them; a line never waits for the bytes behind it.
TEST_F(LinkTest, LinesOfOneReadGoTogetherAndNoLineWaitsForMore) {
  start();
  TcpStream c = core();
  ASSERT_TRUE(c.write_all("1\n{\"ev\":\"p\",\"d\":2}\n{\"ev\":\"game\",\"d\":3}\n4\n"));
  ASSERT_TRUE(app_.wait_for("core", 4));
  EXPECT_EQ(app_.payloads("core"), (std::vector<json>{1, {{"d", 2}, {"ev", "p"}}, {{"d", 3}, {"ev", "game"}}, 4}));
  EXPECT_EQ(app_.text_batches(), (std::vector<std::size_t>{2, 1}));

  // A whole line with the start of the next behind it goes at once; the rest follows.
  ASSERT_TRUE(c.write_all("5\n{\"x\":"));
  ASSERT_TRUE(app_.wait_for("core", 5, 3s));
  ASSERT_TRUE(c.write_all("6}\n"));
  ASSERT_TRUE(app_.wait_for("core", 6, 3s));
  EXPECT_EQ(app_.payloads("core").back(), (json{{"x", 6}}));
  EXPECT_EQ(app_.text_batches(), (std::vector<std::size_t>{2, 1, 1, 1}));
}

TEST_F(LinkTest, LoggedPushesCarryABoundedCleanedCopyOfTheirData) {
  start();
  TcpStream c = core();
  const json huge = {{"ev", "game"}, {"d", {{"line", std::string(1 << 20, 'x') + "\n1 forged"}}}};
  const json failed = {{"ev", "downloadFailed"}, {"d", {{"error", "gone"}, {"url", "https://u:pw@h.example/c.jar?token=t"}}}};
  // A line that is no JSON at all: the parser's text quotes what it read.
  const std::string unclosed = "\"" + std::string(200'000, 'a');
  ASSERT_TRUE(c.write_all(unclosed + "\n" + huge.dump() + "\n" + failed.dump() + "\n"));
  ASSERT_TRUE(app_.wait_for("core", 2));
  // The page still gets the whole push.
  EXPECT_EQ(app_.payloads("core").at(0), huge);
  const std::string game = "event game " + log_clean(huge["d"].dump());
  EXPECT_EQ(game.size(), 11u + kLogOutsideChars);
  EXPECT_EQ(cs_.log_count(game), 1u) << cs_.log_text().substr(0, 2000);
  EXPECT_EQ(cs_.log_count(R"(event downloadFailed {"error":"gone","url":"https://h.example/c.jar"})"), 1u)
      << cs_.log_text().substr(0, 2000);
  std::size_t bad = 0;
  for (const auto& l : cs_.log()) {
    EXPECT_LE(l.size(), 20u + kLogOutsideChars) << l.substr(0, 100);
    bad += l.starts_with("bad line from core: ");
  }
  EXPECT_EQ(bad, 1u);
}

TEST_F(LinkTest, ReadErrorsEndTheRelayWithTheirLogLine) {
  start();
  struct Case {
    std::string bytes;
    std::string log;
  } cases[] = {
      {"{\"ev\":\"shutdown\"}\n", "core closed the connection to restart itself for an update"},
      {"{\"ev\":\"notify\"}\n\xff\xfe\n", "core connection error: stream did not contain valid UTF-8"},
  };
  for (auto& k : cases) {
    const std::size_t relayed = app_.payloads("core").size();
    const std::size_t ended = app_.payloads("core-disconnected").size();
    TcpStream c = core();
    ASSERT_TRUE(c.write_all(k.bytes));
    ASSERT_TRUE(app_.wait_for("core", relayed + 1));
    std::this_thread::sleep_for(50ms);
    reset(c);
    EXPECT_TRUE(cs_.wait_log(k.log)) << cs_.log_text();
    EXPECT_TRUE(app_.wait_for("core-disconnected", ended + 1));
  }
}

// A burst far larger than one read: its lines are looked at on several threads, and still reach
// the page and the log in the order the core wrote them, whatever each line needs.
TEST_F(LinkTest, ABurstKeepsItsOrderAcrossReads) {
  start();
  TcpStream c = core();
  constexpr int kLines = 40'000;
  std::string bytes;
  std::vector<json> expected;
  std::vector<std::string> pushes;  // the logged pushes, in order
  int bad = 0;
  for (int i = 0; i < kLines; ++i) {
    if (i == 10) {
      bytes += "{\"ev\":\"shutdown\"}\n";  // the end below is then logged as a restart
      expected.push_back({{"ev", "shutdown"}});
    } else if (i % 997 == 0) {
      bytes += "{\"ev\":\"game\",\"d\":" + std::to_string(i) + "}\n";
      expected.push_back({{"ev", "game"}, {"d", i}});
      pushes.push_back("event game " + std::to_string(i));
    } else if (i % 1499 == 0) {
      bytes += "not json " + std::to_string(i) + "\n";
      ++bad;
    } else if (i % 101 == 0) {
      bytes += " \r\n";
    } else if (i % 7 == 0) {
      // Members out of order are written again in order.
      bytes += "{\"ev\":\"progress\",\"d\":{\"task\":\"t\",\"done\":" + std::to_string(i) + "}}\n";
      expected.push_back({{"ev", "progress"}, {"d", {{"task", "t"}, {"done", i}}}});
    } else {
      bytes += "{\"d\":" + std::to_string(i) + ",\"ev\":\"tick\"}\n";
      expected.push_back({{"d", i}, {"ev", "tick"}});
    }
  }
  ASSERT_TRUE(c.write_all(bytes));
  ASSERT_TRUE(app_.wait_for("core", expected.size(), 30s));
  reset(c);
  ASSERT_TRUE(app_.wait_for("core-disconnected", 1, 10s));

  EXPECT_EQ(app_.payloads("core"), expected);
  std::vector<std::string> logged;
  std::size_t bad_logged = 0;
  for (const auto& l : cs_.log()) {
    if (l.starts_with("event game ")) logged.push_back(l);
    bad_logged += l.starts_with("bad line from core: ");
  }
  EXPECT_EQ(logged, pushes);
  EXPECT_EQ(bad_logged, static_cast<std::size_t>(bad));
  EXPECT_TRUE(cs_.wait_log("core closed the connection to restart itself for an update")) << cs_.log_text();
}

// A line that is not UTF-8 deep in a burst ends the relay there: the lines before it all reach the
// page, none behind it does, and the connection ends once.
TEST_F(LinkTest, ALineThatIsNotUtf8EndsABurstWhereItStands) {
  start();
  TcpStream c = core();
  std::string bytes;
  std::vector<json> expected;
  for (int i = 0; i < 30'000; ++i) {
    if (i == 17'000) {
      bytes += "{\"d\":\"\xc3\x28\"}\n";
      continue;
    }
    bytes += "[" + std::to_string(i) + "]\n";
    if (i < 17'000) expected.push_back(json::array({i}));
  }
  // The shell may stop reading part-way, so the write may fail: what counts is what arrived.
  std::thread writer([&c, bytes] { (void)c.write_all(bytes); });
  ASSERT_TRUE(app_.wait_for("core-disconnected", 1, 30s));
  writer.join();
  EXPECT_EQ(app_.payloads("core"), expected);
  EXPECT_EQ(cs_.log_count("core connection error: stream did not contain valid UTF-8"), 1u) << cs_.log_text();
  EXPECT_EQ(cs_.log_count("core disconnected"), 1u);
  EXPECT_EQ(app_.payloads("core-disconnected").size(), 1u);
}

TEST_F(LinkTest, HellosWithoutTheTokenOrLineAreRejected) {
  start();
  const std::string token(test::kTestToken);
  std::string upper = token;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string kNoLine = "rejected a connection: no hello line";
  const std::string kNoToken = "rejected a connection without the token";
  struct Case {
    std::string name;
    std::string bytes;
    const std::string& log;
  } cases[] = {
      {"upper case", hello_line(upper), kNoToken},
      {"one digit short", hello_line(token.substr(1)), kNoToken},
      {"a number", "{\"hello\":123}\n", kNoToken},
      {"not JSON", token + "\n", kNoToken},
      {"an array", "[\"" + token + "\"]\n", kNoToken},
      {"no line feed", hello_line(token).substr(0, 40), kNoLine},
      {"not UTF-8", "{\"hello\":\"\xc3\x28\"}\n", kNoLine},
      {"4,097 bytes", hello_line(token, {{"pad", std::string(4097 - hello_line(token).size() - 9, 'x')}}), kNoLine},
  };
  for (auto& k : cases) {
    ASSERT_EQ(k.name != "4,097 bytes" || k.bytes.size() == 4097, true) << k.bytes.size();
    const std::size_t before = cs_.log_count(k.log);
    TcpStream c = client();
    ASSERT_TRUE(c.write_all(k.bytes));
    if (k.name == "no line feed") ::shutdown(c.fd(), SHUT_WR);
    EXPECT_TRUE(closed_by_shell(c)) << k.name;
    EXPECT_TRUE(cs_.wait_log(k.log, before + 1)) << k.name << "\n" << cs_.log_text();
  }
  EXPECT_TRUE(app_.payloads("core-connected").empty());

  // Exactly 4,096 bytes with the line feed still make a hello.
  std::string whole = hello_line(token, {{"pad", std::string(4096 - hello_line(token).size() - 9, 'x')}});
  ASSERT_EQ(whole.size(), 4096u);
  TcpStream c = client();
  ASSERT_TRUE(c.write_all(whole));
  EXPECT_TRUE(app_.wait_for("core-connected"));
}

TEST_F(LinkTest, AtMostFourSocketsAwaitTheirHello) {
  start({.hello_wait = 1000ms});
  std::vector<TcpStream> silent;
  for (int i = 0; i < 4; ++i) silent.push_back(client());
  for (int i = 0; i < 500 && hello_waiting.load() != 4; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(hello_waiting.load(), 4);

  TcpStream fifth = client();
  EXPECT_TRUE(closed_by_shell(fifth, 500ms));
  EXPECT_TRUE(cs_.wait_log("closed a connection: too many without the token"));

  // After the wait, the four silent ones are let go and new sockets are taken again.
  for (auto& s : silent) EXPECT_TRUE(closed_by_shell(s));
  EXPECT_TRUE(cs_.wait_log("rejected a connection: no hello line", 4)) << cs_.log_text();
  TcpStream later = core();
  EXPECT_EQ(app_.payloads("core-connected").size(), 1u);
}

TEST_F(LinkTest, TheHelloDeadlineHoldsForTheWholeLine) {
  start({.hello_wait = 800ms});
  std::vector<TcpStream> slow;
  for (int i = 0; i < 4; ++i) slow.push_back(client());
  for (int i = 0; i < 500 && hello_waiting.load() != 4; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(hello_waiting.load(), 4);

  // Even the right hello, one byte every 150 ms: no single wait comes near the deadline, but
  // the line as a whole does not make it.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string h = hello_line(test::kTestToken);
    for (std::size_t i = 0; i < h.size() && !done; ++i) {
      for (auto& s : slow) (void)s.write_all(h.substr(i, 1));
      std::this_thread::sleep_for(150ms);
    }
  });
  EXPECT_TRUE(cs_.wait_log("rejected a connection: no hello line", 4, 3s)) << cs_.log_text();
  for (auto& s : slow) EXPECT_TRUE(closed_by_shell(s, 1s));
  done = true;
  trickle.join();

  // The slots are free again for the real core.
  TcpStream real = core();
  EXPECT_EQ(app_.payloads("core-connected").size(), 1u);
  EXPECT_EQ(cs_.log_count("closed a connection: too many without the token"), 0u);
}

TEST_F(LinkTest, ACoreThatStopsReadingIsGivenUp) {
  start();
  TcpStream stalled = core();  // never reads
  const std::string big(1 << 20, 'x');
  Status sent;
  auto longest = 0ms;
  for (int i = 0; i < 256 && sent; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    sent = core_send(*cs_.shell, big, 300ms);
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - t0));
  }
  ASSERT_FALSE(sent) << "the socket never filled";
  EXPECT_EQ(sent.error(), "Connection timed out");
  EXPECT_LT(longest, 3s);  // the limit, not a lock held until the core reads again
  EXPECT_TRUE(cs_.wait_log("core connection error: Connection timed out")) << cs_.log_text();
  ASSERT_TRUE(app_.wait_for("core-disconnected"));
  EXPECT_EQ(app_.payloads("core-disconnected"), std::vector<json>{nullptr});
  EXPECT_EQ(core_hello(*cs_.shell), json(nullptr));
  auto again = core_send(*cs_.shell, "{}");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "core is not connected");

  // The next core is served as usual.
  TcpStream next = core({{"link", "next"}});
  ASSERT_TRUE(core_send(*cs_.shell, "hi"));
  EXPECT_EQ(read_line(next), "hi");
}

TEST_F(LinkTest, OfHellosSettledAtOnceTheNewestStaysWithItsOwnHello) {
  start();
  for (int round = 0; round < 20; ++round) {
    const std::size_t connected = app_.payloads("core-connected").size();
    const std::size_t ended = app_.payloads("core-disconnected").size();
    std::vector<TcpStream> cores;
    for (int i = 0; i < 4; ++i) cores.push_back(client());
    // The log lock is held while the four hellos arrive, so their threads pile up at their
    // first log line and then go on together.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
      cs_.shell->log_file.with([&](LogFile&) {
        held = true;
        while (!release) std::this_thread::sleep_for(1ms);
      });
    });
    while (!held) std::this_thread::sleep_for(1ms);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cores[static_cast<std::size_t>(i)].write_all(hello_line(test::kTestToken, {{"n", i}})));
    std::this_thread::sleep_for(30ms);
    release = true;
    holder.join();
    ASSERT_TRUE(app_.wait_for("core-connected", connected + 4));

    const std::uint64_t current = cs_.shell->link.with([](std::optional<LinkConn>& l) { return l ? l->id : 0; });
    EXPECT_EQ(current, cs_.shell->link_seq.load()) << "round " << round;
    const json hello = core_hello(*cs_.shell);
    ASSERT_TRUE(core_send(*cs_.shell, "probe"));
    int reached = -1;
    for (int i = 0; i < 4; ++i)
      if (read_line(cores[static_cast<std::size_t>(i)]) == "probe") reached = i;
    ASSERT_EQ(hello.value("n", -2), reached) << "round " << round << ": core_hello " << hello.dump();

    cores.clear();
    ASSERT_TRUE(app_.wait_for("core-disconnected", ended + 1));
  }
}

TEST_F(LinkTest, ASecondCoreReplacesTheFirstWithoutADisconnectEvent) {
  start();
  TcpStream first = core({{"link", "a"}});
  TcpStream second = core({{"link", "b"}});

  EXPECT_TRUE(closed_by_shell(first));
  EXPECT_TRUE(cs_.wait_log("core disconnected"));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(app_.payloads("core-disconnected").empty());
  EXPECT_EQ(app_.payloads("core-connected"), (std::vector<json>{{{"link", "a"}}, {{"link", "b"}}}));
  EXPECT_EQ(core_hello(*cs_.shell), json({{"link", "b"}}));
  EXPECT_EQ(cs_.shell->link_seq.load(), 2u);

  ASSERT_TRUE(core_send(*cs_.shell, "to b"));
  EXPECT_EQ(read_line(second), "to b");

  second = TcpStream();
  ASSERT_TRUE(app_.wait_for("core-disconnected"));
  EXPECT_EQ(cs_.log_count("core disconnected"), 2u);
}

TEST_F(LinkTest, ConcurrentSendsNeverInterleave) {
  start();
  TcpStream c = core();
  constexpr int kLines = 200;
  auto sender = [&](char fill) {
    for (int i = 0; i < kLines; ++i) ASSERT_TRUE(core_send(*cs_.shell, std::string(5000, fill)));
  };
  std::thread a(sender, 'a'), b(sender, 'b');
  int as = 0, bs = 0;
  std::string pending;
  for (int i = 0; i < 2 * kLines; ++i) {
    std::string line = read_line(c, pending);
    ASSERT_EQ(line.size(), 5000u) << i;
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << i;
    (line[0] == 'a' ? as : bs)++;
  }
  a.join();
  b.join();
  EXPECT_EQ(as, kLines);
  EXPECT_EQ(bs, kLines);
}

}  // namespace
