/*
 * Makes sure a Launcher.jar is at hand for the boot. launcher_jar_ensure settles on the first
 * source that applies: a path from the environment, the jar already in the data folder, a test
 * address, then the channel's manifest. Both download paths in this code stream into a part file
 * through a PartFile, sync and close it, and rename it over the jar only at the end, so a broken
 * transfer leaves an existing jar as it was. Addresses pass jar_address_allowed, and launcher_fail
 * turns a detailed reason into a log line plus a short code for the caller.
 */
#include "core/launcher_jar.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "channel/shell_config.hpp"
#include "common/http.hpp"
#include "common/json.hpp"
#include "common/url.hpp"
#include "core/channel_steps.hpp"
#include "platform/file_write.hpp"
#include "shell/log.hpp"
#include "shell/log_text.hpp"

namespace hv {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFetchAttempts = 3;
// One pause fewer than there are attempts: 2 s before the second and 4 s before the third. Raising
// kFetchAttempts needs another entry here, or the index runs past the end.
constexpr std::chrono::milliseconds kFetchPause[] = {2000ms, 4000ms};
// Limits only the reports made while the body arrives; those at the start and after closing are
// sent regardless.
constexpr auto kProgressEvery = 150ms;
// A jar is a zip archive, and one with entries normally starts with this local file header.
constexpr std::array<char, 4> kZipHeader = {'P', 'K', '\x03', '\x04'};

// The test address's client: connect 30 s, 120 s for the whole request with its body.
constexpr auto kTestConnectTimeout = 30s;
constexpr auto kTestTotalTimeout = 120s;

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// An empty Sleeper waits in real time; a given one replaces the wait, so callers can control the
// pace.
void sleep_with(const Sleeper& sleep, std::chrono::milliseconds d) {
  if (sleep)
    sleep(d);
  else
    std::this_thread::sleep_for(d);
}

std::string errno_text(int err) { return std::generic_category().message(err); }

// A part file that was never created is no problem here: the error code is dropped.
void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// The part file of one download. Unbuffered, so a write error shows at the write.
struct PartFile {
  // Non-null exactly while the file is open. The destructor therefore closes only what close() did
  // not, and does so without a sync, which suits abandoned downloads.
  std::FILE* f = nullptr;
  ~PartFile() {
    if (f) std::fclose(f);
  }
  Status open(const fs::path& path) {
    // The "w" empties a part file left by an earlier try, and the "e" keeps the descriptor from
    // passing to programs started meanwhile.
    f = std::fopen(path.c_str(), "wbe");
    if (!f) return fail(errno_text(errno));
    // Must come before the first write, as setvbuf works only on a freshly opened stream.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return {};
  }
  Status write(std::span<const char> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return fail(errno_text(errno));
    return {};
  }
  // The bytes reach the disk before the file is renamed into place.
  Status close() {
    // Even when the sync fails the stream has to be closed, and f is cleared so that the
    // destructor does not close it a second time.
    if (auto ec = file_sync(f); ec) {
      std::fclose(f);
      f = nullptr;
      return fail(ec.message());
    }
    const int rc = std::fclose(f);
    // Cleared before rc is tested, because a stream is gone after fclose even if that call failed.
    f = nullptr;
    if (rc != 0) return fail(errno_text(errno));
    return {};
  }
};

// A failure of the client for an address: a refused address names itself, anything else is
// "{address}: {client text}".
std::string client_text(std::string_view address, const HttpError& error) {
  if (error.kind == HttpFailKind::refused) return error.text;
  return fmt::format("{}: {}", address, error.text);
}

// One attempt of launcher_jar_fetch; the part file is removed when it fails. `refused` is set
// when the address or a redirect target broke the https/loopback rule: trying again cannot help.
Status fetch_attempt(const std::string& url, const fs::path& destination, const DownloadProgress& progress,
                     const Sleeper& sleep, const JarLimits& limits, bool& refused) {
  std::error_code ec;
  // A bare file name has no parent, and creating an empty path would be an error.
  if (destination.has_parent_path()) {
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  const fs::path part = download_part_path(destination);
  // Whole megabytes, rounded down: a limit of 1,572,864 bytes reads as 1 MB.
  const std::string too_large = fmt::format("{}: larger than {} MB", url, limits.max_bytes / 1'048'576);

  PartFile out;
  std::uint64_t count = 0;
  std::uint64_t announced = 0;  // 0: none
  std::string first;            // the first four bytes of the body
  Clock::time_point last_report{};
  std::optional<std::string> own_failure;  // why the sink stopped the transfer
  auto report = [&](std::uint64_t done, std::uint64_t total) {
    if (progress) progress(done, total);
  };
  // Keeps the reason outside the client's own error, so the final message is the precise one, such
  // as a full disk, rather than the client's account of a stopped transfer.
  auto stop = [&](std::string text) -> Status {
    own_failure = text;
    return fail(std::move(text));
  };

  HttpOptions options = channel_agent();
  // The flag reaches launcher_jar_fetch through the reference and ends its retry loop.
  options.approve = [&refused](const std::string& address) {
    Status allowed = jar_address_allowed(address);
    if (!allowed) refused = true;
    return allowed;
  };
  HttpSink sink;
  sink.head = [&](const HttpHead& head) -> Status {
    // A missing length and a length of zero both become 0, which later means there is nothing to
    // compare the count with.
    announced = head.content_length.value_or(0);
    // Tested before the part file is opened, so an announced oversize costs no disk space.
    if (announced > limits.max_bytes) return stop(too_large);
    if (auto opened = out.open(part); !opened) return stop(fmt::format("{}: {}", part.string(), opened.error()));
    report(0, announced);
    last_report = Clock::now();
    return {};
  };
  sink.body = [&](std::span<const char> bytes) -> Status {
    // Counted before writing: a body with no length, or longer than announced, is still stopped
    // before the file passes the limit.
    count += bytes.size();
    if (count > limits.max_bytes) return stop(too_large);
    // The header may be split over chunks: with chunks of 1 and 10 bytes, this takes 1 byte and
    // then 3.
    if (first.size() < kZipHeader.size())
      first.append(bytes.data(), std::min(bytes.size(), kZipHeader.size() - first.size()));
    if (auto written = out.write(bytes); !written) return stop(written.error());
    if (Clock::now() - last_report >= kProgressEvery) {
      // The total never falls below what is done. With no announced length, 500 bytes are reported
      // as 500 of 500.
      report(count, std::max(count, announced));
      last_report = Clock::now();
    }
    return {};
  };

  // Runs the transfer and judges it; every early return is a failure, which lets the code after it
  // remove the part file in one place.
  auto attempt = [&]() -> Status {
    auto head = http_get_stream(url, options, sink);
    if (own_failure) return fail(*own_failure);
    // A body that ends before its Content-Length is judged by the whole-file test below.
    if (!head && head.error().kind != HttpFailKind::truncated) return fail(client_text(url, head.error()));
    // Without an open file the head callback never ran, so there is nothing to close or measure.
    if (!out.f) return fail(fmt::format("{}: no answer", url));
    if (auto closed = out.close(); !closed) return closed;
    report(count, std::max(count, announced));
    // 900 bytes of an announced 1000 fail, as does a body below min_bytes. The four-iterator form
    // of equal also compares lengths, so fewer than four header bytes give false instead of
    // reading past the end.
    const bool whole = count >= limits.min_bytes && (announced == 0 || count == announced) &&
                       std::equal(kZipHeader.begin(), kZipHeader.end(), first.begin(), first.end());
    if (!whole) return fail(fmt::format("{}: not a whole Launcher.jar ({} bytes)", url, count));
    // Reached only with a closed, synced and checked file, so the destination does not receive a
    // partial download.
    if (auto moved = rename_with_retry(part, destination, sleep); !moved)
      return fail(fmt::format("{}: {}", destination.string(), moved.error()));
    (void)folder_sync(destination.parent_path());
    return {};
  };
  Status result = attempt();
  if (!result) remove_quietly(part);
  return result;
}

// The test address: taken as it arrives, moved into place once; no test of its content, no
// "launcher.json", no progress, no retries.
Result<fs::path> jar_from_test_address(Shell& shell, const std::string& address, const fs::path& jar) {
  shell_log(shell, "downloading " + log_clean(address) + " (test address)");
  const fs::path part = download_part_path(jar);
  HttpOptions options;
  options.connect_timeout = kTestConnectTimeout;
  options.read_timeout = 0s;
  options.total_timeout = kTestTotalTimeout;
  options.max_redirects = 5;
  // The rule is used directly, with no refused flag, because this path makes a single attempt.
  options.approve = jar_address_allowed;

  PartFile out;
  bool opened = false;
  std::optional<std::string> file_failure;  // answered bare
  std::optional<std::string> copy_failure;  // answered through launcher_fail
  HttpSink sink;
  sink.head = [&](const HttpHead&) -> Status {
    if (auto made = out.open(part); !made) {
      file_failure = made.error();
      return fail(made.error());
    }
    opened = true;
    return {};
  };
  sink.body = [&](std::span<const char> bytes) -> Status {
    if (auto written = out.write(bytes); !written) {
      copy_failure = written.error();
      return written;
    }
    return {};
  };

  auto head = http_get_stream(address, options, sink);
  std::optional<std::string> closed_failure;
  // Closed after a failed transfer as well, so the file is finished before abandon removes it. The
  // close error is held back because an earlier failure explains more.
  if (out.f) {
    if (auto closed = out.close(); !closed) closed_failure = closed.error();
  }
  // The argument is evaluated first, so launcher_fail has logged the reason before the part file
  // goes.
  auto abandon = [&](Result<fs::path> answer) {
    remove_quietly(part);
    return answer;
  };
  // The order matters: a failure inside a sink callback also ends the request, so the file's own
  // errors are examined before the client's.
  if (file_failure) return abandon(fail(*file_failure));
  if (copy_failure) return abandon(fail(launcher_fail(shell, *copy_failure)));
  if (!head) return abandon(fail(launcher_fail(shell, client_text(address, head.error()))));
  if (!opened) return abandon(fail(launcher_fail(shell, fmt::format("{}: no answer", address))));
  if (closed_failure) return abandon(fail(launcher_fail(shell, *closed_failure)));
  std::error_code ec;
  fs::rename(part, jar, ec);
  if (ec) return abandon(fail(ec.message()));
  (void)folder_sync(jar.parent_path());
  return jar;
}

// From the manifest: `launcherUrl` when present (source "live"), else the verified `launcher`
// file (source "channel"). Answers the source, or the failure text.
Result<std::string> jar_from_channel(App& app, Shell& shell, const fs::path& jar) {
  auto manifest = manifest_cached(shell.manifest, shell_channel_access(shell));
  if (!manifest) return fail(manifest.error());
  auto progress = [&app](std::uint64_t done, std::uint64_t total) {
    shell_progress_emit(app, "launcher", done, total);
  };
  // When a launcherUrl is given its result is final: if that fetch fails, the channel's launcher
  // file is not tried instead.
  if (manifest->launcher_url) {
    if (auto got = launcher_jar_fetch(*manifest, *manifest->launcher_url, jar, progress, shell.channel_sleep); !got)
      return fail(got.error());
    return std::string("live");
  }
  if (manifest->launcher) {
    if (auto got = channel_download(*manifest, *manifest->launcher, jar, progress, shell.channel_sleep); !got)
      return fail(got.error());
    return std::string("channel");
  }
  return fail(std::string(kChannelHasNoJar));
}

}  // namespace

Status jar_address_allowed(const std::string& url) {
  auto parts = url_parse(url);
  if (!parts) return fail(fmt::format("{}: {}", url, parts.error()));
  if (parts->scheme == "https") return {};
  // Plain http is accepted only for a loopback host; other schemes and remote http hosts fall
  // through to the refusal.
  if (parts->scheme == "http" && url_host_is_loopback(parts->host)) return {};
  return fail(fmt::format("{}: a Launcher.jar is taken only over https, or over http from this computer", url));
}

// The full reason goes to the log only; the returned text is the fixed code that callers answer
// with.
std::string launcher_fail(Shell& shell, std::string_view text) {
  shell_log(shell, "launcher download failed: " + log_clean(text));
  return std::string(kLauncherDownloadFailed);
}

Status launcher_jar_fetch(const Manifest& manifest, std::string_view address, const fs::path& destination,
                          const DownloadProgress& progress, const Sleeper& sleep, const JarLimits& limits) {
  // An address relative to the manifest is resolved against the manifest's own URL. One that
  // cannot be resolved fails at once, since the retries would meet the same text.
  auto url = url_resolve(manifest.url, address);
  if (!url) return fail(url.error());
  Status result;
  for (int attempt = 0; attempt < kFetchAttempts; ++attempt) {
    // Attempt 1 uses index 0 and attempt 2 index 1. There is no pause before the first try or
    // after the last.
    if (attempt > 0) sleep_with(sleep, kFetchPause[attempt - 1]);
    bool refused = false;
    result = fetch_attempt(*url, destination, progress, sleep, limits, refused);
    // Leaves on success or on a refused address. Other failures are retried, and the caller sees
    // the text of the last one.
    if (result || refused) return result;
  }
  return result;
}

Result<fs::path> launcher_jar_ensure(App& app, Shell& shell, const BootOptions& options) {
  // The path is handed back as given, without a test that it exists, and neither the data folder
  // nor the network is touched.
  if (options.launcher_jar_env) {
    shell_log(shell, "Launcher.jar: " + *options.launcher_jar_env + " (HV_LAUNCHER_JAR)");
    return fs::path(*options.launcher_jar_env);
  }
  const fs::path jar = shell.data_dir / kLauncherJarName;
  // Both files are required: the jar alone does not show that it came through the channel path
  // below, so it is fetched again. A jar from a test address gets no source file and is thus
  // downloaded anew on each boot that reaches this point.
  if (is_file(jar) && is_file(shell.data_dir / kLauncherSourceName)) {
    shell_log(shell, "Launcher.jar: the one in the data dir (Gravit keeps it current)");
    return jar;
  }
  const bool old_jar = is_file(jar);
  shell_status_emit(app, "boot.downloadLauncher");

  // The environment's address wins over the one in the shell config, which is then not read.
  std::optional<std::string> test_address = options.launcher_url_env;
  if (!test_address) test_address = shell_config_read(shell.exe_dir).launcher_url;
  // The test address settles the matter: its failure leads neither to the channel nor to keeping
  // an old jar.
  if (test_address) return jar_from_test_address(shell, *test_address, jar);

  auto source = jar_from_channel(app, shell, jar);
  if (!source) {
    // An older jar is better than no start. No source file is written in this case, so the next
    // boot tries the channel again.
    if (old_jar) {
      shell_log(shell, "keeping the old Launcher.jar: " + log_clean(source.error()));
      return jar;
    }
    return fail(launcher_fail(shell, source.error()));
  }
  (void)file_replace(shell.data_dir / kLauncherSourceName, json{{"source", *source}}.dump());
  shell_log(shell, fmt::format("Launcher.jar: {} ({})",
                               *source == "live" ? "from the LaunchServer" : "snapshot from the channel",
                               old_jar ? "replaced the jar of shell 0.3.0 or older" : "first start"));
  return jar;
}

}  // namespace hv
