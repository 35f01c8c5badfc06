#pragma once
// The application's fixed description: identity, its one window and the embedded page.
#include <memory>
#include <string>

#include "platform/app_builder.hpp"
#include "shell/asset_serve.hpp"
#include "shell/assets.hpp"

namespace hv {

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  WindowConfig window;
  const AssetTable* table = nullptr;
  std::shared_ptr<AssetSource> assets;
};

AppContext context_build();

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Builds the context on a thread with an 8 MiB stack and waits for it. Ends the process when
// the thread cannot be started or the build fails.
AppContext context_thread();

}  // namespace hv
