#pragma once
// The "hvem" scheme: the page loads cached sheets as hvem://localhost/<key>/em<size>.png.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_scheme.hpp"

namespace hv {

// The file a request path names inside the cache root ("<16 hex>/em<digits>.png", the hex
// lower-cased), or none for any other shape. The path is percent-decoded and cut at its "?"
// before the shape is tested, so no encoded "/", ".." or NUL can slip past it.
std::optional<std::string> emblem_scheme_file(std::string_view path);
// Whether a request may be answered: the page that made it (the webview's address) is of the
// app origin, and an Origin the request names (fetch and CORS loads name one) is that origin.
bool emblem_origin_allowed(std::optional<std::string_view> page, std::optional<std::string_view> origin);
// 200 with the sheet ("image/png", cached for a year) or 404 with nothing.
AssetResponse emblem_response(const std::filesystem::path& data_dir, std::string_view path);

}  // namespace hv
