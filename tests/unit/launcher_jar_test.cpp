// Which Launcher.jar the boot gets: the maintained one without any request, a fresh one from the
// manifest's plain address or its verified file, a test address, and the old jar kept when
// nothing new can be had. Plain addresses are held to https or loopback http, redirects included.
#include "core/launcher_jar.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "channel/shell_config.hpp"
#include "core_test_support.hpp"
#include "fake_app.hpp"
#include "support/signed_channel.hpp"
#include "unit_tmp.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;
using test::CannedResponse;

void write_bytes(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A body that passes the whole-zip test: the local file header, then filler.
std::string zip_body(std::size_t size, unsigned seed = 1) {
  // The header takes four bytes, so the body is exactly `size` bytes long. A size below 4 would
  // wrap around, since the type is unsigned. Different seeds give bodies that can be told apart.
  return "PK\x03\x04" + test::random_bytes(size - 4, seed);
}

// Follows the refused address in the failure text. After a redirect that is the address it led to,
// not the one first asked for.
constexpr std::string_view kRefusedTail = ": a Launcher.jar is taken only over https, or over http from this computer";

class LauncherJar : public ::testing::Test {
 protected:
  // launcher_jar_ensure fetches the manifest through what the Shell holds, so the loopback
  // channel, its key and a sleep that only records are placed there. No test waits for real
  // between attempts.
  LauncherJar() {
    cs_.shell->channel_url = channel_.manifest_url();
    cs_.shell->channel_key = channel_.key_hex();
    cs_.shell->channel_sleep = [this](std::chrono::milliseconds d) { sleeps_.push_back(d.count()); };
  }

  const fs::path& data() const { return cs_.shell->data_dir; }
  fs::path jar() const { return data() / "Launcher.jar"; }
  // Its presence beside the jar is what makes the jar a maintained one. A jar without it counts as
  // old and is replaced when a new one can be had.
  fs::path marker() const { return data() / "launcher.json"; }

  // Reads options_ anew at each call, so a test can change an address between two boots.
  Result<fs::path> ensure() { return launcher_jar_ensure(app_, *cs_.shell, options_); }

  bool logged_once(const std::string& line) const { return cs_.log_count(line) == 1; }
  std::vector<json> statuses() const { return app_.payloads("shell-status"); }

  test::CoreShell cs_;
  test::SignedChannel channel_;
  FakeApp app_;
  BootOptions options_;
  std::vector<long> sleeps_;
};

TEST_F(LauncherJar, AMaintainedJarIsTakenWithoutAnyRequest) {
  // Not a zip at all, and still accepted: a jar with its marker is taken without looking at the
  // content.
  write_bytes(jar(), "the core's own jar");
  write_bytes(marker(), R"({"source":"live"})");
  // Both this address and the test address below would lead to a request if they were consulted.
  // The empty request list shows that neither was, and that the manifest was not fetched.
  channel_.publish({{"format", 1}, {"launcherUrl", "http://127.0.0.1:9/changed.jar"}});
  options_.launcher_url_env = channel_.server.url("/test.jar");

  auto got = ensure();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, jar());
  EXPECT_TRUE(channel_.server.requests().empty());
  EXPECT_TRUE(statuses().empty());
  EXPECT_TRUE(logged_once("Launcher.jar: the one in the data dir (Gravit keeps it current)")) << cs_.log_text();

  // HV_LAUNCHER_JAR comes first and is not even tested for existence.
  options_.launcher_jar_env = "/nowhere/Launcher.jar";
  EXPECT_EQ(ensure().value(), fs::path("/nowhere/Launcher.jar"));
  EXPECT_TRUE(logged_once("Launcher.jar: /nowhere/Launcher.jar (HV_LAUNCHER_JAR)"));
}

