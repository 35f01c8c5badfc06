// The window is created hidden; the page shows it once it can draw. WebKitGTK runs no animation
// frame while the window is hidden, so a timer stands in for the first frame: whichever comes
// first shows the window and then tells the shell the page is ready. The timer asks for no delay
// of its own: the page's first frame comes only once the window is shown, so a wait here only
// put that frame off (by 40 ms of the start, measured).

export interface RevealDeps {
  show(): Promise<unknown>;
  ready(): Promise<unknown>;
  log(msg: string): void;
  frame(cb: () => void): void;
  after(ms: number, cb: () => void): void;
  /**
   * Whether the page shows the window at all; the timers start before this is known, so that a
   * slow answer does not add to the start. False leaves showing and reporting to the caller.
   */
  wanted?: Promise<boolean>;
}

/** How long the page waits for an animation frame before it shows the window anyway. */
export const REVEAL_FALLBACK_MS = 0;
/** The second `shell_ready`, for a shell that missed the first. */
export const READY_AGAIN_MS = 5000;

/**
 * Shows the window in the first frame, or at the timer when no frame comes, then reports ready.
 * The promise resolves once both requests are sent, or at once when the window is not to be
 * shown: the shell answers requests in the order they come, so whatever the page asks after that
 * (the boot's settings, its log lines) no longer waits in front of the window (13 ms of the start,
 * measured).
 */
export function revealWindow(deps: RevealDeps): Promise<void> {
  const ready = () =>
    deps.ready().catch((e: unknown) => deps.log(`shell_ready failed: ${typeof e === "string" ? e : String(e)}`));
  const wanted = deps.wanted ?? Promise.resolve(true);
  let sent!: () => void;
  const done = new Promise<void>((resolve) => (sent = resolve));
  wanted.then(
    (w) => w || sent(),
    () => {},
  );
  let shown = false;
  const reveal = async () => {
    if (shown) return;
    shown = true;
    if (!(await wanted.catch(() => true))) return;
    // The shell takes the two requests in the order they are sent, so the report follows the
    // window's showing without waiting for its answer: that answer came only once the shell and
    // the page had got through the window's first drawing, which put the report off by 70 to
    // 230 ms of the start.
    const showing = deps.show().catch(() => {
      // The shell shows the window itself when the page never does.
    });
    const reported = ready();
    sent();
    await Promise.all([showing, reported]);
  };
  deps.frame(reveal);
  deps.after(REVEAL_FALLBACK_MS, reveal);
  deps.after(READY_AGAIN_MS, () => void wanted.then((w) => w && ready(), () => ready()));
  return done;
}
