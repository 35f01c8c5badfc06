// Notifications over org.freedesktop.Notifications through GIO's D-Bus client. The outcome
// signals are received on a main context of our own, run by one thread, so that they arrive
// whether or not anything runs the GTK main loop.
//
// The service may go away (a crash, a restart of the desktop's notification daemon): its
// notifications then never report an outcome, and a new instance counts its ids afresh. So the
// owner of the service's name is watched; each change of owner starts a new generation, every
// wait of an earlier one fails at once, and a handle is the generation with the id.
#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/notifier.hpp"

namespace hv {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr std::size_t kKeptOutcomes = 256;

class DbusNotifier final : public Notifier {
 public:
  Result<std::uint64_t> show(const std::string& title, const std::string& body) override {
    GDBusConnection* conn = connection();
    if (!conn) return fail(connect_error_);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "HALVOREN");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("net.halvoren.shell"));
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        conn, kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", "HALVOREN", 0u, "net.halvoren.shell", title.c_str(), body.c_str(),
                      &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
    if (!reply) {
      std::string text = err ? err->message : "the notification was not shown";
      if (err) g_error_free(err);
      return fail(text);
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    std::lock_guard lock(mu_);
    // A notification shown just as the owner changes may be counted with the old owner: its
    // wait then ends early (that one click is lost), and no waiter is ever left behind.
    return handle_of(generation_, id);
  }

  NotifyOutcome wait(std::uint64_t handle) override {
    std::unique_lock lock(mu_);
    waiting_.insert(handle);
    cv_.wait(lock, [&] { return closed_ || outcomes_.contains(handle) || (handle >> 32) != generation_; });
    waiting_.erase(handle);
    auto it = outcomes_.find(handle);
    if (it == outcomes_.end()) return NotifyOutcome::Failed;
    NotifyOutcome out = it->second;
    outcomes_.erase(it);
    return out;
  }

 private:
  static std::uint64_t handle_of(std::uint32_t generation, std::uint32_t id) {
    return (static_cast<std::uint64_t>(generation) << 32) | id;
  }

  // The shared session-bus connection with the outcome signals subscribed, made once.
  GDBusConnection* connection() {
    std::unique_lock lock(mu_);
    if (!started_) {
      started_ = true;
      std::thread([this] { run_loop(); }).detach();
    }
    cv_.wait(lock, [&] { return ready_; });
    return conn_;
  }

  void run_loop() {
    GMainContext* ctx = g_main_context_new();
    g_main_context_push_thread_default(ctx);
    GError* err = nullptr;
    GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (conn) {
      g_dbus_connection_signal_subscribe(conn, kService, kService, "ActionInvoked", kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
      g_dbus_connection_signal_subscribe(conn, kService, kService, "NotificationClosed", kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
      g_dbus_connection_signal_subscribe(conn, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                         "/org/freedesktop/DBus", kService, G_DBUS_SIGNAL_FLAGS_NONE,
                                         on_owner_changed, this, nullptr);
      g_signal_connect(conn, "closed", G_CALLBACK(on_closed), this);
    }
    {
      std::lock_guard lock(mu_);
      conn_ = conn;
      if (!conn) {
        connect_error_ = err ? err->message : "no session bus";
        closed_ = true;
      }
      ready_ = true;
    }
    if (err) g_error_free(err);
    cv_.notify_all();
    if (!conn) return;
    GMainLoop* loop = g_main_loop_new(ctx, FALSE);
    g_main_loop_run(loop);  // runs for the life of the process
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                        GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<DbusNotifier*>(self_ptr);
    guint32 id = 0;
    NotifyOutcome outcome;
    if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      g_variant_get(params, "(u&s)", &id, nullptr);
      outcome = NotifyOutcome::Activated;
    } else if (g_strcmp0(name, "NotificationClosed") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      g_variant_get(params, "(uu)", &id, nullptr);
      outcome = NotifyOutcome::Dismissed;
    } else {
      return;
    }
    std::lock_guard lock(self->mu_);
    // The first outcome counts: an activation is followed by the closing of the notification.
    self->outcomes_.emplace(handle_of(self->generation_, id), outcome);
    // Outcomes of notifications no one waits for are let go, oldest first.
    for (auto it = self->outcomes_.begin(); self->outcomes_.size() > kKeptOutcomes && it != self->outcomes_.end();)
      it = self->waiting_.contains(it->first) ? std::next(it) : self->outcomes_.erase(it);
    self->cv_.notify_all();
  }

  // The service's name changed hands (or lost its owner): nothing shown by the old owner will
  // report an outcome any more.
  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<DbusNotifier*>(self_ptr);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
    const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    if (g_strcmp0(name, kService) != 0 || !old_owner || !*old_owner) return;
    std::lock_guard lock(self->mu_);
    ++self->generation_;
    self->outcomes_.clear();
    self->cv_.notify_all();
  }

  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer self_ptr) {
    auto* self = static_cast<DbusNotifier*>(self_ptr);
    std::lock_guard lock(self->mu_);
    self->closed_ = true;
    self->cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false, ready_ = false, closed_ = false;
  GDBusConnection* conn_ = nullptr;
  std::string connect_error_;
  std::uint32_t generation_ = 0;  // owners of the service seen go away
  std::map<std::uint64_t, NotifyOutcome> outcomes_;
  std::set<std::uint64_t> waiting_;
};

}  // namespace

Notifier& desktop_notifier() {
  static auto* notifier = new DbusNotifier();  // lives as long as the process
  return *notifier;
}

}  // namespace hv
