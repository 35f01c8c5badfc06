#include "desktop/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace hv {
namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Creates or replaces the file with the bytes and flushes them to disk before answering.
Status write_synced(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errno_text(errno));
  Status ok;
  // A file left from an older run keeps its mode through O_CREAT; the settings stay private.
  if (::fchmod(fd, 0600) != 0) ok = fail(errno_text(errno));
  if (ok) ok = write_all(fd, bytes);
  if (ok && ::fsync(fd) != 0) ok = fail(errno_text(errno));
  if (::close(fd) != 0 && ok) ok = fail(errno_text(errno));
  return ok;
}

// Makes the rename itself durable; a failure here changes nothing that was written.
void sync_folder(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The file's bytes, or none when it cannot be read (missing, a folder, a read error).
std::optional<std::string> read_whole(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return text;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

json settings_parse(std::string_view text) {
  json value = json_parse_bounded(text);
  if (!value.is_object()) return json::object();
  return value;
}

json settings_load(const std::filesystem::path& data_dir) {
  auto text = read_whole(data_dir / kSettingsFile);
  if (!text) return json::object();
  return settings_parse(*text);
}

Status settings_save(const std::filesystem::path& data_dir, const json& value) {
  if (!value.is_object()) return fail(std::string(kSettingsNotObject));
  std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
  std::filesystem::path tmp = data_dir / kSettingsTempFile;
  if (auto written = write_synced(tmp, text); !written) return written;
  std::error_code ec;
  std::filesystem::rename(tmp, data_dir / kSettingsFile, ec);
  if (ec) return fail(ec.message());  // the temporary file stays; "settings.json" is untouched
  sync_folder(data_dir);
  return {};
}

}  // namespace hv
