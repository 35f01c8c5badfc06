#include "channel/update_pending.hpp"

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

// Copies the running image to a temporary name beside `exe` and moves it into place.
void image_restore(const fs::path& image, const fs::path& exe, int pid, const Sleeper& sleep) {
  fs::path tmp = exe;
  tmp += fmt::format(".new-{}", pid);
  std::error_code ec;
  fs::copy_file(image, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(tmp, fs::status(image, ec).permissions() & fs::perms::all, ec);
  if (ec || !rename_with_retry(tmp, exe, sleep)) fs::remove(tmp, ec);
}

}  // namespace

json pending_json(const PendingSwap& s) {
  return json{{"pid", s.pid},           {"version", s.version},         {"exe", s.exe.string()},
              {"aside", s.aside.string()}, {"marker", s.marker.string()}, {"kept", id_json(s.kept)},
              {"placed", id_json(s.placed)}};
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
  return PendingSwap{pid->get<int>(), *version, *exe, *aside, *marker, *kept, *placed};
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

bool swap_undo(const PendingSwap& swap, const fs::path& bad, const fs::path* image, const Sleeper& sleep) {
  std::error_code ec;
  const auto at_exe = file_id(swap.exe);
  if (at_exe && *at_exe != swap.placed) return false;
  const bool aside_good = file_id(swap.aside) == swap.kept;
  if (!aside_good && !image) return false;
  if (at_exe) {
    fs::remove(bad, ec);
    (void)rename_with_retry(swap.exe, bad, sleep);
  }
  if (aside_good)
    (void)rename_with_retry(swap.aside, swap.exe, sleep);
  else
    image_restore(*image, swap.exe, swap.pid, sleep);
  (void)folder_sync(swap.exe.parent_path());
  return true;
}

std::optional<PendingSwap> update_pending_finish(const fs::path& data_dir,
                                                 const std::function<void(std::string_view)>& log) {
  if (!fs::exists(update_pending_path(data_dir))) return std::nullopt;
  auto lock = update_lock_try(data_dir);
  if (!lock) return std::nullopt;  // its owner is still waiting for the proof
  auto swap = pending_read(data_dir);
  if (!swap) {
    pending_clear(data_dir);
    return std::nullopt;
  }
  std::error_code ec;
  if (fs::exists(swap->marker, ec)) {
    fs::remove(swap->marker, ec);
    pending_clear(data_dir);
    log("handed over to " + swap->version);
    return std::nullopt;
  }
  fs::path bad = swap->exe;
  bad += ".bad-" + swap->version;
  const bool undone = swap_undo(*swap, bad, nullptr);
  pending_clear(data_dir);
  log(fmt::format("update to {} not done: {}", swap->version, kEndedBeforeProof));
  if (!undone) return std::nullopt;
  return swap;
}

void update_pending_at_start(const fs::path& data_dir, bool under_proof) {
  if (under_proof) return;
  auto log = [&](std::string_view line) { shell_log_direct(data_dir, line); };
  auto undone = update_pending_finish(data_dir, log);
  if (!undone || file_id("/proc/self/exe") != undone->placed) return;
  log("starting the restored build");
  const std::string error = process_exec(undone->exe, process_args());
  log("the restored build did not start: " + error);
}

}  // namespace hv
