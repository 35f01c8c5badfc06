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
  // Makes the item; it registers with the tray host (StatusNotifierWatcher) whenever one is on
  // the session bus or comes onto it later, again after the host restarts. `fallback_icon`
  // (may be null) is used when no picture is given.
  static Result<std::unique_ptr<GtkTray>> create(TraySpec spec, GdkPixbuf* fallback_icon);
  ~GtkTray();
  const std::string& id() const { return id_; }
  // Whether a tray host is on the bus now; the error text when there is none.
  Status hosted() const;
  Status set_menu(std::vector<TrayMenuItem> items);
  Status set_icon(const Picture& picture);
  // Deletes the folder of icon files. For the process's end, which skips destructors.
  void files_remove();

 private:
  GtkTray() = default;
  Status set_icon_pixbuf(GdkPixbuf* pixbuf);
  static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer self);
  static void on_watcher_vanished(GDBusConnection* bus, const gchar* name, gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  static gboolean on_retry(gpointer self);
  void register_send();

  std::string id_;
  std::string icon_dir_;
  std::string icon_file_;
  unsigned icon_serial_ = 0;
  void* indicator_ = nullptr;  // AppIndicator*
  std::shared_ptr<std::function<void(const std::string&)>> on_menu_;
  std::string item_path_;
  guint watch_ = 0;
  guint retry_ = 0;
  std::string host_;         // the watcher's unique name; empty while there is none
  std::string host_error_;   // why there is no host, when there is none
  unsigned tries_ = 0;
  GCancellable* cancel_ = nullptr;
};

}  // namespace hv
