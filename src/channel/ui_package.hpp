#pragma once
// Downloaded interface packages in the folder "ui" of the data folder: which one to serve,
// installing a newer one the channel offers, withdrawing one it no longer offers, and the
// record of versions that failed to show the window ("bad.json").
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "channel/download.hpp"
#include "channel/manifest.hpp"
#include "common/json.hpp"

namespace hv {

inline constexpr std::string_view kUiDir = "ui";
inline constexpr std::string_view kActiveFile = "active.json";
inline constexpr std::string_view kWithdrawnFile = "withdrawn.json";
inline constexpr std::string_view kBadFile = "bad.json";
inline constexpr std::string_view kNoIndexHtml = "the package has no ui/index.html";

// "active.json": the installed package to serve.
struct ActivePackage {
  std::string requires_shell;  // "requiresShell"; "0" when missing
  std::string version;
};

// A package to serve: its version and its folder ui/<version>.
struct UiPackage {
  std::string version;
  std::filesystem::path folder;
};

std::filesystem::path ui_dir(const std::filesystem::path& data_dir);

// "active.json" read as a package record; nothing without a text `version`.
std::optional<ActivePackage> ui_active_read(const std::filesystem::path& data_dir);

bool ui_bad_check(const std::filesystem::path& data_dir, std::string_view version);
void ui_bad_mark(const std::filesystem::path& data_dir, std::string_view version);

// The package to serve: the active one when it is newer than this shell, needs no newer shell,
// is not bad and has its index.html; else nothing.
std::optional<UiPackage> ui_package_current(const std::filesystem::path& data_dir);

// Installs the manifest's newer package or withdraws the active one; each outcome writes its
// own log line. `served` is the version being served now (kept by the pruning). `sleep` paces
// the download and rename retries (empty: real time).
void ui_package_apply(const Manifest& manifest, const std::filesystem::path& data_dir,
                      const std::optional<std::string>& served, const LogFn& log, const Sleeper& sleep = {});

}  // namespace hv
