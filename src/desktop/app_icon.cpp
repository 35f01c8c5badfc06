#include "desktop/app_icon.hpp"

#include <fmt/format.h>

#include "common/file_read.hpp"
#include "desktop/shortcuts.hpp"
#include "platform/file_write.hpp"

namespace hv {

std::string logo_asset_key(int size) { return fmt::format("/assets/logo/hv-{}.png", size); }

namespace fs = std::filesystem;

Result<fs::path> app_icon_path(const EnvLookup& env, int size) {
  auto data = user_data_home(env);
  if (!data) return fail(data.error());
  return *data / "icons" / "hicolor" / fmt::format("{0}x{0}", size) / "apps" / "net.halvoren.shell.png";
}

Status app_icon_install(const AssetTable& assets, const EnvLookup& env) {
  for (int size : kLogoSizes) {
    const std::string key = logo_asset_key(size);
    const AssetEntry* entry = asset_find(assets, key);
    if (!entry) return fail(fmt::format("no picture {}", key));
    auto bytes = asset_bytes(*entry);
    if (!bytes) return fail(bytes.error());
    auto path = app_icon_path(env, size);
    if (!path) return fail(path.error());
    if (auto old = file_read(*path); old && *old == *bytes) continue;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail(ec.message());
    if (auto wec = file_replace(*path, *bytes)) return fail(wec.message());
    // file_replace makes private files; an icon is for every program that shows it.
    fs::permissions(*path, fs::perms(0644), fs::perm_options::replace, ec);
    if (ec) return fail(ec.message());
  }
  return {};
}

Status app_icon_install() { return app_icon_install(embedded_assets(), env_var); }

}  // namespace hv
