/*
 * Resolves the folders the shell starts from, creates the data folder with its subfolders, and
 * reads environment variables for the code that takes an EnvLookup.
 */
#include "shell/startup.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace hv {
namespace fs = std::filesystem;

std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  // Unset and set but empty stay distinct; callers that test has_value() depend on it.
  if (!v) return std::nullopt;
  return std::string(v);
}

fs::path data_dir_resolve(const EnvLookup& env) {
  if (auto dir = env("HV_DATA_DIR")) return folder_normal(*dir);
  fs::path parent = ".";
  if (auto appdata = env("APPDATA")) {
    parent = *appdata;
  } else if (auto data = xdg_base(env, "XDG_DATA_HOME", ".local/share")) {
    parent = *data;
  }
  return folder_normal(parent / "net.halvoren.shell");
}

fs::path exe_dir_of(const std::optional<fs::path>& exe) {
  if (!exe || !exe->has_parent_path()) return ".";
  return exe->parent_path();
}

std::error_code data_subdir_create(const fs::path& data_dir, const fs::path& sub) {
  std::error_code ec;
  if (!data_dir.empty() && !fs::exists(data_dir, ec)) {
    // Only the parents are made with default permissions; mkdir then sets the mode at creation,
    // leaving no moment with a wider one. EEXIST is accepted because another process may have made
    // the folder in between.
    if (data_dir.has_parent_path()) fs::create_directories(data_dir.parent_path(), ec);
    // The data folder holds tokens and logs: only its owner may enter it.
    if (::mkdir(data_dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  }
  ec.clear();
  fs::path target = data_dir.empty() ? sub : data_dir / sub;
  fs::create_directories(target, ec);
  if (!ec && !fs::is_directory(target, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  return ec;
}

}  // namespace hv
