/*
 * Answers asset requests from the interface package being served, or from the built-in source when
 * there is none.
 */
#include "shell/package_assets.hpp"

namespace hv {

std::optional<std::string> package_asset_get(const ServedDir& dir, std::string_view key) {
  while (key.starts_with('/')) key.remove_prefix(1);
  std::size_t start = 0;
  // The `<=` lets the loop end by itself: after the last name `start` is one past the size.
  // "a/../b" is refused, "a..b" is not.
  while (start <= key.size()) {
    std::size_t end = key.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = key.size();
    if (key.substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return dir.read(key);
}

std::optional<std::string> PackageSource::bytes(std::string_view key) {
  if (auto dir = ui_->get()) return package_asset_get(*dir, key);
  return builtin_->bytes(key);
}

std::string PackageSource::script_hashes(std::string_view key) {
  if (ui_->get()) return {};
  return builtin_->script_hashes(key);
}

}  // namespace hv
