/*
 * Decides whether the manifest's shell build may be offered. The tests on version, recorded
 * failure and platform file come first; only a build that passes them is held against the hold in
 * the Shell, so a hold is neither checked nor dropped while nothing is available.
 */
#include "channel/shell_update.hpp"

#include "common/file_read.hpp"
#include "common/json.hpp"
#include "common/version.hpp"
#include "shell/shell.hpp"
#include "shell/version.hpp"

namespace hv {

std::filesystem::path update_state_path(const std::filesystem::path& data_dir) {
  return data_dir / "update" / "state.json";
}

std::optional<std::string> update_skip_read(const std::filesystem::path& data_dir) {
  auto text = file_read(update_state_path(data_dir));
  if (!text) return std::nullopt;
  json state = json::parse(*text, nullptr, false);
  // Covers a failed parse too: the discarded value it gives is not an object.
  if (!state.is_object()) return std::nullopt;
  auto skip = state.find("skip");
  if (skip == state.end() || !skip->is_string()) return std::nullopt;
  return skip->get<std::string>();
}

std::optional<std::string> shell_update_available(const Manifest& manifest, const std::filesystem::path& data_dir,
                                                  bool self_update_off) {
  if (self_update_off || !manifest.shell) return std::nullopt;
  const std::string& offered = manifest.shell->version;
  if (!version_newer(offered, shell_version())) return std::nullopt;
  // Compares the exact text: a recorded "1.4.0" blocks 1.4.0 but not 1.4.1, and with no record the
  // empty optional equals no version.
  if (update_skip_read(data_dir) == offered) return std::nullopt;
  if (!platform_file(manifest.shell->files)) return std::nullopt;
  return offered;
}

std::optional<std::uint64_t> disk_free_bytes(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto info = std::filesystem::space(folder, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(info.available);
}

bool update_hold_keeps(const UpdateHold& hold, const DiskFree& free) {
  if (hold.need == 0) return true;
  const auto bytes = free ? free(hold.folder) : disk_free_bytes(hold.folder);
  // Unknown free space keeps the hold. With a need of 500 bytes, 499 free keeps it and 500
  // releases it.
  return !bytes || *bytes < hold.need;
}

std::optional<std::string> shell_update_offered(Shell& shell, const Manifest& manifest, bool self_update_off) {
  auto offered = shell_update_available(manifest, shell.data_dir, self_update_off);
  if (!offered) return std::nullopt;
  bool held = false;
  shell.update_hold.with([&](std::optional<UpdateHold>& hold) {
    if (!hold) return;
    held = update_hold_keeps(*hold, shell.disk_free);
    // Once dropped, later calls find no hold and skip the disk query.
    if (!held) hold.reset();  // the space is back
  });
  if (held) return std::nullopt;
  return offered;
}

}  // namespace hv
