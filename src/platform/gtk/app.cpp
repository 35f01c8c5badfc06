// The application on GTK 3 and WebKitGTK 4.1: one frameless transparent window with one
// webview, the app scheme, the command bridge, events to the page and the window calls.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/text.hpp"
#include "platform/app_builder.hpp"
#include "platform/exe_path.hpp"
#include "platform/gtk/dialogs.hpp"
#include "platform/gtk/display_start.hpp"
#include "platform/gtk/emblem_scheme.hpp"
#include "platform/gtk/launcher_entry.hpp"
#include "platform/gtk/resize_edges.hpp"
#include "platform/gtk/main_queue.hpp"
#include "platform/gtk/tray.hpp"
#include "platform/gtk/web_memory.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/gtk/window_ops.hpp"
#include "platform/gtk/system_open.hpp"
#include "platform/gtk/page_script.hpp"
#include "platform/page_outbox.hpp"
#include "platform/process.hpp"
#include "platform/random.hpp"
#include "platform/user_folders.hpp"

namespace hv {
namespace {

// Posted work shares the events' queue, so that the two keep their order (main_queue.hpp).
void post_to_main(std::function<void()> fn) { gtkq::post(std::move(fn)); }

std::string app_uri_prefix() { return std::string(kAppOrigin) + "/"; }

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string prefix = app_uri_prefix();
  return u.starts_with(prefix) || u == kAppOrigin;
}

std::string random_secret() {
  unsigned char bytes[16];
  os_random(bytes);
  return hex_lower(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

// WebKit describes each sandboxed web process to the desktop portal in the runtime folder
// (".flatpak/webkit-<pid>-<n>", <pid> being this process) and keeps its proxies' sockets in
// "webkitgtk"; it removes neither when the process ends. Ours go; the shared folders go only
// when nothing else is left in them.
void web_sandbox_files_remove() {
  const std::filesystem::path runtime = g_get_user_runtime_dir();
  const std::filesystem::path info = runtime / ".flatpak";
  const std::string mine = "webkit-" + std::to_string(::getpid()) + "-";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(info, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(mine)) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
  for (const auto& shared : {info, runtime / "webkitgtk"}) ::rmdir(shared.c_str());
}

// The webview's storage and cache folders, by the same rule the uninstall deletes them with.
WebviewFolders webview_folders_here(const std::string& ident) {
  EnvLookup env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  if (auto folders = webview_folders(env, ident)) return *folders;
  // No home folder at all: below the current folder, as WebKit needs some place.
  return WebviewFolders{folder_normal(std::filesystem::path(".local/state") / ident),
                        folder_normal(std::filesystem::path(".cache") / ident)};
}

class GtkApp;

// One call of the page waiting for its answer. Answers go out through the page's outbox, behind
// the events sent before them.
//
// The answer travels as the reply's error message, a plain string that the page's script reads
// back. A reply value would have to be a script value made in the JavaScript context WebKit
// created for the message; holding that context until a late answer made this process the last
// owner of a machine WebKit had already let go, and releasing it then crashed inside
// JavaScriptCore.
class ScriptReply final : public Reply, public std::enable_shared_from_this<ScriptReply> {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, PageOutbox& outbox)
      : reply_(webkit_script_message_reply_ref(reply)), outbox_(outbox) {}
  ~ScriptReply() override {
    // The last reference may drop on a worker thread; the reply is released on the main loop.
    auto* reply = reply_;
    post_to_main([reply] { webkit_script_message_reply_unref(reply); });
  }

  void resolve(Result<json> answer) override {
    if (resolved_.exchange(true)) return;
    json envelope = answer ? json{{"ok", *answer}} : json{{"err", answer.error()}};
    std::string text = envelope.dump(-1, ' ', false, json::error_handler_t::replace);
    // The reply stays alive in the closures until the answer is sent or the page is gone.
    post_to_main([self = shared_from_this(), text = std::move(text)]() mutable {
      self->outbox_.answer([self, text = std::move(text)] { self->send_now(text); });
    });
  }

  // Answers with `text` as it stands (main thread).
  void send_now(const std::string& text) {
    if (sent_) return;
    sent_ = true;
    resolved_ = true;
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  PageOutbox& outbox_;
  std::atomic<bool> resolved_{false};
  bool sent_ = false;  // main thread
};

class GtkApp final : public App {
 public:
  explicit GtkApp(AppBuilder b) : builder_(std::move(b)), secret_(random_secret()) {}

  Status build();
  void load_page();
  int exit_code() const { return exit_code_; }

  void emit(std::string_view event, const json& payload) override {
    gtkq::post_event(event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void emit_text(std::string_view event, std::string json_text) override {
    gtkq::post_event(event, std::move(json_text));
  }
  void emit_texts(std::string_view event, const TextBatch& json_texts) override {
    gtkq::post_events(event, json_texts);
  }

  // Hands one batch of events to the page (main thread): as the answer of the wait the page
  // keeps open, or queued for its next wait. No script is made per batch. (A script per batch
  // cost the page a compile each time; webkit_web_view_call_async_javascript_function would keep
  // the script fixed, but it always asks for the result, which WebKit turns into a value in a
  // JavaScript context of the UI process that it drops again after a pause; in soaks that drop
  // crashed the shell inside JSC every few minutes.)
  void deliver_batch(std::string batch) {
    if (!view_ || !is_app_uri(webkit_web_view_get_uri(view_))) return;
    outbox_.events(std::move(batch));
  }

  void post(std::function<void()> fn) override { post_to_main(std::move(fn)); }

  bool window_exists(std::string_view label) override { return window_ && label == builder_.window.label; }

  Result<bool> window_visible(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
  }

  Status window_show(std::string_view label, bool focus) override {
    if (!window_exists(label)) return fail("window not found");
    if (focus) {
      gtk_window_set_focus_on_map(window_, TRUE);
      gtk_window_present(window_);
    } else {
      gtk_window_set_focus_on_map(window_, FALSE);
      gtk_widget_show(GTK_WIDGET(window_));
    }
    return {};
  }

  // Geometry, state and icons of the main window (window_ops.cpp), the tray (tray.cpp) and the
  // launcher entry (launcher_entry.cpp).
  std::optional<MonitorInfo> monitor_current(std::string_view label) override {
    if (!window_exists(label)) return std::nullopt;
    return gtkwin::monitor_of(window_);
  }
  std::optional<MonitorInfo> monitor_primary() override { return gtkwin::monitor_primary(); }
  Result<std::vector<MonitorInfo>> monitors() override { return gtkwin::monitors(); }
  bool positions_supported() override { return gtkwin::positions_supported(); }
  Status window_set_min_size(std::string_view label, double w, double h) override {
    if (!window_exists(label)) return fail("window not found");
    return gtkwin::set_min_size(window_, w, h);
  }
  Status window_set_size(std::string_view label, double w, double h) override {
    if (!window_exists(label)) return fail("window not found");
    return gtkwin::set_size(window_, w, h);
  }
  Status window_set_position(std::string_view label, int x, int y) override {
    if (!window_exists(label)) return fail("window not found");
    return gtkwin::set_position(window_, x, y);
  }
  Status window_set_logical_position(std::string_view label, double x, double y) override {
    if (!window_exists(label)) return fail("window not found");
    return gtkwin::set_logical_position(window_, x, y);
  }
  Status window_maximize(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    gtk_window_maximize(window_);
    return {};
  }
  Status window_unminimize(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    gtk_window_deiconify(window_);
    return {};
  }
  Status window_hide(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
  }
  Result<bool> window_minimized(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    return gtkwin::minimized(window_);
  }
  Status window_reload(std::string_view label) override {
    if (!window_exists(label) || !view_) return fail("window not found");
    webkit_web_view_reload(view_);
    return {};
  }
  Result<bool> window_maximized(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    return gtk_window_is_maximized(window_) != FALSE;
  }
  Result<bool> window_focused(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    return gtk_window_is_active(window_) != FALSE;
  }
  Result<double> window_scale(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    return gtkwin::scale(window_);
  }
  Status window_activation(std::string_view label, const std::string& token) override {
    if (!window_exists(label)) return fail("window not found");
    // On X11 a startup id's "_TIME" part becomes the window's user time, which the focus
    // request then carries; on Wayland the token itself goes with it.
    gtk_window_set_startup_id(window_, token.c_str());
    return {};
  }
  Status window_request_attention(std::string_view label) override {
    if (!window_exists(label)) return fail("window not found");
    gtk_window_set_urgency_hint(window_, TRUE);
    return {};
  }
  Status window_set_icon(std::string_view label, const Picture& picture) override {
    if (!window_exists(label)) return fail("window not found");
    return gtkwin::set_icon(window_, picture);
  }
  Status tray_create(TraySpec spec) override {
    if (tray_) return fail("the tray exists");
    auto tray = GtkTray::create(std::move(spec), window_ ? gtk_window_get_icon(window_) : nullptr);
    if (!tray) return fail(tray.error());
    tray_ = std::move(*tray);
    // Without a host now the item waits for one: it registers when a host comes.
    return tray_->hosted();
  }
  // The tray counts as there while a host shows it; the item keeps its menu and picture while
  // there is none, so that a host that comes later shows them as they are now.
  bool tray_exists(std::string_view id) override { return tray_ && tray_->id() == id && tray_->hosted(); }
  Status tray_set_menu(std::string_view id, std::vector<TrayMenuItem> items) override {
    if (!tray_ || tray_->id() != id) return fail("no tray");
    if (auto set = tray_->set_menu(std::move(items)); !set) return set;
    return tray_exists(id) ? Status{} : fail("no tray");
  }
  Status tray_set_icon(std::string_view id, const Picture& picture) override {
    if (!tray_ || tray_->id() != id) return fail("no tray");
    return tray_->set_icon(picture);
  }
  Status taskbar_count(std::string_view entry, std::uint32_t count) override {
    return launcher_entry_count(entry, count);
  }
  Status taskbar_progress(std::string_view entry, ProgressState state, std::optional<std::uint64_t> value) override {
    return launcher_entry_progress(entry, state, value);
  }
  Result<std::uint64_t> web_window_open(WebWindowSpec spec) override {
    // Its focus counts like the main window's (the update check's focus rule).
    return web_windows_.open(std::move(spec), window_, [this](const WindowEvent& event) {
      if (builder_.window_event) builder_.window_event(*this, event);
    });
  }
  void web_window_close(std::uint64_t id) override { web_windows_.close(id); }
  Result<Picture> picture_decode(std::string_view png) override { return gtkwin::picture_decode(png); }

  Status open_uri(const std::string& uri) override { return system_open_uri(uri); }
  Status open_path(const std::filesystem::path& path) override { return system_open_path(path); }
  void file_dialog(FileDialogRequest r, FileDialogDone done) override {
    file_dialog_show(window_, std::move(r), std::move(done));
  }

  void browser_keys_off() override { keys_off_ = true; }

  // The exit event touches the window (its geometry is saved there), so it runs on the main
  // thread: a call from another thread hands the exit to the main loop and waits there for the
  // process to end.
  [[noreturn]] void exit(int code) override {
    if (std::this_thread::get_id() != main_thread_) {
      post_to_main([this, code] { end_process(code); });
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    end_process(code);
  }

  // The exit event (once), then the end of the process with `code`. Static destructors do not
  // run: they would wait for tasks that can no longer finish without the main loop.
  [[noreturn]] void end_process(int code) {
    if (!ending_.exchange(true) && builder_.run_event) {
      try {
        builder_.run_event(*this, RunEvent::Exit, code);
      } catch (...) {
      }
    }
    files_leave();
    std::fflush(nullptr);
    _exit(code);
  }

  // What this process keeps outside its folders only while it runs; the ends of the process skip
  // the destructors that would remove it.
  void files_leave() {
    if (tray_) tray_->files_remove();
    web_sandbox_files_remove();
  }

  Status restart(const std::vector<std::string>& args, const std::vector<std::string>& env_remove) override {
    auto exe = current_exe();
    if (!exe) return fail("the executable's path is unknown");
    SpawnOptions opts;
    opts.program = *exe;
    opts.args = args;
    opts.env_remove = env_remove;
    opts.output = SpawnOptions::Output::Inherit;
    auto child = spawn(opts);
    if (!child) return fail(child.error());
    files_leave();
    std::fflush(nullptr);
    _exit(0);
  }

  void quit_loop(int code) {
    exit_code_ = code;
    gtk_main_quit();
  }

  const AppBuilder& builder() const { return builder_; }

 private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static void on_message(GtkApp* self, JSCValue* value, const std::shared_ptr<ScriptReply>& answer);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint,
                                    guint, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  Result<json> window_call(std::string_view op);

  AppBuilder builder_;
  std::string secret_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int exit_code_ = 0;
  std::thread::id main_thread_ = std::this_thread::get_id();  // made by app_run on the main thread
  std::atomic<bool> ending_{false};
  int last_x_ = -1, last_y_ = -1;
  // Where and when the primary button last went down on the page: a window drag starts from
  // there, not from wherever the pointer has got to by the time the page asks for it.
  struct Press {
    double x_root = 0, y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
    bool seen = false;
  } press_;
  bool dragging_over_ = false;
  bool keys_off_ = false;
  std::unique_ptr<GtkTray> tray_;
  WebWindows web_windows_;
  PageOutbox outbox_{gtkq::kBatchBytesMax};  // main thread
};

// The answer is made later (often on another thread's behalf), so the handler keeps the reply and
// says TRUE: the message is handled and WebKit sends no answer of its own. The answer's value is
// made in the context of the message's own value, the one WebKit serialises replies from, rather
// than in a second JavaScript machine of the shell's.
gboolean GtkApp::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  auto answer = std::make_shared<ScriptReply>(reply, self->outbox_);
  on_message(self, value, answer);
  return TRUE;
}

void GtkApp::on_message(GtkApp* self, JSCValue* value, const std::shared_ptr<ScriptReply>& answer) {
  // Only the main webview at the app origin may call, and only through the injected script.
  if (!self->view_ || !is_app_uri(webkit_web_view_get_uri(self->view_)) || !jsc_value_is_string(value)) {
    answer->resolve(fail("not allowed"));
    return;
  }
  gchar* raw = jsc_value_to_string(value);
  json msg = json::parse(raw ? raw : "", nullptr, false);
  g_free(raw);
  if (!msg.is_object() || !msg.contains("secret") || !msg["secret"].is_string() ||
      !constant_time_equal(msg["secret"].get<std::string>(), self->secret_) || !msg.contains("cmd") ||
      !msg["cmd"].is_string()) {
    answer->resolve(fail("not allowed"));
    return;
  }
  std::string cmd = msg["cmd"].get<std::string>();
  if (cmd == kEventsWait) {
    self->outbox_.wait([answer](std::string batch) { answer->send_now(batch); });
    return;
  }
  json args = msg.contains("args") ? msg["args"] : json::object();
  if (cmd.starts_with("plugin:window|")) {
    answer->resolve(self->window_call(std::string_view(cmd).substr(14)));
    return;
  }
  if (!self->builder_.invoke) {
    answer->resolve(fail("Command " + cmd + " not found"));
    return;
  }
  try {
    self->builder_.invoke(*self, Invocation{std::move(cmd), std::move(args), answer});
  } catch (const std::exception& e) {
    answer->resolve(fail(e.what()));
  }
}

Result<json> GtkApp::window_call(std::string_view op) {
  if (!window_) return fail("window not found");
  GtkWidget* w = GTK_WIDGET(window_);
  if (op == "show") {
    gtk_widget_show(w);
    return json(nullptr);
  }
  if (op == "minimize") {
    gtk_window_iconify(window_);
    return json(nullptr);
  }
  if (op == "toggle_maximize") {
    if (gtk_window_is_maximized(window_))
      gtk_window_unmaximize(window_);
    else
      gtk_window_maximize(window_);
    return json(nullptr);
  }
  if (op == "is_maximized") return json(gtk_window_is_maximized(window_) != FALSE);
  if (op == "start_dragging") {
    GdkDisplay* display = gtk_widget_get_display(w);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer");
    // A click that is over before its message arrives starts nothing: the window would follow
    // the pointer with no button held until the next click.
    GdkModifierType state{};
    gdk_device_get_state(pointer, gtk_widget_get_window(w), nullptr, &state);
    if (!(state & GDK_BUTTON1_MASK)) return json(nullptr);
    gint x = 0, y = 0;
    guint32 time = GDK_CURRENT_TIME;
    if (press_.seen) {
      x = static_cast<gint>(press_.x_root);
      y = static_cast<gint>(press_.y_root);
      time = press_.time;
    } else {
      gdk_device_get_position(pointer, nullptr, &x, &y);
    }
    gtk_window_begin_move_drag(window_, 1, x, y, time);
    return json(nullptr);
  }
  return fail("Command plugin:window|" + std::string(op) + " not found");
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  AssetResponse resp;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_uri(uri) || !self->builder_.serve) {
    resp.status = 404;
    resp.content_type = "text/plain";
  } else {
    const char* path = webkit_uri_scheme_request_get_path(request);
    try {
      resp = self->builder_.serve(path ? path : "/");
    } catch (const std::exception& e) {
      resp = AssetResponse{500, "text/plain", e.what(), {}};
    }
  }
  auto* bytes = g_bytes_new(resp.body.data(), resp.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(resp.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(resp.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, resp.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : resp.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_message_headers_replace(headers, "Content-Type", resp.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  auto ask = [self](const char* uri) {
    if (!self->builder_.navigation) return is_app_uri(uri);
    try {
      return self->builder_.navigation(*self, uri ? uri : "");
    } catch (...) {
      return false;
    }
  };
  // WebKit asks about every frame's navigations and cannot say at that point whether one is
  // for the main frame; at the response it can. So a document of the app origin is decided
  // at its response when it would replace the main frame's document, and passes at its
  // action: a frame inside the page and a move within the loaded page (a fragment, which
  // has no response) are not navigations of the window. Every other address is decided at
  // its action, before any request leaves.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!is_app_uri(uri)) return FALSE;
    if (ask(uri))
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  bool allow = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) allow = is_app_uri(uri) || ask(uri);
  // New windows are never opened by the page.
  if (allow)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Browser shortcuts (reload, find, print, developer tools) do nothing in the window.
gboolean GtkApp::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  if (!static_cast<GtkApp*>(self_ptr)->keys_off_) return FALSE;
  guint key = gdk_keyval_to_lower(event->keyval);
  bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  bool shift = (event->state & GDK_SHIFT_MASK) != 0;
  if (key == GDK_KEY_F5 || key == GDK_KEY_F12 || key == GDK_KEY_F3 || key == GDK_KEY_F7) return TRUE;
  if (ctrl && (key == GDK_KEY_r || key == GDK_KEY_f || key == GDK_KEY_p || key == GDK_KEY_g || key == GDK_KEY_u))
    return TRUE;
  if (ctrl && shift && (key == GDK_KEY_i || key == GDK_KEY_j || key == GDK_KEY_c)) return TRUE;
  return FALSE;
}

gboolean GtkApp::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    auto& press = static_cast<GtkApp*>(self_ptr)->press_;
    press = {event->x_root, event->y_root, event->time, true};
  }
  return FALSE;
}

gboolean GtkApp::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  if (event->x != self->last_x_ || event->y != self->last_y_) {
    self->last_x_ = event->x;
    self->last_y_ = event->y;
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
    self->emit("hv://window-moved", json{{"x", event->x * scale}, {"y", event->y * scale}});
  }
  return FALSE;
}

void GtkApp::on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint,
                                   guint, gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  self->dragging_over_ = false;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  json paths = json::array();
  for (gchar** u = uris; *u; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) {
      paths.push_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  self->emit("hv://drag-drop", json{{"type", "drop"}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
}

gboolean GtkApp::on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  const char* type = self->dragging_over_ ? "over" : "enter";
  self->dragging_over_ = true;
  self->emit("hv://drag-drop", json{{"type", type}, {"paths", json::array()}, {"position", {{"x", x}, {"y", y}}}});
  return FALSE;
}

void GtkApp::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  if (!self->dragging_over_) return;
  self->dragging_over_ = false;
  self->emit("hv://drag-drop", json{{"type", "leave"}});
}

// A new document (a reload, a navigation) or a new web process: the old page's wait and what
// was queued for it are dropped unanswered. The new page's script sends its own first wait.
void GtkApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkApp*>(self_ptr)->outbox_.drop();
}

void GtkApp::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self_ptr) {
  static_cast<GtkApp*>(self_ptr)->outbox_.drop();
}

void GtkApp::on_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkApp*>(self_ptr);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->quit_loop(0);
}

Status GtkApp::build() {
  const WindowConfig& wc = builder_.window;

  std::string ident = builder_.identifier.empty() ? "halvoren" : builder_.identifier;
  const WebviewFolders folders = webview_folders_here(ident);
  const std::string data_dir = folders.state.string();
  const std::string cache_dir = folders.cache.string();
  // The web processes take their environment from this one when they start. WebKit's own
  // allocator kept much of what the page frees: with the ribbon, the lights and the pet off, the
  // web process on the home screen grew by 1.6 MiB a minute while the page's script heap stayed
  // the same size; on the C library's allocator, held to two arenas, it stayed flat. A value set
  // from outside is kept (Malloc=0 gives WebKit's allocator back).
  g_setenv("Malloc", "1", FALSE);
  g_setenv("MALLOC_ARENA_MAX", "2", FALSE);
  // The script engine collects when the page's scripts have allocated enough, but most of what an
  // idle page lets go of is the engine's own memory behind script objects (elements replaced by
  // the ribbon and the tickers, finished animations, canvas pictures), which does not count towards
  // that. With the ribbon alone the web process then grew by 3 to 10 MiB a minute on a busy
  // machine until something happened to collect, and no cache setting, memory-pressure limit or
  // trimming of the C library's heap changed it; a collection every ten seconds kept it flat for
  // about 3 % more processor time.
  g_setenv("JSC_collectContinuously", "true", FALSE);
  g_setenv("JSC_collectContinuouslyPeriodMS", "10000", FALSE);
  // Those collections were all of the young objects only: what lived through one and died later
  // (the pet's frame and action objects, and the engine memory behind them) waited for a full
  // collection that a page holding its size never asks for, and the script heap left after each
  // collection grew by about a megabyte a minute. Every collection is a full one instead: about
  // 25 ms of mostly concurrent marking every ten seconds on a 20 MB heap, which then stays flat.
  g_setenv("JSC_useGenerationalGC", "false", FALSE);
  // The engine's top compiler tier takes up the page's hottest functions (the pet's and the
  // ribbon's frame code) minutes into a session, and what its compiles leave behind stays in the
  // web process's heap: 30-minute soaks of the home screen with the pet on grew by 1.5 to 17.7 MiB
  // with it (7.6 % on average over four) and by 0.6 to 4.8 MiB without (1.6 % on average), for no
  // more processor time. The tier below it is enough for the page's small frame work.
  g_setenv("JSC_useFTLJIT", "false", FALSE);
  // The page paints without compositing layers (below), so WebKit's DMA-BUF renderer, which hands
  // composited frames to this process as GPU buffers, is never used; but while it is enabled both
  // processes set up EGL at their start to find out what buffers they could share, which loads the
  // OpenGL driver (with llvmpipe, all of LLVM) before the page's process can start. Without it the
  // window showed 80 to 100 ms sooner, and WebGL (the pet, the skin viewer) draws as before.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // The page's web process runs in WebKit's sandbox too (no web process exists yet).
  if (web_sandbox_wanted()) webkit_web_context_set_sandbox_enabled(context, TRUE);
  // A helper in the web process gives the page's freed memory back to the system (web_memory.hpp).
  if (auto folder = web_memory_folder(cache_dir)) webkit_web_context_set_web_extensions_directory(context, folder->c_str());

  webkit_web_context_register_uri_scheme(context, "hvapp", on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "hvapp");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "hvapp");
  emblem_scheme_register(context, builder_.emblem_serve);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::hv", G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "hv", nullptr))
    return fail("the command bridge could not be registered");
  std::string script = page_script(secret_);
  std::string allow = app_uri_prefix() + "*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  gtkq::set_sink([this](std::string batch) { deliver_batch(std::move(batch)); });

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, std::getenv("HV_DEVTOOLS") != nullptr);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is drawn by WebKit's own painter, without compositing layers on OpenGL. The layers
  // cost the web process a GL context, a texture for every layer and a compositing thread; where
  // OpenGL is drawn in software (llvmpipe: virtual machines, remote desktops, no GPU driver) they
  // held two thirds of the web process's memory on the home screen and more processor time than
  // the painting they spare. The page is small pixel art that repaints only the little that moves,
  // and WebGL (the skin viewer) still works.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(win);
  gtk_window_set_title(window_, wc.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(wc.width), static_cast<int>(wc.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(wc.min_width);
  hints.min_height = static_cast<int>(wc.min_height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, wc.resizable);
  gtk_window_set_decorated(window_, wc.decorations);
  if (wc.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (wc.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, visual);
    gtk_widget_set_app_paintable(win, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  // Without the window manager's frame the window keeps resize edges of its own.
  if (!wc.decorations && wc.resizable)
    gtkwin::resize_edges_attach(window_, GTK_WIDGET(view_));
  else
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view_));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);
  gtkwin::events_connect(window_, wc.label, [this](const WindowEvent& event) {
    if (builder_.window_event) builder_.window_event(*this, event);
  });
  if (wc.drag_drop) {
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  }
  gtk_widget_realize(win);
  gtk_widget_show(GTK_WIDGET(view_));
  if (wc.visible) gtk_widget_show(win);
  return {};
}

