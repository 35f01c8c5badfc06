/*
 * Runs `channel_download` and `rename_with_retry` against a loopback server and a temporary
 * folder. A download resolves its address against the manifest's, writes to a part file, checks
 * size and digest, then renames the part over the target; a failed attempt is repeated after a
 * pause. The fixture passes in a sleeper that notes each pause instead of waiting, so the retry
 * schedules can be compared exactly and cost no time. After a failure the tests look for an
 * untouched target and no leftover part file.
 */
#include "channel/download.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/sha256.hpp"
#include "common/text.hpp"
#include "support/http_server.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CannedResponse;
using test::LoopbackHttpServer;

std::string sha_hex(std::string_view bytes) {
  auto d = sha256(bytes);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(d->data()), d->size()));
}

// The seed is fixed, so each run sends the same bytes and a failure can be repeated.
std::string random_bytes(std::size_t n) {
  std::mt19937 gen(42);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// Gives each test its own server, folder and pause list. `server` is a member, so it is already
// built when the constructor body asks it for the manifest's address. Two random numbers in the
// folder name keep parallel runs apart.
class Download : public ::testing::Test {
 protected:
  Download() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("hv-dl-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    manifest.url = server.url("/ch/manifest.json");
  }
  ~Download() override {
    // With an error code `remove_all` reports a failure instead of throwing, which in a destructor
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Size and digest come from `body`, so a case fails only when the server sends something else or
  // the reference is altered afterwards.
  static FileRef ref(std::string url, std::string_view body) {
    return FileRef{std::move(url), sha_hex(body), body.size(), {}};
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }
  // Every entry of the folder: a leftover part file shows up here.
  std::vector<std::string> listing(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The returned function holds `this` and appends to `sleeps`, so a test that makes several calls
  // must clear the list between them.
  Sleeper recorder() {
    return [this](std::chrono::milliseconds d) { sleeps.push_back(d.count()); };
  }

  LoopbackHttpServer server;
  fs::path dir;
  Manifest manifest;
  std::vector<long> sleeps;
};

TEST_F(Download, VerifiedFileLandsAtTheTarget) {
  const std::string body = random_bytes(300'000);
  server.serve("/ch/files/a.bin", test::ok_body(body));
  // Neither `deep` nor `er` exists yet: the download has to create the parent folders.
  const fs::path target = dir / "deep" / "er" / "a.bin";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  bool part_seen = false;
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    reports.emplace_back(done, total);
    // The last report comes before the rename, so the part file must still be there at that
    // moment.
    if (done == total) part_seen = fs::exists(download_part_path(target));
  };
  auto r = channel_download(manifest, ref("files/a.bin", body), target, progress, recorder());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read(target), body);
  EXPECT_EQ(listing(target.parent_path()), std::vector<std::string>{"a.bin"});
  EXPECT_TRUE(part_seen);
  EXPECT_EQ(download_part_path(target).filename().string(), "a.bin.part-" + std::to_string(::getpid()));
  ASSERT_GE(reports.size(), 2u);
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(reports.front(), Pair(0, body.size()));
  EXPECT_EQ(reports.back(), Pair(body.size(), body.size()));
  EXPECT_TRUE(sleeps.empty());

  // A second download replaces the file in place.
  const std::string newer = "newer content";
  // This address is absolute and outside `/ch/`, while `files/a.bin` above was resolved against
  // the manifest's folder.
  server.serve("/x/b", test::ok_body(newer));
  ASSERT_TRUE(channel_download(manifest, ref(server.url("/x/b"), newer), target, {}, recorder()));
  EXPECT_EQ(read(target), newer);
}

TEST_F(Download, FailuresKeepTheOldFileAndLeaveNoPart) {
  const std::string body = random_bytes(2000);
  const std::string url = server.url("/ch/f.bin");
  std::string wrong_digit = sha_hex(body);
  // Changes one digit to another valid one, so the digest still decodes and only the comparison
  // can fail.
  wrong_digit[10] = wrong_digit[10] == '0' ? '1' : '0';

  CannedResponse one_more = test::ok_body(body + "!");
  CannedResponse closes_early = test::ok_body(body.substr(0, 1000));
  closes_early.announce = 2000;
  CannedResponse unannounced_short = test::ok_body(body.substr(0, 1500));
  // With no announced length the transfer itself looks complete, so only the count against the
  // manifest's 2000 bytes reveals the gap.
  unannounced_short.no_length = true;
  // Every byte of the file, correct in size and digest, but 1,000 bytes fewer than announced.
  CannedResponse announced_more = test::ok_body(body);
  announced_more.announce = 3000;

  struct Case {
    const char* what;
    CannedResponse response;
    FileRef file;
    std::string error;
    std::size_t requests;
  };
  // Dropping two digits leaves 62, which decode to 31 bytes: the file is fetched and then fails
  // the comparison. Dropping one leaves an odd 63, which is rejected before a request is made, as
  // is the ftp scheme.
  const std::vector<Case> cases = {
      {"one byte more", one_more, ref("f.bin", body), url + ": larger than the manifest says", 3},
      {"closes early", closes_early, ref("f.bin", body), url + ": got 1000 of 2000 bytes", 3},
      {"no length, short", unannounced_short, ref("f.bin", body), url + ": got 1500 of 2000 bytes", 3},
      {"announced more than sent", announced_more, ref("f.bin", body),
       url + ": transfer closed with 1000 bytes remaining to read", 3},
      {"wrong digest", test::ok_body(body), FileRef{"f.bin", wrong_digit, 2000, {}}, url + ": checksum does not match", 3},
      {"31-byte digest", test::ok_body(body), FileRef{"f.bin", sha_hex(body).substr(2), 2000, {}},
       url + ": checksum does not match", 3},
      {"63 digits", test::ok_body(body), FileRef{"f.bin", sha_hex(body).substr(1), 2000, {}},
       std::string(kBadSha256), 0},
      {"not found", test::status_only(404), ref("f.bin", body), url + ": HTTP 404", 3},
      {"ftp address", test::ok_body(body), ref("ftp://127.0.0.1/f.bin", body),
       "ftp://127.0.0.1/f.bin: scheme ftp is not allowed", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.serve("/ch/f.bin", c.response);
    const fs::path target = dir / c.what / "f.bin";
    fs::create_directories(target.parent_path());
    write(target, "old");
    sleeps.clear();
    // The cases share one path, so the requests of a case are the difference from this count.
    auto before = server.hits("/ch/f.bin");

    auto r = channel_download(manifest, c.file, target, {}, recorder());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    // Three attempts have two pauses between them. Cases that send no request go through the same
    // schedule.
    EXPECT_EQ(sleeps, (std::vector<long>{2000, 4000}));
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(listing(target.parent_path()), std::vector<std::string>{"f.bin"});
    EXPECT_EQ(server.hits("/ch/f.bin") - before, c.requests);
  }
}

TEST_F(Download, ALaterAttemptCanSucceed) {
  const std::string body = "jar bytes";
  int calls = 0;
  // The first request gets a 503 and later ones the file, so a single pause of 2000 ms is
  // expected.
  server.serve("/ch/L.jar", [&](const test::HttpRequest&) {
    return ++calls == 1 ? test::status_only(503) : test::ok_body(body);
  });
  auto r = channel_download(manifest, ref("L.jar", body), dir / "Launcher.jar", {}, recorder());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read(dir / "Launcher.jar"), body);
  EXPECT_EQ(sleeps, std::vector<long>{2000});
}

TEST_F(Download, ProgressIsThrottled) {
  const std::string body = random_bytes(200'000);
  CannedResponse slow = test::ok_body(body);
  // 200,000 bytes in pieces of 10,000 make 20 pieces, and 20 pauses of 40 ms give the 800 ms or so
  // that the report count relies on.
  slow.piece = 10'000;
  slow.pause = 40ms;
  server.serve("/ch/slow.bin", slow);
  struct Report {
    std::chrono::steady_clock::time_point at;
    std::uint64_t done, total;
  };
  std::vector<Report> reports;
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    reports.push_back({std::chrono::steady_clock::now(), done, total});
  };
  ASSERT_TRUE(channel_download(manifest, ref("slow.bin", body), dir / "slow.bin", progress, recorder()));
  ASSERT_GE(reports.size(), 3u);  // about 800 ms of transfer: some reports in between
  EXPECT_EQ(reports.front().done, 0u);
  EXPECT_EQ(reports.back().done, body.size());
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, body.size());
    EXPECT_GE(reports[i].done, reports[i - 1].done);
    if (i + 1 < reports.size()) {  // the final report comes whenever the body ends
      EXPECT_GE(reports[i].at - reports[i - 1].at, 150ms) << "report " << i;
    }
  }
}

