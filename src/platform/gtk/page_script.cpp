/*
 * Builds the script that connects the page to the shell, from a fixed text with two placeholders.
 * In the page, calls go out as JSON text through WebKit's message handler, and events come back as
 * the answer to a wait call that is sent again after each batch. Calls and events thus share one
 * channel, and counters of received and dispatched events keep their order. The caller supplies
 * the secret that is sent with every message.
 */
#include "platform/gtk/page_script.hpp"

namespace hv {

namespace {
// Example of the ordering: a batch of three events arrives while nothing is pending, so `received`
// becomes 3 and the first event is dispatched at once, making `dispatched` 1. An answer to
// invoke() that arrives now registers a waiter with `upTo` 3 and resumes only after the third
// event has been handed out. An answer with "err" rejects with that value, one without "ok" gives
// null, and text that is no JSON object rejects with "bridge unavailable". Without the message
// handler listen() still registers callbacks, but invoke() rejects and no wait is sent. A second
// run in the same window returns early and leaves the first bridge in place.
constexpr const char* kScript = R"JS((() => {
  if (window.__HV__) return;
  const secret = "@SECRET@";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.hv;
  const listeners = new Map();
  let nextListener = 1;

  // Events come from the shell in batches: the JSON text of an array of [name, payload] pairs,
  // in the order they were sent, as the answer to the page's wait for events, which the page
  // sends again as soon as a batch is in. Each event is handed to its listeners in a task of its
  // own (the first of a batch at once, the rest through a message channel), so that whatever the
  // listeners of one event set off in promise continuations settles before the next event, as
  // if each had come on its own. An answer to invoke() that arrives behind events waits until
  // those have been handed out, so answers and events keep the shell's order.
  const pending = [];
  let head = 0;
  let received = 0;
  let dispatched = 0;
  let pumping = false;
  const waiters = [];
  const pump = new MessageChannel();

  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    for (const callback of Array.from(set.values())) {
      try { callback({ event, payload }); } catch (e) { console.error(e); }
    }
  }

  function step() {
    const item = pending[head];
    pending[head++] = undefined;
    if (head === pending.length) { pending.length = 0; head = 0; }
    dispatched++;
    dispatch(item[0], item[1]);
    while (waiters.length > 0 && waiters[0].upTo <= dispatched) waiters.shift().resolve();
    if (head < pending.length) pump.port2.postMessage(null);
    else pumping = false;
  }
  pump.port1.onmessage = step;

  // The events of one batch's text, or null when it holds none.
  function readBatch(text) {
    let batch;
    try { batch = JSON.parse(text); } catch (e) { return null; }
    return Array.isArray(batch) && batch.length > 0 ? batch : null;
  }

  function enqueue(batch) {
    for (const item of batch) pending.push(item);
    received += batch.length;
    if (!pumping) { pumping = true; step(); }
  }

  // The shell's answer to one message, as text. The shell sends it as the reply's error
  // message: a plain string, for which no script value has to be made in the shell's process.
  // A reply without one (the page is going away) gives null.
  function post(text) {
    return handler.postMessage(text).then(
      () => null,
      (e) => (e && typeof e.message === "string" ? e.message : null),
    );
  }

  // The wait for events. An answer without events (the shell let a newer wait take this one's
  // place, or dropped it) ends the loop, so that no two loops answer each other for ever. The
  // next wait is sent from a microtask queued behind what the batch's first event set off, so
  // that a call made at once in answer to an event (the next request of a page waiting on the
  // core, say) leaves first rather than behind the wait; events that come meanwhile queue in the
  // shell for that wait.
  const waitMessage = JSON.stringify({ secret, cmd: "@WAIT@", args: {} });
  function waitForEvents() {
    post(waitMessage).then((text) => {
      const batch = text === null ? null : readBatch(text);
      if (!batch) return;
      try { enqueue(batch); } finally { queueMicrotask(waitForEvents); }
    });
  }

  function eventsHandedOut() {
    if (dispatched >= received) return null;
    return new Promise((resolve) => waiters.push({ upTo: received, resolve }));
  }

  async function invoke(cmd, args) {
    if (!handler) throw "bridge unavailable";
    const text = await post(JSON.stringify({ secret, cmd, args: args === undefined ? {} : args }));
    const before = eventsHandedOut();
    if (before) await before;
    let answer;
    try { answer = JSON.parse(text); } catch (e) { answer = null; }
    if (answer === null || typeof answer !== "object") throw "bridge unavailable";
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
    value: Object.freeze({ invoke, listen, window: windowApi }),
    writable: false, configurable: false,
  });
  if (handler) waitForEvents();
})();)JS";
}  // namespace

// Fills the placeholders in a fresh copy of the template. The secret goes into a double-quoted
// JavaScript string as it stands, without escaping, so it must hold no quote, backslash or line
// break; one of these would change or break the whole script.
std::string page_script(const std::string& secret) {
  std::string s = kScript;
  // Each placeholder occurs once in the template, so the first match is the only one. Renaming one
  // there without changing the search here makes find() return npos, and replace() then throws
  // std::out_of_range.
  auto at = s.find("@SECRET@");
  // 8 is the length of "@SECRET@"; it must change together with the placeholder, or part of the
  // marker stays in the script or the text behind it is lost.
  s.replace(at, 8, secret);
  // Searched for only now, because the first replacement shifts what follows by the secret's
  // length minus 8: with a secret of 32 characters the marker lies 24 places further on.
  at = s.find("@WAIT@");
  // 6 is the length of "@WAIT@". The command comes from the shared constant, so the page and the
  // shell's side use the same name for the wait.
  s.replace(at, 6, kEventsWait);
  return s;
}

}  // namespace hv
