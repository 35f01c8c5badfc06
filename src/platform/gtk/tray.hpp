#pragma once
// The tray icon as a StatusNotifierItem (libayatana-appindicator3) with a menu exported over
// D-Bus. Icons are PNG files in a private folder of this process, since the item names its
// icon by file.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv {

class GtkTray {
 public:
  // Fails when no tray host (StatusNotifierWatcher) is on the session bus. `fallback_icon`
  // (may be null) is used when no picture is given.
  static Result<std::unique_ptr<GtkTray>> create(TraySpec spec, GdkPixbuf* fallback_icon);
  ~GtkTray();
  const std::string& id() const { return id_; }
  Status set_menu(std::vector<TrayMenuItem> items);
  Status set_icon(const Picture& picture);
  // Deletes the folder of icon files. For the process's end, which skips destructors.
  void files_remove();

 private:
  GtkTray() = default;
  Status set_icon_pixbuf(GdkPixbuf* pixbuf);

  std::string id_;
  std::string icon_dir_;
  std::string icon_file_;
  unsigned icon_serial_ = 0;
  void* indicator_ = nullptr;  // AppIndicator*
  std::shared_ptr<std::function<void(const std::string&)>> on_menu_;
};

}  // namespace hv
