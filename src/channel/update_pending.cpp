#include "channel/update_pending.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cstdio>

#include <fmt/format.h>

#include "common/file_read.hpp"
#include "platform/exe_path.hpp"
#include "platform/file_write.hpp"
#include "shell/log.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

json id_json(const FileId& id) { return json::array({id.dev, id.ino}); }

std::optional<FileId> id_from(const json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number_unsigned() || !v[1].is_number_unsigned()) return std::nullopt;
  return FileId{v[0].get<std::uint64_t>(), v[1].get<std::uint64_t>()};
}

std::optional<std::string> text_at(const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

fs::path bad_path(const PendingSwap& swap) {
  fs::path bad = swap.exe;
  bad += ".bad-" + swap.version;
  return bad;
}

// A record written by an earlier build, which placed the new build at `exe` before its proof:
// without the proof the running build moved aside goes back.
bool legacy_undo(const PendingSwap& swap) {
  std::error_code ec;
  if (file_id(swap.aside) != swap.kept) return false;
  if (file_id(swap.exe) == swap.placed) {
    fs::remove(bad_path(swap), ec);
    (void)rename_with_retry(swap.exe, bad_path(swap));
  }
  (void)rename_with_retry(swap.aside, swap.exe);
  (void)folder_sync(swap.exe.parent_path());
  return true;
}

}  // namespace

json pending_json(const PendingSwap& s) {
  return json{{"pid", s.pid},
              {"version", s.version},
              {"exe", s.exe.string()},
              {"fresh", s.fresh.string()},
              {"aside", s.aside.string()},
              {"marker", s.marker.string()},
              {"kept", id_json(s.kept)},
              {"placed", id_json(s.placed)},
              {"child", s.child}};
}

std::optional<PendingSwap> pending_from_json(const json& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto version = text_at(doc, "version");
  auto exe = text_at(doc, "exe");
  auto aside = text_at(doc, "aside");
  auto marker = text_at(doc, "marker");
  auto pid = doc.find("pid");
  auto kept = id_from(doc.value("kept", json()));
  auto placed = id_from(doc.value("placed", json()));
  if (!version || !exe || !aside || !marker || pid == doc.end() || !pid->is_number_integer() || !kept || !placed)
    return std::nullopt;
  PendingSwap swap{pid->get<int>(), *version, *exe, {}, *aside, *marker, *kept, *placed};
  // Absent in the records of earlier builds (see legacy_undo).
  if (auto fresh = text_at(doc, "fresh")) swap.fresh = *fresh;
  if (auto child = doc.find("child"); child != doc.end() && child->is_number_integer()) swap.child = child->get<int>();
  return swap;
}

fs::path update_pending_path(const fs::path& data_dir) { return data_dir / "update" / kPendingFile; }

Status pending_write(const fs::path& data_dir, const PendingSwap& swap) {
  std::error_code ec;
  fs::create_directories(update_pending_path(data_dir).parent_path(), ec);
  if (auto wec = file_replace(update_pending_path(data_dir), pending_json(swap).dump()); wec) return fail(wec.message());
  return {};
}

std::optional<PendingSwap> pending_read(const fs::path& data_dir) {
  auto text = file_read(update_pending_path(data_dir));
  if (!text) return std::nullopt;
  return pending_from_json(json::parse(*text, nullptr, false));
}

void pending_clear(const fs::path& data_dir) {
  std::error_code ec;
  fs::remove(update_pending_path(data_dir), ec);
}

Result<HeldFile> update_lock_try(const fs::path& data_dir) {
  const fs::path dir = data_dir / "update";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path path = dir / kSelfUpdateLockFile;
  // Made once and never replaced: every shell must lock the same file.
  if (std::FILE* f = std::fopen(path.c_str(), "ae")) std::fclose(f);
  return file_lock_exclusive_now(path);
}

bool swap_exchange_refused = false;

