#include "shell/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "common/text.hpp"
#include "shell/startup.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

std::uint64_t unix_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::string line_at(std::uint64_t secs, std::string_view text) {
  return fmt::format("{} {}\n", secs, text);
}

// A run that logs a lot (a flood of pushes, a chatty game) must not fill the disk before the
// next start rotates the file: once the open file is past the limit it is rotated as at start,
// and the lines go on in a new file under the name. When another shell on the same data folder
// has rotated already, the name holds its new file, which this one then appends to as well.
void log_keep_small(const fs::path& path, LogFile& log) {
  struct stat own {};
  if (::fstat(::fileno(log.file), &own) != 0 || static_cast<std::uintmax_t>(own.st_size) <= kLogRotateBytes) return;
  struct stat named {};
  const bool ours = ::stat(path.c_str(), &named) == 0 && named.st_dev == own.st_dev && named.st_ino == own.st_ino;
  if (ours) log_rotate(path);
  std::FILE* fresh = std::fopen(path.c_str(), "ae");
  if (!fresh) return;  // no new file: the lines go on in the old one
  std::fclose(log.file);
  log.file = fresh;
}

}  // namespace

std::string log_line(std::string_view text) { return line_at(unix_seconds(), text); }

fs::path shell_log_path(const fs::path& data_dir) { return data_dir / "logs" / "shell.log"; }

fs::path rotated_log_path(const fs::path& path) {
  fs::path out = path;
  out.replace_extension(".old.log");
  return out;
}

void shell_log(Shell& shell, std::string_view text) {
  std::string line = log_line(text);
  shell.log_file.with([&](LogFile& log) {
    if (!log.file) return;
    std::fwrite(line.data(), 1, line.size(), log.file);
    std::fflush(log.file);
    log_keep_small(shell_log_path(shell.data_dir), log);
  });
}

void shell_log_direct(const fs::path& data_dir, std::string_view text) {
  // This may be the data folder's first write: it is made private like every other time.
  (void)data_subdir_create(data_dir, "logs");
  std::FILE* f = std::fopen(shell_log_path(data_dir).c_str(), "ae");
  if (!f) return;
  std::string line = log_line(text);
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

bool log_rotate(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec || size <= kLogRotateBytes) return false;
  fs::path old = rotated_log_path(path);
  fs::remove(old, ec);
  fs::rename(path, old, ec);
  return !ec;
}

LogFn shell_log_closure(ShellRef shell) {
  return [shell = std::move(shell)](std::string_view text) { shell_log(*shell, text); };
}

LogFn shell_log_closure_ref(Shell& shell) {
  return [&shell](std::string_view text) { shell_log(shell, text); };
}

std::string ui_log_line(std::string_view msg) {
  std::string cleaned(msg);
  for (char& c : cleaned)
    if (c == '\r' || c == '\n') c = ' ';
  return "[ui] " + std::string(utf8_prefix(cleaned, 400));
}

}  // namespace hv
