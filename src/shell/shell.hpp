#pragma once
// The one shared state of the process and the process-wide values beside it. The Shell is made
// once by the setup step and shared by reference count with commands and background threads.
// Each mutable member carries its own lock; the log lock is always taken last.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "channel/download.hpp"
#include "channel/manifest.hpp"
#include "channel/shell_update.hpp"
#include "common/json.hpp"
#include "common/locked.hpp"
#include "core/link_conn.hpp"
#include "desktop/window_geometry.hpp"
#include "platform/process.hpp"
#include "platform/served_dir.hpp"

namespace hv {

// The folder of the downloaded interface package being served, or none for the built-in
// assets. Shared between the Shell and the asset provider.
struct UiOverride {
  mutable std::shared_mutex mu;
  std::shared_ptr<const ServedDir> dir;

  std::shared_ptr<const ServedDir> get() const {
    std::shared_lock lock(mu);
    return dir;
  }
  void set(std::shared_ptr<const ServedDir> d) {
    std::unique_lock lock(mu);
    dir = std::move(d);
  }
};

// The open "shell.log" of this run, or none when it could not be opened. It owns the FILE, so
// it moves but never copies: two owners would close one FILE twice.
struct LogFile {
  std::FILE* file = nullptr;

  LogFile() = default;
  explicit LogFile(std::FILE* f) : file(f) {}
  LogFile(LogFile&& other) noexcept : file(std::exchange(other.file, nullptr)) {}
  LogFile& operator=(LogFile&& other) noexcept {
    if (this != &other) {
      if (file) std::fclose(file);
      file = std::exchange(other.file, nullptr);
    }
    return *this;
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() {
    if (file) std::fclose(file);
  }
};

struct Shell {
  std::string link_token;
  std::filesystem::path data_dir;
  std::filesystem::path exe_dir;
  std::shared_ptr<UiOverride> ui_override;
  // The channel: the manifest's address (empty: no channel, every fetch fails), the Ed25519 key
  // it must be signed with (64 hex digits) and the pause between download and rename tries
  // (empty: real time). Set once by setup, only read afterwards; tests point them at a loopback
  // channel and a recording sleeper.
  std::string channel_url;
  std::string channel_key;
  Sleeper channel_sleep;
  // The clock and the pauses of the update checks and the interface watchdog (empty: the steady
  // clock and real sleeps). Set once by setup; tests drive them.
  std::function<std::chrono::steady_clock::time_point()> clock;
  Sleeper timer_sleep;
  std::atomic<std::uint64_t> link_seq{0};
  Locked<LogFile> log_file;
  Locked<std::optional<json>> hello_object;
  Locked<std::optional<LinkConn>> link;
  Locked<std::optional<ChildProcess>> core_child;
  Locked<std::optional<std::string>> ui_version;
  Locked<std::optional<std::chrono::steady_clock::time_point>> last_check;
  Locked<std::optional<json>> resume_value;
  Locked<std::optional<WindowSize>> window_size;
  Locked<std::vector<std::string>> pending_links;
  HeldManifest manifest;  // the last channel manifest fetched, never cleared
  std::uint16_t link_port = 0;
  std::atomic<bool> self_update_tried{false};
  // A shell build this process could not install and does not offer again for now, and how the
  // free space of its folder is measured (empty: the file system's own figure; tests set it).
  Locked<std::optional<UpdateHold>> update_hold;
  DiskFree disk_free;
  std::atomic<bool> check_running{false};
};

using ShellRef = std::shared_ptr<Shell>;

// Process-wide values beside the Shell.
inline std::atomic<std::uint64_t> game_window_generation{0};
inline std::atomic<int> hello_waiting{0};
inline std::atomic<bool> boot_running{false};
inline std::atomic<std::uint32_t> badge_count{0};
inline std::atomic<int> notify_waiters{0};
inline std::mutex telemetry_lock;
inline std::mutex emblem_lock;
inline std::atomic<bool> ui_ready{false};
inline std::atomic<bool> reload_allowed{false};
inline std::atomic<std::uint64_t> ui_generation{0};

}  // namespace hv
