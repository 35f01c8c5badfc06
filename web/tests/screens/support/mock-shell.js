// Stands in for the page interface that the shell injects as window.__HV__: the same calls, with
// commands and core answers scripted by the test (window.__HV_SCENARIO__) and everything the page
// does recorded in window.__HV_MOCK__. Errors are plain texts, as the shell's are.
(() => {
  const scenario = window.__HV_SCENARIO__ || {};
  const commands = scenario.commands || {};
  const core = scenario.core || {};
  const methods = scenario.methods || [];
  const listeners = new Map();
  let connected = Boolean(scenario.hello);
  const mock = { calls: [], shown: 0, logs: [], violations: [], sent: [] };
  Object.defineProperty(window, "__HV_MOCK__", { value: mock });

  document.addEventListener("securitypolicyviolation", (e) =>
    mock.violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI }),
  );
  if (scenario.noFrames) {
    // A hidden WebKitGTK window: animation frames never run.
    window.requestAnimationFrame = () => 0;
  }

  function emit(event, payload) {
    for (const cb of Array.from((listeners.get(event) || new Map()).values())) cb({ event, payload });
  }
  mock.emit = emit;
  // A core connecting or dropping its link, as the shell reports it.
  mock.connect = (hello) => {
    connected = true;
    scenario.hello = hello;
    emit("core-connected", hello);
  };
  mock.disconnect = () => {
    connected = false;
    emit("core-disconnected", null);
  };

  function answerCore(line) {
    const request = JSON.parse(line);
    mock.sent.push(request);
    let answer = core[request.m];
    // A list answers in turn; its last answer stays.
    if (Array.isArray(answer)) answer = answer.length > 1 ? answer.shift() : answer[0];
    if (answer === undefined && !methods.includes(request.m)) answer = { err: "unknown method " + request.m };
    if (answer === undefined) return; // scripted to stay unanswered
    setTimeout(() => emit("core", Object.assign({ id: request.id }, answer)), answer.delayMs || 0);
  }

  async function invoke(cmd, args) {
    args = args === undefined ? {} : args;
    mock.calls.push({ cmd, args });
    if (cmd === "ui_log") mock.logs.push(args.msg);
    if (Object.prototype.hasOwnProperty.call(commands, cmd)) {
      let c = commands[cmd];
      // Answers chosen by one argument's value: { by: "url", answers: { value: answer }, else: answer }.
      if (c && c.by) c = Object.prototype.hasOwnProperty.call(c.answers, args[c.by]) ? c.answers[args[c.by]] : c.else;
      if (c && c.held) return new Promise((answer) => held.set(cmd, [...(held.get(cmd) || []), answer]));
      if (c && Object.prototype.hasOwnProperty.call(c, "err")) throw c.err;
      return c ? c.ok : null;
    }
    switch (cmd) {
      case "settings_load":
        return {};
      case "core_hello":
        if (!connected && scenario.raceHello) {
          // A core connects while the page asks: its event and this answer race each other.
          const race = scenario.raceHello;
          connected = true;
          scenario.hello = race.hello;
          if (race.order === "event-first") emit("core-connected", race.hello);
          else {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => emit("core-connected", race.hello);
            channel.port2.postMessage(null);
          }
        }
        return connected ? scenario.hello : null;
      case "core_send":
        if (!connected) throw "core is not connected";
        answerCore(args.line);
        return null;
      case "backend_start":
        if (scenario.startHello) {
          setTimeout(() => {
            connected = true;
            scenario.hello = scenario.startHello;
            emit("core-connected", scenario.startHello);
          }, 0);
        }
        return null;
      default:
        return null;
    }
  }

  // Commands scripted { held: true } wait until the test answers them, oldest first.
  const held = new Map();
  mock.release = (cmd, value) => {
    const waiting = held.get(cmd) || [];
    const answer = waiting.shift();
    if (answer) answer(value);
    return Boolean(answer);
  };

  function listen(event, cb) {
    if (!listeners.has(event)) listeners.set(event, new Map());
    const id = {};
    listeners.get(event).set(id, cb);
    return Promise.resolve(() => listeners.get(event).delete(id));
  }

  // As under a window manager: a maximise request returns at once, and the new state comes
  // with the resize the manager makes afterwards (the test sets the viewport for it). This
  // listener is added before the page's, so the page reads the new state on that resize.
  let maximized = false;
  let wanted = false;
  window.addEventListener("resize", () => (maximized = wanted));
  const record = (name, value) => () => {
    mock.calls.push({ cmd: "window." + name, args: {} });
    return Promise.resolve(value);
  };
  const windowApi = {
    show: () => {
      mock.shown += 1;
      return record("show", null)();
    },
    minimize: record("minimize", null),
    toggleMaximize: () => {
      wanted = !maximized;
      return record("toggleMaximize", null)();
    },
    startDragging: record("startDragging", null),
    isMaximized: () => record("isMaximized", maximized)(),
    onMoved: (cb) => listen("hv://window-moved", (e) => cb({ payload: e.payload })),
    onDragDropEvent: (cb) => listen("hv://drag-drop", (e) => cb({ payload: e.payload })),
  };

  Object.defineProperty(window, "__HV__", {
    value: Object.freeze({ invoke, listen, window: windowApi }),
    writable: false,
    configurable: false,
  });
})();
