#pragma once
// Opening a web link in the browser and a folder in the file manager, through the application's
// system opener.
#include <string_view>

#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv {

inline constexpr std::string_view kOnlyWebLinks = "only http(s) links";
inline constexpr std::string_view kFolderNotFound = "notfound";

// True for an absolute http or https address with a host (scheme in any case).
bool is_web_link(std::string_view url);

// Hands a web link to the opener; anything else answers kOnlyWebLinks and opens nothing.
Status open_url(App& app, std::string_view url);

// Hands an existing folder (absolute path) to the opener; a file, a missing or relative path
// answers kFolderNotFound and opens nothing.
Status open_folder(App& app, std::string_view path);

}  // namespace hv
