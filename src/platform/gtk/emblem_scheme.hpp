#pragma once
// The "hvem" scheme of the webview: cached emblem sheets for the pages of the app origin.
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "platform/app_scheme.hpp"

namespace hv {

using EmblemServe = std::function<AssetResponse(std::string_view path)>;

// Registers "hvem" on the context, secure and CORS-enabled. Each request is answered from
// GLib's thread pool and finished back on the main thread. Requests whose page is not of the
// app origin, or that carry another Origin, get 404 without reaching `serve`.
void emblem_scheme_register(WebKitWebContext* context, EmblemServe serve);

}  // namespace hv
