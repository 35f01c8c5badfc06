#include "desktop/opener.hpp"

#include <filesystem>
#include <string>

#include "common/url.hpp"

namespace hv {

bool is_web_link(std::string_view url) {
  // The text must begin with the scheme exactly; the parser then checks the rest (no white
  // space or control characters, a host), so the opener reads the same address we checked.
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  auto parts = url_parse(url);
  if (!parts) return false;
  return (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

Status open_url(App& app, std::string_view url) {
  if (!is_web_link(url)) return fail(std::string(kOnlyWebLinks));
  return app.open_uri(std::string(url));
}

Status open_folder(App& app, std::string_view path) {
  std::filesystem::path folder(path);
  std::error_code ec;
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder, ec) || ec)
    return fail(std::string(kFolderNotFound));
  // The folder that was checked is the one opened, whatever links lead to it.
  auto real = std::filesystem::canonical(folder, ec);
  if (ec) return fail(std::string(kFolderNotFound));
  return app.open_path(real);
}

}  // namespace hv
