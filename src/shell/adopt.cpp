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
#include "platform/file_write.hpp"
#include "platform/process.hpp"
#include "shell/launcher_mark.hpp"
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
  if (!launcher_mark_in(old_path)) return "it is not a HALVOREN launcher";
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

// Errors that no amount of waiting mends: the move is given up at once.
bool lasting(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system || ec == std::errc::cross_device_link;
}

// One try at moving the old file aside once nothing runs from it: an exclusive lock on it is
// taken at once or not at all, and the rename happens while it is held. `busy` tells a held lock,
// the only thing worth waiting for, from every other failure.
struct AsideTry {
  std::string error;
  bool busy = false;
};
std::optional<AsideTry> move_aside_once(const fs::path& old_path, const fs::path& aside) {
  auto held = file_lock_exclusive_now(old_path);
  if (!held) return AsideTry{held.error(), held.error() == kFileInUse};
  std::error_code ec;
  fs::rename(old_path, aside, ec);
  if (ec) return AsideTry{ec.message(), !lasting(ec)};
  return std::nullopt;
}

// The own executable copied into the old file's folder under a name of its own, flushed to disk
// and renamed into place; the own file goes afterwards. For a build on another file system than
// the old file, where no rename can reach.
Status copy_into(const fs::path& own, const fs::path& old_path) {
  const fs::path tmp = sibling_path(old_path, fmt::format(".new-{}", current_pid()));
  std::error_code ec;
  fs::copy_file(own, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(tmp, fs::status(own, ec).permissions() & fs::perms::mask, ec);
  if (!ec) {
    if (std::FILE* f = std::fopen(tmp.c_str(), "rbe")) {
      ec = file_sync(f);
      std::fclose(f);
    } else {
      ec = std::error_code(errno, std::generic_category());
    }
  }
  if (!ec) fs::rename(tmp, old_path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return fail(ec.message());
  }
  (void)folder_sync(old_path.parent_path());
  fs::remove(own, ec);  // a copy that cannot go stays behind; the adoption has worked
  return {};
}

// Step 4: the own executable into the old path. A rename when both lie on one file system;
// errors that waiting cannot mend end at once, the rest are retried.
Status move_in(const fs::path& own, const fs::path& old_path, const std::function<void(std::chrono::milliseconds)>& sleep) {
  std::error_code ec;
  fs::rename(own, old_path, ec);
  if (!ec) return {};
  if (ec == std::errc::cross_device_link) return copy_into(own, old_path);
  if (lasting(ec)) return fail(ec.message());
  return rename_with_retry(own, old_path, sleep);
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
  bool set_aside = true;
  for (;;) {
    auto failed = move_aside_once(old_path, aside);
    if (!failed) break;
    struct stat st {};
    if (::lstat(old_path.c_str(), &st) != 0) {
      log(fmt::format("adopt: {} is gone ({}), taking its place", old_path.string(), failed->error));
      set_aside = false;
      break;
    }
    if (!failed->busy) {
      log(fmt::format("adopt: {} cannot be moved aside: {}", old_path.string(), failed->error));
      return false;
    }
    if (seams.now() - start >= kAdoptDeadline) {
      log(fmt::format("adopt: {} stays busy: {}", old_path.string(), failed->error));
      return false;
    }
    seams.sleep(kAdoptRetryPause);
  }

  if (auto in = move_in(*own, old_path, seams.sleep); !in) {
    log(fmt::format("adopt: cannot move into {}: {}", old_path.string(), in.error()));
    fs::rename(aside, old_path, ec);
    return false;
  }
  // This build's file is the old path now, whatever happens next.
  process_exe_set(old_path);
  if (auto started = seams.start(old_path); !started) {
    log(fmt::format("adopt: start {}: {}", old_path.string(), started.error()));
    return false;
  }
  // This process ends here: its last line says what it did.
  if (set_aside)
    log(fmt::format("adopt: this build now runs from {} (the old launcher lies at {})", old_path.string(), aside.string()));
  else
    log(fmt::format("adopt: this build now runs from {}", old_path.string()));
  return true;
}

}  // namespace hv
