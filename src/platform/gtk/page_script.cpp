#include "platform/gtk/page_script.hpp"

namespace hv {

namespace {
constexpr const char* kScript = R"JS((() => {
  if (window.__HV__) return;
  const secret = "@SECRET@";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.hv;
  const listeners = new Map();
  let nextListener = 1;

  async function invoke(cmd, args) {
    if (!handler) throw "bridge unavailable";
    const text = await handler.postMessage(JSON.stringify({ secret, cmd, args: args === undefined ? {} : args }));
    const answer = JSON.parse(text);
    if (Object.prototype.hasOwnProperty.call(answer, "err")) throw answer.err;
    return answer.ok === undefined ? null : answer.ok;
  }

  function listen(event, callback) {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, callback);
    return Promise.resolve(() => {
      const set = listeners.get(event);
      if (set) set.delete(id);
    });
  }

  function emit(event, payloadText) {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (e) { return; }
    for (const callback of Array.from(set.values())) {
      try { callback({ event, payload }); } catch (e) { console.error(e); }
    }
  }

  const win = (op, args) => invoke("plugin:window|" + op, args || {});
  const windowApi = {
    show: () => win("show"),
    minimize: () => win("minimize"),
    toggleMaximize: () => win("toggle_maximize"),
    startDragging: () => win("start_dragging"),
    isMaximized: () => win("is_maximized"),
    onMoved: (cb) => listen("hv://window-moved", (e) => cb({ payload: e.payload })),
    onDragDropEvent: (cb) => listen("hv://drag-drop", (e) => cb({ payload: e.payload })),
  };

  Object.defineProperty(window, "__HV__", {
    value: Object.freeze({ invoke, listen, window: windowApi, __emit: emit }),
    writable: false, configurable: false,
  });
})();)JS";
}  // namespace

std::string page_script(const std::string& secret) {
  std::string s = kScript;
  auto at = s.find("@SECRET@");
  s.replace(at, 8, secret);
  return s;
}

}  // namespace hv
