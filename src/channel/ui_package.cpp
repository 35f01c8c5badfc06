/*
 * Keeps downloaded interface versions as folders below ui_dir and picks the one to use.
 * ui_package_apply screens the manifest's entry, install puts the package in place and then writes
 * the active record, and prune clears the other folders. ui_package_current later reads that
 * record and tests it again against this shell's version, the list of bad versions and the folder
 * on disk. The two sides meet only through these files, so the order in which they change matters.
 */
#include "channel/ui_package.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "common/file_read.hpp"
#include "platform/file_write.hpp"
#include "platform/served_dir.hpp"
#include "common/targz.hpp"
#include "common/version.hpp"
#include "shell/log_text.hpp"
#include "shell/version.hpp"

namespace hv {
namespace fs = std::filesystem;

fs::path ui_dir(const fs::path& data_dir) { return data_dir / kUiDir; }

std::optional<ActivePackage> ui_active_read(const fs::path& data_dir) {
  auto value = json_file_read(ui_dir(data_dir) / kActiveFile);
  if (!value || !value->is_object()) return std::nullopt;
  auto version = value->find("version");
  if (version == value->end() || !version->is_string()) return std::nullopt;
  // A record without a string "requiresShell" keeps the "0" set here, whereas one without a string
  // "version" counts as no record.
  ActivePackage active{"0", version->get<std::string>()};
  auto req = value->find("requiresShell");
  if (req != value->end() && req->is_string()) active.requires_shell = req->get<std::string>();
  return active;
}

bool ui_bad_check(const fs::path& data_dir, std::string_view version) {
  auto value = json_file_read(ui_dir(data_dir) / kBadFile);
  if (!value || !value->is_array()) return false;
  for (const auto& item : *value)
    if (item.is_string() && item.get_ref<const std::string&>() == version) return true;
  return false;
}

void ui_bad_mark(const fs::path& data_dir, std::string_view version) {
  json list = json::array();
  // A missing or unreadable list, or one that is not an array, starts again as an empty array;
  // entries that are not strings are carried over untouched.
  if (auto value = json_file_read(ui_dir(data_dir) / kBadFile); value && value->is_array()) list = std::move(*value);
  for (const auto& item : list)
    if (item.is_string() && item.get_ref<const std::string&>() == version) return;
  list.push_back(std::string(version));
  std::error_code ec;
  fs::create_directories(ui_dir(data_dir), ec);
  (void)file_replace(ui_dir(data_dir) / kBadFile, list.dump());
}

namespace {

bool index_present(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "index.html", ec);
}

}  // namespace

std::optional<UiPackage> ui_package_current(const fs::path& data_dir) {
  auto active = ui_active_read(data_dir);
  if (!active) return std::nullopt;
  const std::string& own = shell_version();
  // The record can outlive the shell that wrote it: after an update to shell 2.0, a recorded 1.9
  // is no longer newer and is passed over.
  if (!version_newer(active->version, own)) return std::nullopt;
  if (version_newer(active->requires_shell, own)) return std::nullopt;
  if (ui_bad_check(data_dir, active->version)) return std::nullopt;
  // The version names a folder below "ui": a text that is not one plain name is no package.
  const fs::path name(active->version);
  // An empty name would make the folder "ui" itself the package; "a/b" and "/a" both have a parent
  // path and are refused.
  if (active->version.empty() || name.has_parent_path() || active->version == "." || active->version == "..")
    return std::nullopt;
  fs::path folder = ui_dir(data_dir) / name;
  if (!index_present(folder)) return std::nullopt;
  return UiPackage{active->version, folder};
}