namespace {

// Exchanges the names of two files in one step; false where the file system or the kernel has
// no such exchange (or it failed otherwise: the copy then tells why).
bool names_exchange(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

Status swap_place(const PendingSwap& swap, const Sleeper& sleep, const SwapStep& step) {
  if (file_id(swap.fresh) != swap.placed) return fail("place new build: " + swap.fresh.string() + " is gone");
  if (step) step("aside");
  if (!swap_exchange_refused) {
    if (step) step("place");
    if (names_exchange(swap.fresh, swap.exe)) {
      // The running build now has the new build's former name; a failed move leaves it there for
      // the leftovers cleaner, which removes "new-" files of ended processes.
      (void)rename_with_retry(swap.fresh, swap.aside, sleep);
      (void)folder_sync(swap.exe.parent_path());
      return {};
    }
  }
  // No exchange here: the running build is copied aside first, so that `exe` holds it until the
  // new build replaces it in one rename. (A move aside would leave nothing at `exe` for a moment,
  // and a second link is not to be had on every file system either.)
  std::error_code ec;
  fs::copy_file(swap.exe, swap.aside, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(swap.aside, ignored);
    return fail("rename " + swap.exe.string() + ": " + ec.message());
  }
  if (step) step("place");
  if (auto moved = rename_with_retry(swap.fresh, swap.exe, sleep); !moved) {
    fs::remove(swap.aside, ec);
    return fail("place new build: " + moved.error());
  }
  (void)folder_sync(swap.exe.parent_path());
  return {};
}

void swap_discard(const PendingSwap& swap, const fs::path& bad, const Sleeper& sleep) {
  if (file_id(swap.fresh) != swap.placed) return;
  std::error_code ec;
  fs::remove(bad, ec);
  if (!rename_with_retry(swap.fresh, bad, sleep)) fs::remove(swap.fresh, ec);
}

std::optional<PendingSwap> update_pending_finish(const fs::path& data_dir,
                                                 const std::function<void(std::string_view)>& log) {
  if (!fs::exists(update_pending_path(data_dir))) return std::nullopt;
  auto lock = update_lock_try(data_dir);
  if (!lock) return std::nullopt;  // its owner is still waiting for the proof
  auto swap = pending_read(data_dir);
  pending_clear(data_dir);
  if (!swap) return std::nullopt;
  std::error_code ec;
  const bool proven = fs::exists(swap->marker, ec);
  fs::remove(swap->marker, ec);
  if (swap->fresh.empty()) {
    if (proven) {
      log("handed over to " + swap->version);
      return std::nullopt;
    }
    log(fmt::format("update to {} not done: {}", swap->version, kEndedBeforeProof));
    return legacy_undo(*swap) ? swap : std::nullopt;
  }
  if (file_id(swap->exe) == swap->placed) {
    // The new build already stands at the executable's path: it was placed only after its
    // proof, so the update is done and the process that placed it ended before it cleared the
    // record. This start may well run from that very file.
    log("handed over to " + swap->version);
    return swap;
  }
  if (proven) {
    // The new build showed its window after the process waiting for it had gone.
    if (auto placed = swap_place(*swap); !placed) {
      log(fmt::format("update to {} not done: {}", swap->version, placed.error()));
      return std::nullopt;
    }
    log("handed over to " + swap->version);
    return swap;
  }
  // Not proven: the new build may still be starting (or hang); it is stopped and set aside,
  // with no verdict on the version. A process that ended between starting the new build and
  // recording its pid left no child in the record: the build is then found by the file it runs
  // from. This process is never among them, whatever the record says (a recorded pid may be
  // ours by reuse).
  const long self = current_pid();
  if (swap->child > 0 && swap->child != self) (void)pid_kill_if_image(swap->child, swap->placed);
  for (long pid : pids_with_image(swap->placed))
    if (pid != self) (void)pid_kill_if_image(pid, swap->placed);
  swap_discard(*swap, bad_path(*swap));
  log(fmt::format("update to {} not done: {}", swap->version, kEndedBeforeProof));
  return std::nullopt;
}

void update_pending_at_start(const fs::path& data_dir, bool under_proof) {
  if (under_proof) return;
  auto log = [&](std::string_view line) { shell_log_direct(data_dir, line); };
  auto changed = update_pending_finish(data_dir, log);
  if (!changed) return;
  const auto installed = file_id(changed->exe);
  if (!installed || file_id(kRunningImage) == installed) return;
  log("starting the installed build");
  const std::string error = process_exec(changed->exe, process_args());
  log("the installed build did not start: " + error);
}

}  // namespace hv
