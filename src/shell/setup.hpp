#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/locked.hpp"
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

struct SetupCaptures {
  std::filesystem::path data_dir;
  std::filesystem::path exe_dir;
  std::optional<std::string> ui_version;
  std::shared_ptr<UiOverride> ui_override;
  std::optional<std::string> first_link;
  // A test shell's channel key in place of the build's; never set by the shipped executable.
  std::optional<std::string> channel_key;
};

// Where the application keeps the Shell once setup made it (the commands read it from here).
using ShellSlot = Locked<ShellRef>;

Status app_setup(App& app, const SetupCaptures& caps, ShellSlot& slot);

// Shows the main window after 4 seconds if the page has not shown it.
void window_reveal_thread(App& app);

}  // namespace hv
