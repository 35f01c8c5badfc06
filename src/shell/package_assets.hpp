#pragma once
// The asset provider in front of the built-in table: while a downloaded interface package is
// served, every file comes from its folder (no fallback to the table) and HTML pages get no
// script hashes; otherwise the built-in table answers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/asset_serve.hpp"
#include "shell/shell.hpp"

namespace hv {

class PackageSource : public AssetSource {
 public:
  PackageSource(std::shared_ptr<AssetSource> builtin, std::shared_ptr<UiOverride> ui)
      : builtin_(std::move(builtin)), ui_(std::move(ui)) {}
  std::optional<std::string> bytes(std::string_view key) override;
  std::string script_hashes(std::string_view key) override;

 private:
  std::shared_ptr<AssetSource> builtin_;
  std::shared_ptr<UiOverride> ui_;
};

// The file of a package folder for an asset key (already percent-decoded): leading "/" dropped,
// nothing when any name between "/" or "\" is "..", or when the file is missing or lies
// outside the folder.
std::optional<std::string> package_asset_get(const ServedDir& dir, std::string_view key);

}  // namespace hv
