#include "platform/gtk/web_window.hpp"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "platform/gtk/window_ops.hpp"

namespace hv {

struct WebWindows::Entry {
  WebWindows* owner = nullptr;
  std::uint64_t id = 0;
  WebWindowSpec spec;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;

  bool refuse(const char* uri) {
    if (!spec.refuse) return false;
    try {
      return spec.refuse(uri ? uri : "");
    } catch (...) {
      return true;
    }
  }

  // The window is gone (closed by the user or destroyed by close): its checks stop and its
  // `closed` runs once.
  static void destroyed(GtkWidget*, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    if (entry->view) g_signal_handlers_disconnect_by_data(entry->view, entry);
    entry->owner->open_.erase(entry->id);
    auto closed = std::move(entry->spec.closed);
    delete entry;
    if (closed) {
      try {
        closed();
      } catch (...) {
      }
    }
  }
};

namespace {

using Entry = WebWindows::Entry;

// A response the view cannot show, or one the server marks as an attachment, would become a
// download: it is refused, so a remote page's file never reaches the disk.
bool response_is_download(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  std::string_view d(disposition);
  while (!d.empty() && (d.front() == ' ' || d.front() == '\t')) d.remove_prefix(1);
  return g_ascii_strncasecmp(d.data(), "attachment", 10) == 0;
}

// Downloads that start another way (a link with a "download" attribute, a script) stop at once.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// Every navigation of the window is asked about at its action, before a request leaves: a
// link, a form, a script's move and each redirect of the server. A pop-up's address is asked
// about the same way when it loads in this view (see on_create).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (!response_is_download(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (entry->refuse(uri))
    webkit_policy_decision_ignore(decision);
  else
    webkit_policy_decision_use(decision);
  return TRUE;
}

// A page that opens a new window gets its address loaded in this same view instead, where it
// passes the navigation check like any other; no second view is ever made.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && (g_str_has_prefix(uri, "https:") || g_str_has_prefix(uri, "http:")))
    webkit_web_view_load_request(view, request);
  return nullptr;
}

}  // namespace

bool web_sandbox_wanted() {
  const char* setting = std::getenv("HV_WEB_SANDBOX");
  if (setting && std::string_view(setting) == "off") return false;
  for (const char* program : {"bwrap", "xdg-dbus-proxy"}) {
    gchar* found = g_find_program_in_path(program);
    if (!found) return false;
    g_free(found);
  }
  return true;
}

Result<std::uint64_t> WebWindows::open(WebWindowSpec spec, GtkWindow* parent,
                                       std::function<void(const WindowEvent&)> on_event) {
  // A web context of its own: ephemeral website data, and none of the app's schemes. Its web
  // process is made at the first load below, after the sandbox is chosen.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (!context) return fail("the sign-in window's web context could not be made");
  if (web_sandbox_wanted()) webkit_web_context_set_sandbox_enabled(context, TRUE);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  if (!view) return fail("the sign-in window's webview could not be made");
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  auto* entry = new Entry;
  entry->owner = this;
  entry->id = next_id_++;
  entry->spec = std::move(spec);
  entry->view = view;
  entry->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(entry->window);
  gtk_window_set_title(win, entry->spec.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(entry->spec.width), static_cast<int>(entry->spec.height));
  if (parent) {
    gtk_window_set_transient_for(win, parent);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), entry);
  g_signal_connect(view, "create", G_CALLBACK(on_create), entry);
  g_signal_connect(entry->window, "destroy", G_CALLBACK(Entry::destroyed), entry);
  if (on_event) gtkwin::events_connect(win, entry->spec.label, std::move(on_event));
  open_[entry->id] = entry;
  std::uint64_t id = entry->id;
  std::string url = entry->spec.url;
  gtk_widget_show_all(entry->window);
  gtk_window_present(win);
  webkit_web_view_load_uri(view, url.c_str());
  return id;
}

void WebWindows::close(std::uint64_t id) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  gtk_widget_destroy(it->second->window);
}

}  // namespace hv
