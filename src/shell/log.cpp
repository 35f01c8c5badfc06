#include "shell/log.hpp"

#include <fcntl.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "common/text.hpp"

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
  });
}

void shell_log_direct(const fs::path& data_dir, std::string_view text) {
  std::error_code ec;
  fs::create_directories(data_dir / "logs", ec);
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