void GtkApp::load_page() {
  std::string url = app_uri_prefix() + builder_.window.url;
  webkit_web_view_load_uri(view_, url.c_str());
}

}  // namespace

Status app_run(AppBuilder builder) {
  // The program name and the window class are the application id, so that docks and task bars
  // tie the window to the desktop entries (their StartupWMClass, or the entry of that name).
  if (!builder.identifier.empty()) g_set_prgname(builder.identifier.c_str());
  if (!display_start()) return fail("cannot open display");
  if (!builder.identifier.empty()) gdk_set_program_class(builder.identifier.c_str());

  auto app = std::make_unique<GtkApp>(std::move(builder));
  if (auto built = app->build(); !built) return fail(built.error());
  // The page's load starts before the setup: WebKit starts the page's process (and its sandbox)
  // from here, which takes longer than the setup, and the page can ask nothing of the shell
  // before the main loop runs, after the setup.
  app->load_page();
  if (app->builder().setup) {
    Status ok;
    try {
      ok = app->builder().setup(*app);
    } catch (const std::exception& e) {
      ok = fail(e.what());
    }
    if (!ok) return fail("setup failed: " + ok.error());
  }
  gtk_main();
  // The loop ended (the window was closed): the process ends with it, whatever still waits.
  app->end_process(app->exit_code());
}

}  // namespace hv
