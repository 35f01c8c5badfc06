// A download whose process is killed midway leaves the file it would replace untouched, and a
// later run completes it. The download runs in a child (this test binary started again), which is
// killed with SIGKILL while a slow loopback server is still sending.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "channel/download.hpp"
#include "core/launcher_jar.hpp"
#include "support/signed_channel.hpp"
#include "unit_tmp.hpp"

extern char** environ;

namespace hv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kChildKind = "HV_TEST_DOWNLOAD_CHILD";  // "plain" or "verified"
constexpr const char* kChildManifest = "HV_TEST_DOWNLOAD_MANIFEST";
constexpr const char* kChildDest = "HV_TEST_DOWNLOAD_DEST";
constexpr const char* kChildSha = "HV_TEST_DOWNLOAD_SHA";
constexpr const char* kChildSize = "HV_TEST_DOWNLOAD_SIZE";

// One download the way the shell makes it, for the file "Launcher.jar" beside the manifest.
Status download(const std::string& kind, const std::string& manifest_url, const fs::path& dest,
                const std::string& sha, std::uint64_t size) {
  Manifest manifest;
  manifest.url = manifest_url;
  if (kind == "plain") return launcher_jar_fetch(manifest, "Launcher.jar", dest);
  return channel_download(manifest, FileRef{"Launcher.jar", sha, size, {}}, dest);
}

// The child's half: when this binary is started with the variables set, it makes the download
// and ends before any test runs.
[[maybe_unused]] const bool kRanAsChild = [] {
  const char* kind = std::getenv(kChildKind);
  if (kind == nullptr) return false;
  Status s = download(kind, std::getenv(kChildManifest), std::getenv(kChildDest), std::getenv(kChildSha),
                      std::strtoull(std::getenv(kChildSize), nullptr, 10));
  std::_Exit(s ? 0 : 1);
}();

pid_t spawn_child(const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_strings(extra_env);
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

TEST(DownloadKilled, TheOldFileStaysAndTheNextRunCompletes) {
  for (const std::string kind : {"plain", "verified"}) {
    SCOPED_TRACE(kind);
    UnitTmp tmp;
    test::LoopbackHttpServer server;
    const fs::path dest = tmp.path() / "Launcher.jar";
    std::ofstream(dest, std::ios::binary) << "the old jar";
    const std::string body = "PK\x03\x04" + test::random_bytes(2 * 1'048'576 - 4);
    const std::string sha = test::sha256_hex(body);
    test::CannedResponse slow = test::ok_body(body);
    slow.piece = 32 * 1024;
    slow.pause = 50ms;  // about 3 s for the whole body
    server.serve("/ch/Launcher.jar", slow);

    const pid_t child = spawn_child({std::string(kChildKind) + "=" + kind,
                                     std::string(kChildManifest) + "=" + server.url("/ch/manifest.json"),
                                     std::string(kChildDest) + "=" + dest.string(),
                                     std::string(kChildSha) + "=" + sha,
                                     std::string(kChildSize) + "=" + std::to_string(body.size())});
    ASSERT_GT(child, 0);
    fs::path part = dest;
    part += ".part-" + std::to_string(child);
    std::error_code ec;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    auto part_size = [&] {
      const auto n = fs::file_size(part, ec);
      return ec ? 0 : n;
    };
    while (std::chrono::steady_clock::now() < deadline && part_size() < 256 * 1024) std::this_thread::sleep_for(10ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    EXPECT_EQ(slurp(dest), "the old jar");
    const auto partial = part_size();
    EXPECT_GE(partial, 256u * 1024);
    EXPECT_LT(partial, body.size());

    // The next start (another process id) downloads it whole.
    server.serve("/ch/Launcher.jar", test::ok_body(body));
    ASSERT_TRUE(download(kind, server.url("/ch/manifest.json"), dest, sha, body.size()));
    EXPECT_TRUE(slurp(dest) == body);
  }
}

}  // namespace
}  // namespace hv
