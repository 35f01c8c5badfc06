#include "platform/gtk/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gtk/window_ops.hpp"

namespace hv {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kNoWatcher = "no StatusNotifierWatcher on the session bus";
// A registration the host refused or left unanswered is sent again this often, at most.
constexpr unsigned kRegisterTries = 5;
constexpr guint kRegisterPauseMs = 1000;

// Where the tray library puts the item of an id on the bus.
std::string item_path_of(const std::string& id) {
  std::string path = "/org/ayatana/NotificationItem/";
  for (char c : id) path += g_ascii_isalnum(c) ? c : '_';
  return path;
}

// Whether a tray host listens: the watcher's name has an owner on the session bus.
Status tray_host_check() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return fail(text);
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string text = error ? error->message : "the bus did not answer";
    g_clear_error(&error);
    return fail(text);
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) return fail(kNoWatcher);
  return {};
}

// A private folder for the icon files: below the runtime folder when there is one.
std::string icon_dir_make() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : g_get_tmp_dir();
  std::string tmpl = base + "/halvoren-tray-XXXXXX";
  if (!g_mkdtemp_full(tmpl.data(), 0700)) return {};
  return tmpl;
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* on_menu = static_cast<std::function<void(const std::string&)>*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "hv-id"));
  if (!*on_menu || !id) return;
  try {
    (*on_menu)(id);
  } catch (...) {
  }
}

}  // namespace

Result<std::unique_ptr<GtkTray>> GtkTray::create(TraySpec spec, GdkPixbuf* fallback_icon) {
  std::unique_ptr<GtkTray> tray(new GtkTray);
  tray->id_ = spec.id;
  tray->on_menu_ = std::make_shared<std::function<void(const std::string&)>>(std::move(spec.on_menu));
  tray->icon_dir_ = icon_dir_make();
  if (tray->icon_dir_.empty()) return fail("no folder for the tray icon");

  // While no host is there the library puts an old-style (XEmbed) tray icon in the item's place:
  // a top-level window of this process titled like the main window, which nothing here wants.
  // The item waits for a host instead.
  static auto* const klass = [] {
    auto* k = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
    k->fallback = [](AppIndicator*) -> GtkStatusIcon* { return nullptr; };
    k->unfallback = [](AppIndicator*, GtkStatusIcon*) {};
    return k;
  }();
  (void)klass;
  AppIndicator* ind = app_indicator_new_with_path(spec.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                  tray->icon_dir_.c_str());
  if (!ind) return fail("the tray item could not be made");
  tray->indicator_ = ind;
  tray->item_path_ = item_path_of(spec.id);
  app_indicator_set_title(ind, spec.tooltip.c_str());
  if (auto menu = tray->set_menu(std::move(spec.items)); !menu) return fail(menu.error());
  if (spec.icon) {
    (void)tray->set_icon(*spec.icon);
  } else if (fallback_icon) {
    (void)tray->set_icon_pixbuf(fallback_icon);
  }
  app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);

  // Whether a host listens now; from here on the watch below follows it.
  if (auto host = tray_host_check(); host)
    tray->host_ = kWatcherName;
  else
    tray->host_error_ = host.error();
  // The tray library registers the item once, when it has made its proxy of the watcher, and not
  // again after a failed call or when the host restarts (a panel restarting, or one started after
  // the shell). The item is registered here as well, each time a watcher takes the name.
  tray->cancel_ = g_cancellable_new();
  tray->watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                  on_watcher_appeared, on_watcher_vanished, tray.get(), nullptr);
  return tray;
}

GtkTray::~GtkTray() {
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
  }
  if (watch_) g_bus_unwatch_name(watch_);
  if (retry_) g_source_remove(retry_);
  if (indicator_) g_object_unref(indicator_);
  files_remove();
}

Status GtkTray::hosted() const {
  if (host_.empty()) return fail(host_error_.empty() ? kNoWatcher : host_error_);
  return {};
}

void GtkTray::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self_ptr) {
  auto* self = static_cast<GtkTray*>(self_ptr);
  self->host_ = owner ? owner : kWatcherName;
  self->host_error_.clear();
  self->tries_ = 0;
  if (self->retry_) g_source_remove(self->retry_);
  self->retry_ = 0;
  self->register_send();
}

void GtkTray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self_ptr) {
  auto* self = static_cast<GtkTray*>(self_ptr);
  self->host_.clear();
  self->host_error_ = kNoWatcher;
  if (self->retry_) g_source_remove(self->retry_);
  self->retry_ = 0;
}

void GtkTray::register_send() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  ++tries_;
  // Sent to the watcher that took the name, so that a retry never reaches a later one twice.
  g_dbus_connection_call(bus, host_.c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item_path_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         cancel_, on_registered, this);
  g_object_unref(bus);
}

void GtkTray::on_registered(GObject* bus, GAsyncResult* result, gpointer self_ptr) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;  // the tray is gone
  auto* self = static_cast<GtkTray*>(self_ptr);
  if (self->host_.empty() || self->tries_ >= kRegisterTries || self->retry_) return;
  self->retry_ = g_timeout_add(kRegisterPauseMs, on_retry, self);
}

gboolean GtkTray::on_retry(gpointer self_ptr) {
  auto* self = static_cast<GtkTray*>(self_ptr);
  self->retry_ = 0;
  if (!self->host_.empty()) self->register_send();
  return G_SOURCE_REMOVE;
}

void GtkTray::files_remove() {
  std::error_code ec;
  if (!icon_dir_.empty()) std::filesystem::remove_all(icon_dir_, ec);
  icon_dir_.clear();
}

Status GtkTray::set_menu(std::vector<TrayMenuItem> items) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* mi = gtk_menu_item_new_with_label(item.label.c_str());
    g_object_set_data_full(G_OBJECT(mi), "hv-id", g_strdup(item.id.c_str()), g_free);
    // The menu item keeps the handler alive as long as it exists.
    auto* keep = new std::shared_ptr<std::function<void(const std::string&)>>(on_menu_);
    g_signal_connect_data(mi, "activate", G_CALLBACK(on_item_activate), keep->get(),
                          [](gpointer, GClosure*) {}, GConnectFlags(0));
    g_object_set_data_full(G_OBJECT(mi), "hv-keep", keep,
                           [](gpointer p) { delete static_cast<std::shared_ptr<std::function<void(const std::string&)>>*>(p); });
    gtk_widget_show(mi);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  app_indicator_set_menu(static_cast<AppIndicator*>(indicator_), GTK_MENU(menu));
  return {};
}

Status GtkTray::set_icon(const Picture& picture) {
  GdkPixbuf* pb = gtkwin::pixbuf_from(picture);
  if (!pb) return fail("not a picture");
  auto ok = set_icon_pixbuf(pb);
  g_object_unref(pb);
  return ok;
}

Status GtkTray::set_icon_pixbuf(GdkPixbuf* pixbuf) {
  // A new name for every picture: tray hosts cache icons by name.
  std::string name = "tray-" + std::to_string(++icon_serial_);
  std::string file = icon_dir_ + "/" + name + ".png";
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr)) {
    std::string text = error ? error->message : "the tray icon could not be written";
    g_clear_error(&error);
    return fail(text);
  }
  app_indicator_set_icon_full(static_cast<AppIndicator*>(indicator_), name.c_str(), "HALVOREN");
  if (!icon_file_.empty()) std::remove(icon_file_.c_str());
  icon_file_ = file;
  return {};
}

}  // namespace hv