TEST_F(LauncherJar, AFreshJarComesFromThePlainAddressFirstThenTheVerifiedFile) {
  // The two bodies differ in size and seed, so comparing the file on disk tells which source was
  // used.
  const std::string live = zip_body(1'200'000, 1);
  const std::string snapshot = zip_body(1'100'000, 2);
  struct Case {
    std::string name;
    bool plain, verified, old_jar;
    std::string body, source, log;
  } cases[] = {
      {"both offered: the plain address wins", true, true, false, live, "live",
       "Launcher.jar: from the LaunchServer (first start)"},
      {"verified file only", false, true, false, snapshot, "channel",
       "Launcher.jar: snapshot from the channel (first start)"},
      {"an old jar without launcher.json is replaced", true, false, true, live, "live",
       "Launcher.jar: from the LaunchServer (replaced the jar of shell 0.3.0 or older)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::error_code ec;
    fs::remove(jar(), ec);
    // A marker left by the previous case would make its jar count as maintained, and the next case
    // would download nothing.
    fs::remove(marker(), ec);
    // The Shell keeps the manifest after a fetch; without the reset this case would see the
    // sources of the one before.
    cs_.shell->manifest.set(std::nullopt);
    if (k.old_jar) write_bytes(jar(), "old jar of an old shell");
    json manifest = {{"format", 1}};
    // Served even when the manifest does not name it, so the case with the verified file alone
    // shows that only offered addresses are used.
    channel_.server.serve("/ch/live/Launcher.jar", test::ok_body(live));
    // A relative address, resolved against the manifest's own: it becomes /ch/live/Launcher.jar.
    if (k.plain) manifest["launcherUrl"] = "live/Launcher.jar";
    if (k.verified) manifest["launcher"] = channel_.file("Launcher.jar", snapshot);
    channel_.publish(manifest);
    // Hits and progress events add up over the cases, so the counts before the boot are needed to
    // tell what this boot added.
    const std::size_t verified_hits = channel_.server.hits("/ch/Launcher.jar");
    const std::size_t progress_before = app_.payloads("shell-progress").size();

    auto got = ensure();
    ASSERT_TRUE(got) << got.error() << "\n" << cs_.log_text();
    EXPECT_EQ(*got, jar());
    // Compared inside EXPECT_TRUE, so a mismatch does not print more than a megabyte of bytes.
    EXPECT_TRUE(slurp(jar()) == k.body);
    EXPECT_EQ(slurp(marker()), R"({"source":")" + k.source + R"("})");
    EXPECT_TRUE(logged_once(k.log)) << cs_.log_text();
    EXPECT_EQ(statuses().back(), json({{"key", "boot.downloadLauncher"}}));
    if (k.plain) {
      // With a plain address that works, the verified file is not requested at all, not even as a
      // check.
      EXPECT_EQ(channel_.server.hits("/ch/Launcher.jar"), verified_hits);
    }
    const auto progress = app_.payloads("shell-progress");
    ASSERT_GE(progress.size(), progress_before + 2);
    // The old count is the index of this boot's first event; the size check above guards that
    // access.
    EXPECT_EQ(progress[progress_before]["done"], 0);
    EXPECT_EQ(progress.back(), (json{{"done", k.body.size()}, {"total", k.body.size()}, {"what", "launcher"}}));
    EXPECT_FALSE(fs::exists(download_part_path(jar())));
  }
}

TEST_F(LauncherJar, WhatCannotBeHadKeepsAnOldJarOrFails) {
  const std::string addr = channel_.server.url("/ch/Launcher.jar");
  // Ends at the open bracket; each case appends the number of bytes that arrived.
  const std::string not_whole = addr + ": not a whole Launcher.jar (";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string reason;  // the failure text
    // Waits in milliseconds. A body that fails the whole-zip test is tried three times, with 2 and
    // 4 seconds between. A refused address, a manifest answered with 404 and a channel without a
    // jar cause no waits.
    std::vector<long> sleeps;
  };
  std::vector<Case> cases = {
      {"no manifest", [&] { channel_.server.serve("/ch/manifest.json", test::status_only(404)); },
       channel_.manifest_url() + ": HTTP 404", {}},
      {"the channel has no jar", [&] { channel_.publish({{"format", 1}}); }, std::string(kChannelHasNoJar), {}},
      {"a zip of 500 KB",
       [&] {
         // 500 * 1024 is the 512000 in the expected text. The header is right here, so it is the
         // size that fails.
         channel_.server.serve("/ch/Launcher.jar", test::ok_body(zip_body(500 * 1024)));
         channel_.publish({{"format", 1}, {"launcherUrl", "Launcher.jar"}});
       },
       not_whole + "512000 bytes)", {2000, 4000}},
      {"an HTML page of 2 MB",
       [&] {
         // The opposite case: large enough, but without the zip header. Six bytes of "<html>" and
         // 2,000,000 of filler give 2000006.
         channel_.server.serve("/ch/Launcher.jar", test::ok_body("<html>" + std::string(2'000'000, 'x')));
         channel_.publish({{"format", 1}, {"launcherUrl", "Launcher.jar"}});
       },
       not_whole + "2000006 bytes)", {2000, 4000}},
      {"a Content-Length larger than what arrives",
       [&] {
         CannedResponse r = test::ok_body(zip_body(1'500'000));
         // Announces 500,000 bytes more than are sent. The body has a zip header and a size that
         // passes elsewhere, so the shortfall is what fails it, and the text reports the 1,500,000
         // that came.
         r.announce = 2'000'000;
         channel_.server.serve("/ch/Launcher.jar", r);
         channel_.publish({{"format", 1}, {"launcherUrl", "Launcher.jar"}});
       },
       not_whole + "1500000 bytes)", {2000, 4000}},
      {"plain http from another host",
       [&] { channel_.publish({{"format", 1}, {"launcherUrl", "http://198.51.100.7/Launcher.jar"}}); },
       "http://198.51.100.7/Launcher.jar" + std::string(kRefusedTail), {}},
      {"a redirect from loopback to plain http on another host",
       [&] {
         // The first address is on loopback and allowed, so the refusal can only come from testing
         // the redirect's target as well.
         channel_.server.serve("/ch/hop", test::redirect_to("http://198.51.100.7/Launcher.jar"));
         channel_.publish({{"format", 1}, {"launcherUrl", "hop"}});
       },
       "http://198.51.100.7/Launcher.jar" + std::string(kRefusedTail), {}},
  };
  // The same failures run twice, because the reason is the same and the result is not: without a
  // jar the boot gets an error code, with an old one it succeeds and logs that it keeps it.
  for (bool old_jar : {false, true}) {
    for (auto& k : cases) {
      SCOPED_TRACE(k.name + (old_jar ? " (old jar)" : " (no jar)"));
      std::error_code ec;
      fs::remove(jar(), ec);
      fs::remove(marker(), ec);
      // Emptied for each case, because a reason must be logged exactly once and both passes share
      // this file.
      fs::resize_file(shell_log_path(data()), 0, ec);
      cs_.shell->manifest.set(std::nullopt);
      sleeps_.clear();
      if (old_jar) write_bytes(jar(), "old jar");
      k.arrange();

      auto got = ensure();
      if (old_jar) {
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, jar());
        EXPECT_EQ(slurp(jar()), "old jar");
        EXPECT_TRUE(logged_once("keeping the old Launcher.jar: " + k.reason)) << cs_.log_text();
      } else {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), kLauncherDownloadFailed);
        EXPECT_FALSE(fs::exists(jar()));
        EXPECT_TRUE(logged_once("launcher download failed: " + k.reason)) << cs_.log_text();
      }
      EXPECT_EQ(sleeps_, k.sleeps);
      // A marker written here would make the old jar count as maintained, and later boots would
      // stop trying to replace it.
      EXPECT_FALSE(fs::exists(marker()));
      EXPECT_FALSE(fs::exists(download_part_path(jar())));
    }
  }
  // A refused address is answered at once: never contacted, and no attempt after the first,
  // so the redirect was asked for once per boot.
  EXPECT_EQ(channel_.server.hits("/ch/hop"), 2u);
}

