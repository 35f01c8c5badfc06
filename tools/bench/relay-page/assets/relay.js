// Drives the page-level relay benchmark from inside the real webview: boots the loopback peer
// as the core, then alternates blocks of two round trips, each awaited before the next starts:
//   bridge echo   invoke("bench_echo") answered at once on the main thread;
//   core link     invoke("core_send") with a request, awaited until its answer comes back as
//                 the event "core".
// The times are taken natively where the requests arrive (the shell for the echo, the peer for
// the core link); the page only drives and then asks the shell to print the figures.
if (window === window.top) run();

async function run() {
  const hv = window.__HV__;
  const cfg = await hv.invoke("bench_config");
  let waiting = null;
  await hv.listen("core", (e) => {
    const d = e.payload;
    if (waiting && d && typeof d === "object" && d.id === waiting.id) {
      const w = waiting;
      waiting = null;
      w.resolve();
    }
  });
  const connected = new Promise((resolve) => hv.listen("core-connected", () => resolve()));
  await hv.invoke("backend_start");
  await connected;

  const coreTrip = (id, m = "bench.ping") => new Promise((resolve, reject) => {
    waiting = { id, resolve };
    hv.invoke("core_send", { line: JSON.stringify({ id, m, p: {} }) }).catch(reject);
  });
  const echoTrip = (seq) => hv.invoke("bench_echo", { seq });

  // Ids and sequence numbers count up across the whole run; the first of each block starts a
  // new run of intervals, so only the trips within a block are timed.
  let next = 1;
  const block = async (which, n) => {
    for (let i = 0; i < n; i++) {
      const id = next++;
      if (which === 0) await echoTrip(id); else await coreTrip(id);
    }
  };
  try {
    for (const which of [0, 1]) await block(which, cfg.warmup);
    const done = [0, 0];
    for (let turn = 0; done[0] < cfg.lines || done[1] < cfg.lines; turn++) {
      for (let j = 0; j < 2; j++) {
        const which = (turn + j) % 2;
        const n = Math.min(cfg.block, cfg.lines - done[which]);
        if (n > 0) await block(which, n);
        done[which] += n;
      }
    }
    await coreTrip(next++, "bench.done");
    await hv.invoke("bench_done", { failure: "" });
  } catch (e) {
    await hv.invoke("bench_done", { failure: String(e) });
  }
}
