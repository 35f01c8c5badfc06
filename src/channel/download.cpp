#include "channel/download.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/hex.hpp"
#include "common/http.hpp"
#include "common/sha256.hpp"
#include "common/url.hpp"
#include "platform/exe_path.hpp"
#include "platform/file_write.hpp"

namespace hv {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kAttemptPause[] = {2000ms, 4000ms};
constexpr int kRenameRetries = 15;
constexpr auto kProgressEvery = 150ms;

void sleep_with(const Sleeper& sleep, std::chrono::milliseconds d) {
  if (sleep)
    sleep(d);
  else
    std::this_thread::sleep_for(d);
}

std::string errno_text(int err) { return std::generic_category().message(err); }

struct FileCloser {
  std::FILE* f = nullptr;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
  // Flushes the bytes to disk and closes; false with errno set when that failed.
  bool close() {
    if (auto ec = file_sync(f); ec) {
      std::fclose(f);
      f = nullptr;
      errno = ec.value();
      return false;
    }
    int rc = std::fclose(f);
    f = nullptr;
    return rc == 0;
  }
};

// Steps 5 to 10 of one attempt: GET into the part file, then size and digest checks.
Status fetch_to_part(const std::string& url, std::uint64_t size, const std::vector<std::uint8_t>& want,
                     const fs::path& part, const DownloadProgress& progress) {
  auto report = [&](std::uint64_t done) {
    if (progress) progress(done, size);
  };
  FileCloser out;
  Sha256 hash;
  std::uint64_t received = 0;
  Clock::time_point last_report{};

  HttpSink sink;
  sink.head = [&](const HttpHead&) -> Status {
    // "e": close-on-exec, so a child started meanwhile does not inherit the file.
    out.f = std::fopen(part.c_str(), "wbe");
    if (!out.f) return fail(fmt::format("{}: {}", part.string(), errno_text(errno)));
    std::setvbuf(out.f, nullptr, _IONBF, 0);  // each piece goes straight to write(): its error shows at once
    report(0);
    last_report = Clock::now();
    return {};
  };
  sink.body = [&](std::span<const char> bytes) -> Status {
    received += bytes.size();
    if (received > size) return fail(fmt::format("{}: larger than the manifest says", url));
    hash.update(bytes);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.f) != bytes.size()) return fail(errno_text(errno));
    if (Clock::now() - last_report >= kProgressEvery) {
      report(received);
      last_report = Clock::now();
    }
    return {};
  };

  auto head = http_get_stream(url, channel_agent(), sink);
  // A connection that ends before its announced length is a read error. When it also left the
  // file short, the short-file text below says more; when the bytes so far happen to have the
  // expected size, the read error still fails the attempt: the server did not send what it said.
  const bool truncated = !head && head.error().kind == HttpFailKind::truncated;
  if (!head && !truncated) {
    if (head.error().kind == HttpFailKind::refused) return fail(head.error().text);
    return fail(fmt::format("{}: {}", url, head.error().text));
  }
  if (!out.f) return fail(fmt::format("{}: no answer", url));
  if (!out.close()) return fail(errno_text(errno));
  report(received);

  if (received != size) return fail(fmt::format("{}: got {} of {} bytes", url, received, size));
  if (truncated) return fail(fmt::format("{}: {}", url, head.error().text));
  auto digest = hash.finish();
  if (!digest) return fail(digest.error());
  if (want.size() != digest->size() || !std::equal(want.begin(), want.end(), digest->begin()))
    return fail(fmt::format("{}: checksum does not match", url));
  return {};
}

Status download_attempt(const std::string& base, const FileRef& file, const fs::path& target,
                        const DownloadProgress& progress, const Sleeper& sleep) {
  auto url = url_resolve(base, file.url);
  if (!url) return fail(url.error());
  auto want = hex_decode(file.sha256);
  if (!want) return fail(std::string(kBadSha256));
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  const fs::path part = download_part_path(target);
  Status result = fetch_to_part(*url, file.size, *want, part, progress);
  if (result) {
    if (auto moved = rename_with_retry(part, target, sleep); !moved)
      result = fail(fmt::format("{}: {}", target.string(), moved.error()));
    else
      (void)folder_sync(target.parent_path());  // the new name on disk; a failure changes nothing here
  }
  if (!result) fs::remove(part, ec);  // may not exist; nothing to report either way
  return result;
}

}  // namespace

fs::path download_part_path(const fs::path& target) {
  fs::path part = target;
  part += fmt::format(".part-{}", current_pid());
  return part;
}

Status rename_with_retry(const fs::path& from, const fs::path& to, const Sleeper& sleep) {
  std::error_code ec;
  for (int retry = 0;; ++retry) {
    fs::rename(from, to, ec);
    if (!ec) return {};
    if (retry == kRenameRetries) return fail(ec.message());
    sleep_with(sleep, retry < 4 ? std::chrono::milliseconds(200 * (retry + 1)) : 1000ms);
  }
}

Status channel_download(const Manifest& manifest, const FileRef& file, const fs::path& target,
                        const DownloadProgress& progress, const Sleeper& sleep) {
  Status result;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) sleep_with(sleep, kAttemptPause[attempt - 1]);
    result = download_attempt(manifest.url, file, target, progress, sleep);
    if (result) return result;
  }
  return result;
}

}  // namespace hv
