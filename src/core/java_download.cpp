#include "core/java_download.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/targz.hpp"
#include "core/boot.hpp"
#include "core/java_find.hpp"
#include "platform/exe_path.hpp"
#include "shell/log.hpp"
#include "shell/log_text.hpp"

namespace hv {

namespace {

namespace fs = std::filesystem;

// The runtime's home in the staging folder: the first entry, in listing order, that is a folder
// (not a link to one) holding bin/java. None when the folder cannot be listed or none qualifies.
std::optional<fs::path> staged_home(const fs::path& staging) {
  std::error_code ec;
  fs::directory_iterator it(staging, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    std::error_code kind_ec;
    if (!it->is_directory(kind_ec) || it->is_symlink(kind_ec)) continue;
    if (fs::is_regular_file(java_exe_path(it->path()), kind_ec)) return it->path();
  }
  return std::nullopt;
}

void remove_tree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

JavaDownloadPaths java_download_paths(const fs::path& data_dir, int pid) {
  return {data_dir / "downloads" / fmt::format("jre-{}.tar.gz", pid), data_dir / fmt::format("jre.unpack-{}", pid),
          data_dir / fmt::format("jre.old-{}", pid), data_dir / "jre"};
}

Result<fs::path> java_download(App& app, Shell& shell, const ChannelAccess& channel, const Sleeper& sleep) {
  auto manifest = manifest_cached(shell.manifest, channel);
  if (!manifest) return fail(std::string(kJavaDownloadFailed));  // manifest_cached logged why
  const FileRef* file = manifest->java ? platform_file(manifest->java->files) : nullptr;
  if (!file) return fail(std::string(kNoJava));
  const JavaEntry& entry = *manifest->java;

  shell_status_emit(app, "boot.downloadJava", json{{"version", entry.version}});
  shell_log(shell, "downloading Java " + entry.version);
  const JavaDownloadPaths paths = java_download_paths(shell.data_dir, current_pid());
  auto downloaded = channel_download(
      *manifest, *file, paths.archive,
      [&app](std::uint64_t done, std::uint64_t total) { shell_progress_emit(app, "java", done, total); }, sleep);
  if (!downloaded) {
    shell_log(shell, "Java download failed: " + log_clean(downloaded.error()));
    return fail(std::string(kJavaDownloadFailed));
  }

  shell_status_emit(app, "boot.unpackJava");
  // An earlier boot of this process that failed after unpacking left these behind under the
  // same names: stale files would mix into the fresh runtime or block its placement.
  remove_tree(paths.staging);
  remove_tree(paths.aside);
  Status unpacked = targz_unpack(paths.archive, paths.staging);
  std::error_code ec;
  fs::remove(paths.archive, ec);
  if (!unpacked) {
    shell_log(shell, log_clean(unpacked.error()));
    return fail(std::string(kJavaDownloadFailed));
  }

  auto home = staged_home(paths.staging);
  if (!home) {
    shell_log(shell, std::string(kJavaArchiveHasNoJava));
    return fail(std::string(kJavaDownloadFailed));
  }

  // Another shell on the same data folder may have placed a good one meanwhile: it stays.
  if (!java_home_check(paths.jre, entry.min_major).valid) {
    if (fs::exists(fs::symlink_status(paths.jre, ec))) fs::rename(paths.jre, paths.aside, ec);  // a failure shows below
    if (auto placed = rename_with_retry(*home, paths.jre, sleep); !placed) {
      shell_log(shell, "Java placement failed: " + log_clean(placed.error()));
      return fail(std::string(kJavaDownloadFailed));
    }
  }
  remove_tree(paths.staging);
  remove_tree(paths.aside);

  if (!java_home_check(paths.jre, entry.min_major).valid) return fail(std::string(kNoJava));
  return java_exe_path(paths.jre);
}

}  // namespace hv
