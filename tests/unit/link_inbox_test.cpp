// The link inbox: its line protocol, the server over real loopback sockets with the hand-off
// client, the queue and its limit, and the log labels.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <map>
#include <thread>

#include <fmt/format.h>

#include "core_test_support.hpp"
#include "desktop/deeplink.hpp"
#include "desktop/link_inbox.hpp"
#include "fake_app.hpp"

using namespace hv;
using namespace std::chrono_literals;
using State = InboxRequest::State;

TEST(LinkInbox, ParseTable) {
  const std::string long_token(2047, 'a');
  struct Case {
    std::string bytes;
    bool ended;
    State state;
    std::string token, link, activation = "";
  } cases[] = {
      {"tok\nhalvoren://play\n", false, State::Ready, "tok", "halvoren://play"},
      {"tok\r\nhalvoren://play\r\n", false, State::Ready, "tok", "halvoren://play"},
      // Only one carriage return before the line feed goes.
      {"tok\r\r\nhalvoren://a\n", false, State::Ready, "tok\r", "halvoren://a"},
      // A final line without its line feed counts once the peer closed its side.
      {"tok\nhalvoren://play", true, State::Ready, "tok", "halvoren://play"},
      {"tok\nhalvoren://play", false, State::NeedMore, "", ""},
      // Without a line feed the carriage return stays part of the link.
      {"tok\nhalvoren://play\r", true, State::Ready, "tok", "halvoren://play\r"},
      {"tok\n", false, State::NeedMore, "", ""},
      {"tok\n", true, State::Reject, "", ""},
      {"tok", true, State::Reject, "", ""},
      {"", true, State::Reject, "", ""},
      // The token line fills the 2,048 bytes: no room is left for the link.
      {long_token + "\nhalvoren://play\n", false, State::Reject, "", ""},
      {"tok\nhalvoren://\xff\n", false, State::Reject, "", ""},
      {"t\xc3\nhalvoren://a\n", false, State::Reject, "", ""},
      // The optional third line: the sender's activation token.
      {"tok\nhalvoren://a\nhost-1_TIME42\n", false, State::Ready, "tok", "halvoren://a", "host-1_TIME42"},
      {"tok\r\nhalvoren://a\r\nhost-1_TIME42\r\n", false, State::Ready, "tok", "halvoren://a", "host-1_TIME42"},
      {"tok\nhalvoren://a\nhost-1_TIME42", true, State::Ready, "tok", "halvoren://a", "host-1_TIME42"},
      {"tok\nhalvoren://a\nhost-1_TI", false, State::NeedMore, "", ""},
      // A third line that is no token is left out; the link still counts.
      {"tok\nhalvoren://a\nnot a token\n", false, State::Ready, "tok", "halvoren://a", ""},
      {"tok\nhalvoren://a\n\n", false, State::Ready, "tok", "halvoren://a", ""},
      {"tok\nhalvoren://a\n" + std::string(257, 'x') + "\n", false, State::Ready, "tok", "halvoren://a", ""},
  };
  for (const auto& c : cases) {
    auto r = inbox_parse(c.bytes, c.ended);
    EXPECT_EQ(r.state, c.state) << c.bytes.substr(0, 40);
    if (c.state == State::Ready) {
      EXPECT_EQ(r.token, c.token);
      EXPECT_EQ(r.link, c.link);
      EXPECT_EQ(r.activation, c.activation) << c.bytes.substr(0, 40);
    }
  }
}

