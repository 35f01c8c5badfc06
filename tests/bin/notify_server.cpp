/*
 * Runs a notification service on the session bus from its own thread and records what clients send
 * it. The constructor starts the thread and waits until setup has succeeded or failed; bus calls
 * then arrive on that thread's main loop, while tests read the record from theirs. The mutex
 * guards the list of calls and the ready flag, and one condition variable announces changes to
 * both. Destruction stops the loop and joins the thread, which closes the connection itself.
 */
#include "notify_server.hpp"

namespace hvtest {
namespace {

// GDBus checks incoming calls against this description, so the input types of Notify must stay in
// step with the format string that unpacks them in on_call.
constexpr const char* kXml = R"(<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>)";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kIface = "org.freedesktop.Notifications";

}  // namespace

NotifyServer::NotifyServer() {
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return ready_; });
}

NotifyServer::~NotifyServer() {
  // The quit is queued on the thread's own context, so it takes effect inside the loop even if the
  // loop has not begun running yet. With no loop, run() returns by itself and the join is enough.
  if (loop_) g_main_context_invoke(ctx_, [](gpointer l) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(l));
      return G_SOURCE_REMOVE;
    }, loop_);
  thread_.join();
}

void NotifyServer::run() {
  ctx_ = g_main_context_new();
  // Must come before the object is registered: GDBus delivers method calls to the context that was
  // the thread's default at registration.
  g_main_context_push_thread_default(ctx_);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address) {
    conn_ = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }
  if (conn_) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // Registered before the name is requested, so a client that sees the name owned finds the
    // object already there.
    g_dbus_connection_register_object(conn_, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Flag 4 asks not to be queued: if another server holds the name, the reply is a code other
    // than 1 and owned_ stays false.
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", kIface, 4u), G_VARIANT_TYPE("(u)"),
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) {
      guint32 code = 0;
      g_variant_get(r, "(u)", &code);
      owned_ = code == 1;
      g_variant_unref(r);
    }
    loop_ = g_main_loop_new(ctx_, FALSE);
  }
  {
    // Set on failure too, or the constructor would wait forever. The lock also makes conn_, loop_
    // and owned_ visible to the constructing thread.
    std::lock_guard lock(mu_);
    ready_ = true;
  }
  cv_.notify_all();
  if (!loop_) return;
  g_main_loop_run(loop_);
  g_dbus_connection_close_sync(conn_, nullptr, nullptr);
  g_object_unref(conn_);
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(ctx_);
  g_main_context_unref(ctx_);
}

void NotifyServer::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* params, GDBusMethodInvocation* inv, gpointer self_ptr) {
  auto* self = static_cast<NotifyServer*>(self_ptr);
  std::string m = method;
  if (m == "Notify") {
    NotifyCall call;
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    gint32 timeout;
    GVariantIter *actions, *hints;
    // The & forms borrow strings from params, hence the copies into call; the two iterators are
    // owned here and freed below.
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    call.app_name = app;
    call.icon = icon;
    call.summary = summary;
    call.body = body;
    const gchar* a;
    while (g_variant_iter_next(actions, "&s", &a)) call.actions.emplace_back(a);
    const gchar* key;
    GVariant* value;
    while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
      if (std::string(key) == "desktop-entry" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        call.desktop_entry = g_variant_get_string(value, nullptr);
      g_variant_unref(value);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    {
      std::lock_guard lock(self->mu_);
      // Numbered under the same lock as the append, so ids follow arrival order: the first call
      // gets 100, the second 101.
      call.id = static_cast<std::uint32_t>(self->calls_.size() + 100);
      self->calls_.push_back(call);
    }
    self->cv_.notify_all();
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", call.id));
  } else if (m == "GetCapabilities") {
    const gchar* caps[] = {"actions", "body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
  } else if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(inv, g_variant_new("(ssss)", "stand-in", "hv", "1", "1.2"));
  } else {
    // Replies with an empty result, which is what CloseNotification declares.
    g_dbus_method_invocation_return_value(inv, nullptr);
  }
}

std::vector<NotifyCall> NotifyServer::wait_calls(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // A timeout is no error: the calls so far are returned, so a large n with a short timeout
  // collects whatever arrives in that time.
  cv_.wait_for(lock, timeout, [&] { return calls_.size() >= n; });
  return calls_;
}

void NotifyServer::activate(std::uint32_t id) {
  g_dbus_connection_emit_signal(conn_, nullptr, kPath, kIface, "ActionInvoked", g_variant_new("(us)", id, "default"),
                                nullptr);
  // Sent after the action, with reason 2, dismissed by the user.
  g_dbus_connection_emit_signal(conn_, nullptr, kPath, kIface, "NotificationClosed", g_variant_new("(uu)", id, 2u),
                                nullptr);
  // Both signals are written out before returning to the caller.
  g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
}

}  // namespace hvtest