TEST_F(LauncherJar, ABodyOverTheLimitStopsAtOnce) {
  Manifest manifest;
  // launcher_jar_fetch is called directly here, and the manifest's own address is all it gets, as
  // the base for the relative names below.
  manifest.url = channel_.manifest_url();
  const fs::path dest = data() / "Launcher.jar";
  // Streamed without a length, the count decides (here against a limit of 2 MiB).
  CannedResponse streamed = test::ok_body(zip_body(3'000'000));
  // Without a Content-Length the size is unknown until the bytes are counted. Pieces of 64 KiB
  // make the 3,000,000 bytes cross the limit in mid-stream.
  streamed.no_length = true;
  streamed.piece = 65'536;
  channel_.server.serve("/ch/streamed.jar", streamed);
  std::vector<std::uint64_t> done;
  auto small = launcher_jar_fetch(
      manifest, "streamed.jar", dest, [&](std::uint64_t d, std::uint64_t) { done.push_back(d); }, cs_.shell->channel_sleep,
      JarLimits{1, 2 * 1'048'576});
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), channel_.server.url("/ch/streamed.jar") + ": larger than 2 MB");
  // 2 MiB is 2,097,152 bytes. No reported count may be above it, so the limit has to be tested
  // before progress is passed on.
  for (auto d : done) EXPECT_LE(d, 2u * 1'048'576);

  // With the real limit, an announced 400 MB fails before any byte of it is kept.
  CannedResponse announced = test::ok_body(zip_body(2'000'000));
  // Only 2,000,000 bytes would really be sent, far below the limit, so the announced length alone
  // must cause the failure.
  announced.announce = 400ull * 1024 * 1024;
  channel_.server.serve("/ch/huge.jar", announced);
  auto huge = launcher_jar_fetch(manifest, "huge.jar", dest, {}, cs_.shell->channel_sleep);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), channel_.server.url("/ch/huge.jar") + ": larger than 300 MB");
  // Holds for both downloads above, which share this destination: neither a jar nor a partial file
  // remains.
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(download_part_path(dest)));

  // An address that does not resolve fails at once, without retries.
  sleeps_.clear();
  auto bad = launcher_jar_fetch(manifest, "ftp://127.0.0.1/Launcher.jar", dest, {}, cs_.shell->channel_sleep);
  EXPECT_EQ(bad.error(), "ftp://127.0.0.1/Launcher.jar: scheme ftp is not allowed");
  EXPECT_TRUE(sleeps_.empty());
}

