/*
 * Keeps a marker file for the length of a run and turns one left behind into a report at the next
 * start. A normal exit removes it, and a planned hand-over replaces it with a form that yields no
 * report. The check of the previous run has to come before this run writes its own marker, which
 * would overwrite the one to be read.
 */
#include "shell/run_marker.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <fmt/format.h>

#include "common/file_read.hpp"
#include "common/text.hpp"
#include "platform/exe_path.hpp"
#include "platform/file_write.hpp"
#include "shell/log.hpp"
#include "shell/telemetry.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

// The end of a log of up to 16 MiB: sixty lines fit well within the last megabyte, and the
// first, possibly cut, line of that window is dropped.
std::optional<std::string> read_log_end(const fs::path& path) {
  constexpr long kWindow = 1 << 20;
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return std::nullopt;
  bool cut = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    cut = size > kWindow;
    std::fseek(f, cut ? size - kWindow : 0, SEEK_SET);
  }
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  if (cut) {
    // The window may start in the middle of a line, so everything through the first line feed
    // goes; a window without one gives an empty text.
    auto nl = out.find('\n');
    out.erase(0, nl == std::string::npos ? out.size() : nl + 1);
  }
  return out;
}

void write_marker(const fs::path& data_dir, const std::string& text) {
  (void)file_replace(run_marker_path(data_dir), text);
}

}  // namespace

fs::path run_marker_path(const fs::path& data_dir) { return telemetry_dir(data_dir) / kRunMarkerFile; }

std::string running_text(int pid, std::uint64_t since_ms) { return fmt::format("pid {} since {}", pid, since_ms); }

std::string running_handover_text(int pid, std::uint64_t since_ms) {
  return fmt::format("handover pid {} since {}", pid, since_ms);
}

void running_mark(const fs::path& data_dir) { write_marker(data_dir, running_text(current_pid(), now_ms())); }

void running_handover(const fs::path& data_dir) {
  std::error_code ec;
  fs::create_directories(telemetry_dir(data_dir), ec);
  write_marker(data_dir, running_handover_text(current_pid(), now_ms()));
}

// Whole words are compared, so 12 does not match "pid 123 since 5". The pair may stand anywhere,
// so a hand-over marker of this process matches too and running_clear removes it.
bool marker_names_pid(std::string_view marker, int pid) {
  const std::string want = std::to_string(pid);
  std::istringstream words{std::string(marker)};
  std::string prev, word;
  while (words >> word) {
    if (prev == "pid" && word == want) return true;
    prev = word;
  }
  return false;
}

void running_clear(const fs::path& data_dir) {
  const fs::path path = run_marker_path(data_dir);
  auto text = file_read(path);
  if (!text || !marker_names_pid(*text, current_pid())) return;
  std::error_code ec;
  fs::remove(path, ec);
}

std::optional<json> unclean_report(const std::optional<std::string>& marker, bool updated_from_set,
                                   const std::optional<std::string>& log_text) {
  if (!marker || updated_from_set) return std::nullopt;
  // Trimmed first, so that white space before "handover" cannot hide it.
  std::string previous = utf8_lossy(trim(*marker));
  if (previous.starts_with("handover")) return std::nullopt;
  // An unreadable log does not hold back the report; its tail is just empty.
  std::string tail = log_text ? utf8_lossy(last_lines(*log_text, kUncleanTailLines)) : std::string();
  return json{{"error", std::string(kUncleanError)}, {"previous", previous}, {"tail", tail}};
}

void previous_run_check(const fs::path& data_dir, bool updated_from_set, const fs::path& log_path) {
  auto marker = file_read(run_marker_path(data_dir));
  // unclean_report tests this again; asking here first spares reading the logs for nothing.
  if (!marker || updated_from_set) return;
  // A run that rotated its log shortly before it ended left its last lines in two files.
  auto log_text = read_log_end(log_path);
  // With 20 line feeds in the current log, for example, the older file's text is put in front and
  // the last 60 lines are taken from both together.
  if (log_text && static_cast<std::size_t>(std::count(log_text->begin(), log_text->end(), '\n')) < kUncleanTailLines) {
    if (auto before = read_log_end(rotated_log_path(log_path)); before && !before->empty()) {
      // Otherwise an older file that ends without a line feed would run into the newer one's first
      // line.
      if (before->back() != '\n') before->push_back('\n');
      log_text = *before + *log_text;
    }
  }
  if (auto data = unclean_report(marker, updated_from_set, log_text))
    telemetry_event(data_dir, "launcher.unclean", std::move(*data));
}

}  // namespace hv
