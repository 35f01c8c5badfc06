/*
 * Works out the user's folders from environment variables, with the passwd entry as the last
 * resort for the home folder. webview_folders builds on xdg_base, which turns to home_dir only
 * when its variable is missing or not absolute.
 */
#include "platform/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace hv {
namespace fs = std::filesystem;

fs::path folder_normal(const fs::path& path) {
  std::error_code ec;
  fs::path abs = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
  if (ec) abs = path;
  bool up = false;
  for (const auto& part : abs) up = up || part == "..";
  fs::path out;
  // Textual folding would be wrong with links: if /a/link points to /x/y, then /a/link/../b is
  // /x/b and not /a/b. If resolving fails, the textual form is used after all.
  if (up) out = fs::weakly_canonical(abs, ec);
  if (!up || ec) out = abs.lexically_normal();
  std::string text = out.string();
  // "//" at the start is the same folder as "/" on Linux.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  while (text.starts_with("//")) text.erase(0, 1);
  return text;
}

Result<fs::path> home_dir(const EnvLookup& env) {
  if (auto home = env("HOME"); home && fs::path(*home).is_absolute()) return folder_normal(*home);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return folder_normal(found->pw_dir);
  return fail(std::string(kHomeUnknown));
}

Result<fs::path> xdg_base(const EnvLookup& env, const char* name, const char* below_home) {
  if (auto value = env(name); value && fs::path(*value).is_absolute()) return folder_normal(*value);
  auto home = home_dir(env);
  if (!home) return fail(home.error());
  return *home / below_home;
}

Result<WebviewFolders> webview_folders(const EnvLookup& env, std::string_view identifier) {
  auto state = xdg_base(env, "XDG_STATE_HOME", ".local/state");
  if (!state) return fail(state.error());
  auto cache = xdg_base(env, "XDG_CACHE_HOME", ".cache");
  if (!cache) return fail(cache.error());
  // The identifier must be relative, since joining an absolute path would replace the base folder.
  return WebviewFolders{*state / identifier, *cache / identifier};
}

}  // namespace hv
