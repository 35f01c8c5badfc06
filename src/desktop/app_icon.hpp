#pragma once
// The application's icon in the user's icon theme: the logo pictures of the built-in page,
// installed as "net.halvoren.shell" under $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps, so that
// desktop entries naming that icon show it.
#include <filesystem>
#include <span>
#include <string>

#include "common/result.hpp"
#include "shell/assets.hpp"
#include "shell/startup.hpp"  // EnvLookup

namespace hv {

// The logo sizes the page carries ("/assets/logo/hv-<n>.png").
inline constexpr int kLogoSizes[] = {16, 24, 32, 40, 48, 56, 64, 72, 80, 96, 112, 128, 144};

// The key of one logo size in the asset table.
std::string logo_asset_key(int size);

// The icon file of one size below the user's data folder.
Result<std::filesystem::path> app_icon_path(const EnvLookup& env, int size);

// Writes every logo size of the table into the icon theme; a file that already holds the same
// bytes is left alone. Fails on the first picture missing from the table or not written.
Status app_icon_install(const AssetTable& assets, const EnvLookup& env);

// The same from the executable's own asset table and environment.
Status app_icon_install();

}  // namespace hv