TEST_F(Download, RenameRetrySchedule) {
  const fs::path from = dir / "new";
  const fs::path blocked = dir / "blocked";
  write(from, "payload");
  fs::create_directories(blocked / "inside");  // a file cannot replace a non-empty folder

  auto r = rename_with_retry(from, blocked, recorder());
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  // Pauses grow by 200 ms up to 800 and then stay at 1000 for eleven more: 15 in all, 13 seconds
  // if really slept.
  std::vector<long> expected = {200, 400, 600, 800};
  expected.insert(expected.end(), 11, 1000);
  EXPECT_EQ(sleeps, expected);
  // A rename that gives up leaves its source in place; removing it is up to the caller.
  EXPECT_EQ(read(from), "payload");

  // The obstacle goes away during the fifth pause: the next try succeeds.
  sleeps.clear();
  auto unblock = [&](std::chrono::milliseconds d) {
    sleeps.push_back(d.count());
    // The sleeper doubles as the moment when the outside world changes: the folder goes away while
    // the fifth pause is being noted.
    if (sleeps.size() == 5) fs::remove_all(blocked);
  };
  ASSERT_TRUE(rename_with_retry(from, blocked, unblock));
  EXPECT_EQ(sleeps, (std::vector<long>{200, 400, 600, 800, 1000}));
  EXPECT_EQ(read(blocked), "payload");
}

TEST_F(Download, TargetHeldByAnObstacle) {
  const std::string body = "shell build";
  server.serve("/ch/shell", test::ok_body(body));
  const fs::path target = dir / "halvoren";
  fs::create_directories(target / "busy");

  // Never freed: each attempt ends with the rename's error, after its 15 retries.
  auto r = channel_download(manifest, ref("shell", body), target, {}, recorder());
  ASSERT_FALSE(r);
  // The error names the local target, not the address, because the transfer itself succeeded.
  EXPECT_TRUE(r.error().starts_with(target.string() + ": ")) << r.error();
  // Three attempts with 15 rename pauses each, plus the two pauses between attempts, make 47.
  EXPECT_EQ(sleeps.size(), 3u * 15 + 2);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"halvoren"});

  // Freed within the retries: the download succeeds.
  sleeps.clear();
  auto frees = [&](std::chrono::milliseconds d) {
    sleeps.push_back(d.count());
    // The eighth pause falls within the first attempt's 15, so the part file already fetched is
    // the one that lands.
    if (sleeps.size() == 8) fs::remove_all(target);
  };
  ASSERT_TRUE(channel_download(manifest, ref("shell", body), target, {}, frees));
  EXPECT_EQ(read(target), body);
}

}  // namespace
}  // namespace hv
