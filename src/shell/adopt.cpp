#include "shell/adopt.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "channel/download.hpp"
#include "channel/self_update.hpp"
#include "platform/exe_lock.hpp"
#include "platform/exe_path.hpp"
#include "platform/process.hpp"
#include "shell/log.hpp"

namespace hv {
namespace fs = std::filesystem;

std::optional<fs::path> adopt_target(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kAdoptArg) continue;
    if (i + 1 < args.size()) return fs::path(args[i + 1]);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> adopt_refusal(const fs::path& old_path) {
  struct stat st {};
  if (::lstat(old_path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return "it is not executable";
  return std::nullopt;
}

AdoptSeams adopt_seams_real() {
  AdoptSeams seams;
  seams.own_exe = []() -> std::optional<fs::path> {
    auto exe = current_exe();
    if (!exe) return std::nullopt;
    return *exe;
  };
  seams.now = [] { return std::chrono::steady_clock::now(); };
  seams.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  seams.start = [](const fs::path& program) -> Status {
    SpawnOptions options;
    options.program = program;
    options.output = SpawnOptions::Output::Inherit;
    auto child = spawn(options);
    if (!child) return fail(child.error());
    return {};
  };
  return seams;
}

namespace {

// Moves the old file aside once nothing runs from it: an exclusive lock on it is taken at once
// or not at all, and the rename happens while it is held. The error is why it did not move.
Status move_aside_once(const fs::path& old_path, const fs::path& aside) {
  auto held = file_lock_exclusive_now(old_path);
  if (!held) return fail(held.error());
  std::error_code ec;
  fs::rename(old_path, aside, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace

bool adopt(const fs::path& data_dir, const fs::path& old_path, const AdoptSeams& seams) {
  auto log = [&](const std::string& line) { shell_log_direct(data_dir, line); };
  const auto own = seams.own_exe();
  if (!own) return false;
  if (auto why = adopt_refusal(old_path)) {
    log(fmt::format("adopt: {} refused: {}", old_path.string(), *why));
    return false;
  }
  const fs::path aside = sibling_path(old_path, kAdoptAsideSuffix);
  std::error_code ec;
  fs::remove(aside, ec);

  const auto start = seams.now();
  for (;;) {
    auto moved = move_aside_once(old_path, aside);
    if (moved) break;
    struct stat st {};
    if (::lstat(old_path.c_str(), &st) != 0) {
      log(fmt::format("adopt: {} is gone ({}), taking its place", old_path.string(), moved.error()));
      break;
    }
    if (seams.now() - start >= kAdoptDeadline) {
      log(fmt::format("adopt: {} stays busy: {}", old_path.string(), moved.error()));
      return false;
    }
    seams.sleep(kAdoptRetryPause);
  }

  if (auto in = rename_with_retry(*own, old_path, seams.sleep); !in) {
    log(fmt::format("adopt: cannot move into {}: {}", old_path.string(), in.error()));
    fs::rename(aside, old_path, ec);
    return false;
  }
  if (auto started = seams.start(old_path); !started) {
    log(fmt::format("adopt: start {}: {}", old_path.string(), started.error()));
    return false;
  }
  return true;
}

}  // namespace hv