namespace {

// Steps 1-7 of an install: the first failure's text, or nothing when the package is in place.
Status install(const Manifest& manifest, const UiEntry& entry, const fs::path& dir, const Sleeper& sleep) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  const fs::path archive = dir / (entry.version + ".tar.gz");
  if (auto ok = channel_download(manifest, entry.file, archive, {}, sleep); !ok) return ok;
  // The process id keeps two shells that install the same version out of each other's staging
  // folder; the removal below clears what an earlier process with the same id left.
  const fs::path staging = dir / fmt::format("{}.part-{}", entry.version, ::getpid());
  fs::remove_all(staging, ec);
  if (auto ok = targz_unpack(archive, staging); !ok) return ok;
  // Checked before the target is touched, so an archive without ui/index.html leaves the installed
  // copy as it was.
  if (!index_present(staging / "ui")) return fail(std::string(kNoIndexHtml));
  const fs::path target = dir / entry.version;
  // An older copy is moved aside first: a shell that serves it keeps reading it through its open
  // folder, and the aside copy goes once no shell serves it (here or at a later pruning).
  if (fs::exists(fs::symlink_status(target, ec))) {
    const fs::path aside = dir / fmt::format("{}.old-{}", entry.version, ::getpid());
    fs::remove_all(aside, ec);
    // If this rename fails, the old copy is still at the target, so the next line tries to remove
    // it there, to free the name for the new one.
    fs::rename(target, aside, ec);
    (void)dir_remove_unless_served(ec ? target : aside);
  }
  // Staging lies in the same directory as the target, so the package takes its final name by a
  // rename, already unpacked and checked.
  if (auto ok = rename_with_retry(staging / "ui", target, sleep); !ok) return ok;
  fs::remove_all(staging, ec);
  fs::remove(archive, ec);
  // The record is written after the folder is in place; a failure further up returns with the
  // previous record unchanged.
  ordered_json active;
  active["requiresShell"] = entry.requires_shell;
  active["version"] = entry.version;
  (void)file_replace(dir / kActiveFile, active.dump());
  return {};
}

// Removes every folder in "ui" but the two kept versions; one that another shell serves stays.
void prune(const fs::path& dir, const std::string& keep, const std::optional<std::string>& served) {
  std::error_code ec;
  // Names are gathered first, because removing entries during the walk could disturb the iterator.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that an entry whose type cannot be read is skipped without ending
    // the walk, which stops once ec is set.
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    const std::string name = it->path().filename().string();
    // Only exact names are kept: with "1.5.0" kept, leftovers such as "1.5.0.old-812" or
    // "1.5.0.part-812" are removed too.
    if (name == keep || (served && name == *served)) continue;
    doomed.push_back(it->path());
  }
  for (const auto& folder : doomed) (void)dir_remove_unless_served(folder);
}

}  // namespace

void ui_package_apply(const Manifest& manifest, const fs::path& data_dir, const std::optional<std::string>& served,
                      const LogFn& log, const Sleeper& sleep) {
  const std::string& own = shell_version();
  const fs::path dir = ui_dir(data_dir);
  auto active = ui_active_read(data_dir);
  const auto& entry = manifest.ui;

  if (!entry || !version_newer(entry->version, own) || ui_bad_check(data_dir, entry->version)) {
    if (active) {
      std::error_code ec;
      // Moving the record away is enough, since ui_package_current finds none afterwards. The
      // package folders stay, because this branch returns before prune and a running shell may
      // still read them.
      fs::rename(dir / kActiveFile, dir / kWithdrawnFile, ec);
      log(fmt::format("interface {} is no longer offered: the built-in one from the next start", active->version));
    }
    return;
  }
  if (version_newer(entry->requires_shell, own)) {
    log(fmt::format("interface {} needs shell {}: kept the current one", entry->version, entry->requires_shell));
    return;
  }
  // The version becomes a folder name: only one plain name is taken.
  const fs::path name(entry->version);
  // Must come before install, which builds the paths it removes and renames from this version.
  if (name.has_parent_path() || entry->version == "." || entry->version == "..") {
    log(fmt::format("interface {} not downloaded: {}", entry->version, "not a folder name"));
    return;
  }
  // The record alone is not enough: if the folder has lost its index.html, the package is
  // installed again.
  if (active && active->version == entry->version && index_present(dir / entry->version)) return;

  if (auto ok = install(manifest, *entry, dir, sleep); !ok) {
    log(fmt::format("interface {} not downloaded: {}", log_clean(entry->version), log_clean(ok.error())));
    return;
  }
  // Runs only after a successful install, so a failed download never costs the older packages
  // their folders.
  prune(dir, entry->version, served);
  log(fmt::format("interface {} downloaded", entry->version));
}

}  // namespace hv