TEST_F(LauncherJar, ATestAddressIsTakenAsItArrivesAndNeverMarked) {
  // Ten bytes without a zip header would be refused from the manifest's plain address; a test
  // address has no such check.
  channel_.server.serve("/test/core.jar", test::ok_body("ten bytes!"));
  options_.launcher_url_env = channel_.server.url("/test/core.jar");
  // The second boot finds the jar of the first but no marker beside it, so it asks the address
  // again.
  for (int boot = 0; boot < 2; ++boot) {
    auto got = ensure();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(slurp(jar()), "ten bytes!");
  }
  EXPECT_EQ(channel_.server.hits("/test/core.jar"), 2u);  // used again at every boot
  EXPECT_EQ(channel_.server.hits("/ch/manifest.json"), 0u);
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(app_.payloads("shell-progress").empty());
  EXPECT_EQ(cs_.log_count("downloading " + *options_.launcher_url_env + " (test address)"), 2u);

  // From "hv-shell.json" when the variable is unset.
  options_.launcher_url_env.reset();
  channel_.server.serve("/test/other.jar", test::ok_body("from the config"));
  write_bytes(cs_.shell->exe_dir / kShellConfigName,
              json{{"launcherUrl", channel_.server.url("/test/other.jar")}}.dump());
  ASSERT_TRUE(ensure());
  EXPECT_EQ(slurp(jar()), "from the config");
}

TEST_F(LauncherJar, ATestAddressThatFailsIgnoresTheOldJar) {
  // Manifest failures fall back to a jar like this one. With a test address the boot fails
  // instead, and the file stays as it was.
  write_bytes(jar(), "old jar");
  channel_.server.serve("/test/hop", test::redirect_to("http://198.51.100.7/core.jar"));
  struct Case {
    std::string address, reason;
  } cases[] = {
      {channel_.server.url("/test/missing.jar"), channel_.server.url("/test/missing.jar") + ": HTTP 404"},
      {"http://198.51.100.7/core.jar", "http://198.51.100.7/core.jar" + std::string(kRefusedTail)},
      {channel_.server.url("/test/hop"), "http://198.51.100.7/core.jar" + std::string(kRefusedTail)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.address);
    std::error_code ec;
    // The last two cases end with the same text, so a log that was not emptied would hold that
    // line twice and fail the exactly-once check.
    fs::resize_file(shell_log_path(data()), 0, ec);
    options_.launcher_url_env = k.address;
    auto got = ensure();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), kLauncherDownloadFailed);
    EXPECT_TRUE(logged_once("launcher download failed: " + k.reason)) << cs_.log_text();
    EXPECT_EQ(slurp(jar()), "old jar");
    EXPECT_FALSE(fs::exists(download_part_path(jar())));
  }
  // Checked after the loop, so it covers the three addresses together: a test address gets one
  // attempt, even when the server answers 404.
  EXPECT_TRUE(sleeps_.empty());
}

TEST(JarAddress, HttpsAnywhereHttpOnlyFromLoopback) {
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://launch.example.net/Launcher.jar", true},
      {"http://127.0.0.1:8080/Launcher.jar", true},
      {"http://127.200.3.4/Launcher.jar", true},
      {"http://localhost/Launcher.jar", true},
      {"http://LocalHost:1/Launcher.jar", true},
      {"http://[::1]:9276/Launcher.jar", true},
      {"http://launch.example.net/Launcher.jar", false},
      {"http://127.0.0.1.example.net/Launcher.jar", false},
      {"http://128.0.0.1/Launcher.jar", false},
      {"http://[::ffff:7f00:1]/Launcher.jar", false},
      {"ftp://127.0.0.1/Launcher.jar", false},
  };
  for (const auto& k : cases) {
    Status s = jar_address_allowed(k.url);
    EXPECT_EQ(s.has_value(), k.allowed) << k.url;
    if (!s) {
      // The text has to begin with the address, since the log lines expected above are built from
      // it unchanged.
      EXPECT_EQ(s.error().rfind(k.url + ":", 0), 0u) << s.error();
    }
  }
}

}  // namespace
}  // namespace hv
