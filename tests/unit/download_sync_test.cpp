// A verified download must be on disk before it takes the place of the old file: the bytes of
// the part file are flushed before the rename, and the folder after it. This test binary puts
// its own fsync in front of the C library's (the shell's code is linked into it), which records
// what was flushed and then flushes it for real.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "channel/download.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "support/http_server.hpp"

namespace {

namespace fs = std::filesystem;

struct Flush {
  std::string path;    // what the descriptor named when it was flushed
  bool target_there;   // whether the download's target existed at that moment
};

std::mutex flush_mu;
std::optional<std::vector<Flush>> flushes;  // recording while set
fs::path flush_target;

}  // namespace

extern "C" int fsync(int fd) {
  {
    std::lock_guard hold(flush_mu);
    if (flushes) {
      std::error_code ec;
      const fs::path named = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
      flushes->push_back({named.string(), fs::exists(flush_target, ec)});
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace hv {
namespace {

TEST(DownloadDurability, ThePartFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
  test::LoopbackHttpServer server;
  const std::string body(200'000, 'b');
  server.serve("/ch/a.bin", test::ok_body(body));
  const fs::path dir = fs::temp_directory_path() / ("hv-sync-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  const fs::path target = dir / "a.bin";
  Manifest manifest;
  manifest.url = server.url("/ch/manifest.json");
  auto d = sha256(body);
  const FileRef file{"a.bin", hex_lower(std::string_view(reinterpret_cast<const char*>(d->data()), d->size())),
                     body.size(), {}};
  {
    std::lock_guard hold(flush_mu);
    flushes.emplace();
    flush_target = target;
  }
  auto got = channel_download(manifest, file, target, {}, [](std::chrono::milliseconds) {});
  std::vector<Flush> seen;
  {
    std::lock_guard hold(flush_mu);
    seen = std::move(*flushes);
    flushes.reset();
  }
  ASSERT_TRUE(got) << got.error();
  auto at = [&](const fs::path& p) {
    return std::find_if(seen.begin(), seen.end(), [&](const Flush& f) { return f.path == p.string(); });
  };
  const auto part = at(download_part_path(target));
  ASSERT_NE(part, seen.end()) << "the part file was never flushed";
  EXPECT_FALSE(part->target_there);
  const auto folder = at(dir);
  ASSERT_NE(folder, seen.end()) << "the folder was never flushed";
  EXPECT_TRUE(folder->target_there);
  EXPECT_GT(folder, part);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hv
