/*
 * Lists the top-level windows of an X11 display with their process id, size and visibility. The
 * constructor connects and looks up the root window and two property names; x11_window_source
 * hands the object out only if that left it usable. For each child of the root, top_windows
 * measures the outer window and searches inside it for the client window that carries the process
 * id.
 */
#include "platform/x11_windows.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace hv {
namespace {

// Owns a reply that xcb allocated with malloc and the caller must free. It must not be copied, as
// both copies would free the same pointer.
template <class T>
struct Reply {
  T* p = nullptr;
  ~Reply() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

class X11Windows final : public WindowSource {
 public:
  X11Windows() {
    // xcb_connect returns an object even on failure, so errors are asked for separately and the
    // destructor disconnects in either case.
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_)) return;
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    auto screen = xcb_setup_roots_iterator(setup);
    if (screen.rem == 0) return;
    root_ = screen.data->root;
    pid_atom_ = atom("_NET_WM_PID");
    wm_state_atom_ = atom("WM_STATE");
  }
  bool usable() const { return conn_ && !xcb_connection_has_error(conn_) && root_ != XCB_NONE; }
  ~X11Windows() override {
    if (conn_) xcb_disconnect(conn_);
  }

  Result<std::vector<TopWindow>> top_windows() override {
    // Without the _NET_WM_PID atom no window could be matched to a process, so this is an error
    // and not an empty list.
    if (!conn_ || xcb_connection_has_error(conn_) || root_ == XCB_NONE || pid_atom_ == XCB_NONE)
      return fail("no X11 display");
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr)};
    if (!tree) return fail("the window tree cannot be read");
    const xcb_window_t* kids = xcb_query_tree_children(tree.p);
    int n = xcb_query_tree_children_length(tree.p);
    std::vector<TopWindow> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      TopWindow w;
      if (!describe(kids[i], w)) continue;  // a window that went away or cannot be read
      out.push_back(w);
    }
    return out;
  }

 private:
  xcb_atom_t atom(std::string_view name) {
    // The argument 1 means only if it exists: a name that no client has registered yet gives
    // XCB_NONE and is not created.
    Reply<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr)};
    return r ? r->atom : XCB_NONE;
  }

  bool viewable(xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr)};
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  std::optional<std::uint32_t> pid_of(xcb_window_t w) {
    Reply<xcb_get_property_reply_t> p{
        xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, pid_atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
    // A process id is a single 32-bit value; a missing property or one of another shape counts as
    // no id.
    if (!p || p->format != 32 || xcb_get_property_value_length(p.p) < 4) return std::nullopt;
    std::uint32_t v;
    std::memcpy(&v, xcb_get_property_value(p.p), 4);
    return v;
  }

  bool has_wm_state(xcb_window_t w) {
    // Asks for zero bytes of the value, since the type alone tells whether the property is there.
    Reply<xcb_get_property_reply_t> p{
        xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, wm_state_atom_, XCB_ATOM_ANY, 0, 0), nullptr)};
    return p && p->type != XCB_NONE;
  }

  // The client window of a top-level window: itself when it carries a pid or WM_STATE, else
  // the first such window a little way down inside a manager's frame.
  std::optional<xcb_window_t> client_of(xcb_window_t w, int depth) {
    if (pid_of(w) || (wm_state_atom_ != XCB_NONE && has_wm_state(w))) return w;
    if (depth == 0) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr)};
    if (!tree) return std::nullopt;
    const xcb_window_t* kids = xcb_query_tree_children(tree.p);
    int n = xcb_query_tree_children_length(tree.p);
    // X lists children from bottom to top, so counting down tries the topmost first.
    for (int i = n - 1; i >= 0; --i)
      if (auto c = client_of(kids[i], depth - 1)) return c;
    return std::nullopt;
  }

  bool describe(xcb_window_t top, TopWindow& out) {
    Reply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, top), nullptr)};
    if (!g) return false;
    // X reports the size without the border: 800 wide with a border of 2 gives 804.
    out.width = g->width + 2u * g->border_width;
    out.height = g->height + 2u * g->border_width;
    out.visible = viewable(top);
    // Depth 3 checks the window itself and up to three levels below it.
    auto client = client_of(top, 3);
    if (client) {
      // May stay empty, since a client can also be recognised by WM_STATE alone.
      out.pid = pid_of(*client);
      // A client inside a frame is viewable only when both are mapped.
      if (*client != top) out.visible = out.visible && viewable(*client);
    }
    return true;
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t pid_atom_ = XCB_NONE;
  xcb_atom_t wm_state_atom_ = XCB_NONE;
};

}  // namespace

std::unique_ptr<WindowSource> x11_window_source() {
  auto source = std::make_unique<X11Windows>();
  if (!source->usable()) return nullptr;
  return source;
}

}  // namespace hv
