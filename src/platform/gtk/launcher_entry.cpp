#include "platform/gtk/launcher_entry.hpp"

#include <gio/gio.h>

#include <string>

namespace hv {
namespace {

constexpr const char* kObjectPath = "/net/halvoren/shell/LauncherEntry";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

// The session bus, held for the life of the process. A signal is only queued when it is
// emitted and goes out later from GDBus's own thread: dropping the last reference to the
// connection right after the emit closes it with the signal still queued, and the signal is
// lost (so the badge's count never reached the dock unless something else held the bus).
Result<GDBusConnection*> session_bus() {
  static GDBusConnection* held = nullptr;
  if (held) return held;
  GError* error = nullptr;
  held = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!held) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return fail(text);
  }
  return held;
}

// Sends one Update signal with the properties in `props` (a{sv}, floating, consumed). Runs on
// the main thread.
Status update(std::string_view entry, GVariant* props) {
  auto bus = session_bus();
  if (!bus) {
    g_variant_unref(g_variant_ref_sink(props));
    return fail(bus.error());
  }
  GError* error = nullptr;
  const std::string uri = "application://" + std::string(entry);
  bool ok = g_dbus_connection_emit_signal(*bus, nullptr, kObjectPath, kInterface, "Update",
                                          g_variant_new("(s@a{sv})", uri.c_str(), props), &error);
  if (!ok) {
    std::string text = error ? error->message : "the signal could not be sent";
    g_clear_error(&error);
    return fail(text);
  }
  return {};
}

}  // namespace

Status launcher_entry_count(std::string_view entry, std::uint32_t count) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "count", g_variant_new_int64(count));
  g_variant_builder_add(&b, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  return update(entry, g_variant_builder_end(&b));
}

Status launcher_entry_progress(std::string_view entry, ProgressState state, std::optional<std::uint64_t> value) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  // The signal knows a value and its visibility only: an indeterminate bar shows without a
  // value, paused and error show their value like a normal bar.
  if (value) g_variant_builder_add(&b, "{sv}", "progress", g_variant_new_double(static_cast<double>(*value) / 100.0));
  g_variant_builder_add(&b, "{sv}", "progress-visible", g_variant_new_boolean(state != ProgressState::None));
  return update(entry, g_variant_builder_end(&b));
}

}  // namespace hv