TEST(LinkInbox, AcceptsOnlyTheTokenAndADeepLink) {
  auto req = [](std::string token, std::string link) { return InboxRequest{State::Ready, token, link}; };
  EXPECT_TRUE(inbox_accepts(req("secret", "halvoren://play"), "secret"));
  EXPECT_FALSE(inbox_accepts(req("secreT", "halvoren://play"), "secret"));
  EXPECT_FALSE(inbox_accepts(req("secret2", "halvoren://play"), "secret"));
  EXPECT_FALSE(inbox_accepts(req("", "halvoren://play"), "secret"));
  EXPECT_FALSE(inbox_accepts(req("secret", "https://example.com"), "secret"));
  EXPECT_FALSE(inbox_accepts(req("secret", "halvoren://play\r"), "secret"));
  EXPECT_FALSE(inbox_accepts(InboxRequest{State::NeedMore, "secret", "halvoren://play"}, "secret"));
  // An empty link line asks for the window only.
  EXPECT_TRUE(inbox_accepts(req("secret", ""), "secret"));
  EXPECT_FALSE(inbox_accepts(req("secreT", ""), "secret"));
}

TEST(LinkInbox, Labels) {
  struct Case {
    std::string link, label;
  } cases[] = {
      {"halvoren://play/server-1?x=1", "play"},
      {"halvoren://abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
      {"halvoren:", ""},
      {"halvoren://", ""},
      {"halvoren://news#top", "news"},
      {"halvoren://home?ref=mail", "home"},
      {"halvoren://домдомдомдомдомдомдомдом/x", "домдомдомдомдомдомдо"},
      // Byte 11 inside a character: no label.
      {"halvoren:/\xd0\xb4x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(link_label(c.link), c.label) << c.link;
}

namespace {

// A running inbox on a shell with a log, reached through its published file.
struct RunningInbox {
  test::CoreShell core;
  FakeApp& app = lasting_fake_app();
  std::filesystem::path data() const { return core.shell->data_dir; }
  std::uint16_t port = 0;
  RunningInbox() {
    app.has_window = true;
    link_inbox_start(app, core.shell, data(), std::string(test::kTestToken));
    port = address().port;
  }
  InboxAddress address() const { return inbox_address_read(data()).value_or(InboxAddress{0, ""}); }

  // Sends raw bytes (closing the sending side when asked) and returns what came back.
  std::string exchange(std::string_view bytes, bool close_send) const {
    auto s = TcpStream::connect_loopback(port, 800ms);
    if (!s) return "no connection";
    (void)s->write_all(bytes);
    if (close_send) ::shutdown(s->fd(), SHUT_WR);
    (void)s->set_read_timeout(4s);
    char buf[8];
    auto n = s->read_some(buf);
    return n ? std::string(buf, *n) : "error " + n.error();
  }
};

}  // namespace

TEST(LinkInbox, FileIsPrivateCompactAndOrdered) {
  RunningInbox inbox;
  auto text = slurp(inbox.data() / "link-inbox.json");
  json doc = json::parse(text);
  EXPECT_EQ(text, fmt::format(R"({{"pid":{},"port":{},"token":"{}"}})", doc["pid"].get<int>(),
                              doc["port"].get<int>(), test::kTestToken));
  struct stat st {};
  ASSERT_EQ(::stat((inbox.data() / "link-inbox.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // Nothing else is left beside it (no temporary file).
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(inbox.data())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(LinkInbox, HandOffQueuesShowsAndTells) {
  RunningInbox inbox;
  ASSERT_TRUE(link_hand_off(inbox.data(), "halvoren://play/server-1?x=1"));
  ASSERT_TRUE(inbox.app.wait_for("deep-link"));
  EXPECT_EQ(inbox.app.payloads("deep-link")[0], json::object());
  EXPECT_EQ(inbox.app.shown(), 1);
  EXPECT_TRUE(inbox.core.wait_log("link: play"));
  // The rest of the link never reaches the log.
  EXPECT_EQ(inbox.core.log_text().find("server-1"), std::string::npos);
  EXPECT_EQ(deep_link_take(*inbox.core.shell), std::vector<std::string>{"halvoren://play/server-1?x=1"});
  EXPECT_TRUE(deep_link_take(*inbox.core.shell).empty());
}

TEST(LinkInbox, ClientLineEndings) {
  RunningInbox inbox;
  std::string token(test::kTestToken);
  EXPECT_EQ(inbox.exchange(token + "\r\nhalvoren://news\r\n", false), "ok\n");
  EXPECT_EQ(inbox.exchange(token + "\nhalvoren://home", true), "ok\n");
  ASSERT_TRUE(inbox.app.wait_for("deep-link", 2));
  EXPECT_EQ(deep_link_take(*inbox.core.shell), (std::vector<std::string>{"halvoren://news", "halvoren://home"}));
}

TEST(LinkInbox, RefusedRequestsGetNoAnswerAndQueueNothing) {
  RunningInbox inbox;
  std::string token(test::kTestToken);
  std::string wrong = token;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  const std::string cases[] = {
      wrong + "\nhalvoren://play\n",
      token + "\nhttps://example.com/\n",
      std::string(2047, 'a') + "\n" + "halvoren://play\n",
      token + "\nhalvoren://\xff\n",
  };
  for (const auto& bytes : cases) EXPECT_EQ(inbox.exchange(bytes, true), "") << bytes.substr(0, 40);
  // A wrong token through the real client: not handed over.
  const auto port = inbox.address().port;
  std::ofstream(inbox.data() / "link-inbox.json", std::ios::trunc) << link_inbox_json(1, port, "not-the-token");
  EXPECT_FALSE(link_hand_off(inbox.data(), "halvoren://play"));
  // The inbox still serves the next connection.
  EXPECT_EQ(inbox.exchange(token + "\nhalvoren://ok\n", false), "ok\n");
  ASSERT_TRUE(inbox.app.wait_for("deep-link"));
  EXPECT_EQ(inbox.app.payloads("deep-link").size(), 1u);
  EXPECT_EQ(deep_link_take(*inbox.core.shell), std::vector<std::string>{"halvoren://ok"});
}

TEST(LinkInbox, NinthLinkIsAnsweredButDropped) {
  RunningInbox inbox;
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(link_hand_off(inbox.data(), fmt::format("halvoren://play/{}", i)));
  ASSERT_TRUE(inbox.app.wait_for("deep-link", 9));
  EXPECT_EQ(inbox.app.shown(), 9);
  auto taken = deep_link_take(*inbox.core.shell);
  ASSERT_EQ(taken.size(), 8u);
  EXPECT_EQ(taken.front(), "halvoren://play/1");
  EXPECT_EQ(taken.back(), "halvoren://play/8");
  EXPECT_TRUE(inbox.core.wait_log("link: play", 9));
}

TEST(LinkInbox, StalledOrTricklingClientIsCutOffAtTheDeadline) {
  auto listener = TcpListener::bind_loopback();
  ASSERT_TRUE(listener);
  auto port = *listener->local_port();
  std::atomic<bool> stop{false};
  // A client that sends one byte of a never-ending token line every 50 ms.
  std::thread client([&] {
    auto s = TcpStream::connect_loopback(port, 800ms);
    while (s && !stop && s->write_all("a")) std::this_thread::sleep_for(50ms);
  });
  auto conn = listener->accept();
  ASSERT_TRUE(conn);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(inbox_serve_connection(*conn, "tok", 400ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
  stop = true;
  conn->shutdown();
  client.join();
}

TEST(LinkInbox, NoInboxFileWhenTheFolderIsMissing) {
  test::CoreShell core;
  FakeApp& app = lasting_fake_app();
  link_inbox_start(app, core.shell, core.tmp.path() / "missing", "tok");
  EXPECT_FALSE(std::filesystem::exists(core.tmp.path() / "missing" / "link-inbox.json"));
  auto log = core.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("links: inbox not written: ")) << log[0];
}

TEST(LinkInbox, FailedAcceptPausesBeforeTheNextTry) {
  test::CoreShell core;
  FakeApp app;
  TcpListener broken;  // no socket: every accept fails at once
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 3; ++i)
    link_inbox_turn(app, *core.shell, broken, "tok", [&](std::chrono::milliseconds d) { pauses.push_back(d); });
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, kInboxAcceptPause));
  EXPECT_GE(kInboxAcceptPause, 50ms);

  // A working listener serves without pausing.
  auto listener = TcpListener::bind_loopback();
  ASSERT_TRUE(listener);
  auto port = *listener->local_port();
  std::thread client([port] {
    auto s = TcpStream::connect_loopback(port, 800ms);
    if (s) (void)s->write_all(std::string(test::kTestToken) + "\nhalvoren://news\n");
  });
  pauses.clear();
  link_inbox_turn(app, *core.shell, *listener, test::kTestToken, [&](std::chrono::milliseconds d) { pauses.push_back(d); });
  client.join();
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(deep_link_take(*core.shell), std::vector<std::string>{"halvoren://news"});
}

TEST(LinkInbox, ActivationTokenTravelsWithTheLinkAndIsOptional) {
  RunningInbox inbox;
  // The second start's token goes with the focus request of the window.
  ASSERT_TRUE(link_hand_off(inbox.data(), "halvoren://news", std::string("gnome-1-host_TIME1234")));
  ASSERT_TRUE(inbox.app.wait_for("deep-link"));
  EXPECT_EQ(inbox.app.activations(), std::vector<std::string>{"gnome-1-host_TIME1234"});
  EXPECT_EQ(inbox.app.shown(), 1);
  // An older sender without the line is answered at once and queued as before.
  std::string token(test::kTestToken);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(inbox.exchange(token + "\nhalvoren://home\n", false), "ok\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  ASSERT_TRUE(inbox.app.wait_for("deep-link", 2));
  EXPECT_EQ(inbox.app.activations().size(), 1u);
  EXPECT_EQ(inbox.app.shown(), 2);
  EXPECT_EQ(deep_link_take(*inbox.core.shell), (std::vector<std::string>{"halvoren://news", "halvoren://home"}));
}

TEST(LinkInbox, ActivationTokenOfTheEnvironment) {
  auto env_of = [](std::map<std::string, std::string> vars) {
    return [vars](const char* n) -> std::optional<std::string> {
      auto it = vars.find(n);
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
  };
  EXPECT_EQ(activation_token(env_of({})), std::nullopt);
  EXPECT_EQ(activation_token(env_of({{"DESKTOP_STARTUP_ID", "x_TIME5"}})), "x_TIME5");
  EXPECT_EQ(activation_token(env_of({{"XDG_ACTIVATION_TOKEN", "wl-1"}, {"DESKTOP_STARTUP_ID", "x_TIME5"}})), "wl-1");
  EXPECT_EQ(activation_token(env_of({{"XDG_ACTIVATION_TOKEN", "bad token"}, {"DESKTOP_STARTUP_ID", "x_TIME5"}})),
            "x_TIME5");
  EXPECT_EQ(activation_token(env_of({{"DESKTOP_STARTUP_ID", "a\nb"}})), std::nullopt);
}

TEST(LinkInbox, AnEmptyLinkLineBringsTheWindowForwardAndQueuesNothing) {
  RunningInbox inbox;
  ASSERT_TRUE(window_hand_off(inbox.data(), std::string("gnome-1-host_TIME77")));
  // The inbox serves one connection after the other: once the link that follows has arrived,
  // the window request has been carried out.
  ASSERT_TRUE(link_hand_off(inbox.data(), "halvoren://news"));
  ASSERT_TRUE(inbox.app.wait_for("deep-link"));
  EXPECT_EQ(inbox.app.shown(), 2);
  EXPECT_EQ(inbox.app.activations(), std::vector<std::string>{"gnome-1-host_TIME77"});
  EXPECT_EQ(inbox.app.payloads("deep-link").size(), 1u);
  EXPECT_EQ(deep_link_take(*inbox.core.shell), std::vector<std::string>{"halvoren://news"});
  std::vector<std::string> arrivals;
  for (const auto& l : inbox.core.log())
    if (l.starts_with("link")) arrivals.push_back(l);
  EXPECT_EQ(arrivals, std::vector<std::string>{"link: news"});
}
