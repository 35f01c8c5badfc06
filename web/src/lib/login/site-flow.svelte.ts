// Sign-in by approving a short code on the site. The page gets a device code from the core, opens
// the site's page, shows the user code and polls the core until the site approves, declines or
// the code runs out; an approval becomes a sign-in with one step of type "site".
//
// Every answer is checked against the generation it was asked under: a reset (a new start,
// another way, the login screen going away) makes whatever is still on its way harmless.

export type SiteStatus = "idle" | "starting" | "waiting" | "approved" | "denied" | "expired" | "error";

export interface SiteSignIn {
  status: SiteStatus;
  userCode: string;
  verifyUrl: string;
  expiresAt: number;
  error: string;
}

export interface SiteStartAnswer {
  deviceCode: string;
  userCode: string;
  verifyUrl: string;
  interval?: number;
  expiresIn?: number;
}

export interface SitePollAnswer {
  status: string;
  interval?: number;
}

export interface SiteDeps {
  start(client: string): Promise<SiteStartAnswer>;
  poll(deviceCode: string): Promise<SitePollAnswer>;
  submitLogin(login: string | null, steps: { type: string; value: string }[]): Promise<string | null>;
  openUrl(url: string): Promise<unknown>;
  showWindow(): Promise<unknown>;
  record(kind: string, data: Record<string, unknown>): void;
  /** "HALVOREN " and the shell version. */
  client(): string;
  now(): number;
  after(ms: number, cb: () => void): () => void;
  /** Calls back on a window focus or the page becoming visible; answers the remover. */
  onWake(cb: () => void): () => void;
}

export const FIRST_INTERVAL_MS = 3_000;
export const MIN_INTERVAL_S = 2;
export const MAX_SLOWED_MS = 30_000;
export const MIN_LIFE_S = 30;
export const DEFAULT_LIFE_S = 600;
export const FAILURES_TO_END = 3;

export const SLOW_DOWN = "hv.auth.device.slow_down";
export const DEVICE_PENDING = "hv.auth.device.pending";
export const DEVICE_DENIED = "hv.auth.device.denied";
export const DEVICE_EXPIRED = "hv.auth.device.expired";

function failureText(e: unknown): string {
  if (typeof e === "string") return e || "error";
  if (e instanceof Error) return e.message || "error";
  return e === null || e === undefined ? "error" : String(e);
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function initialSite(): SiteSignIn {
  return { status: "idle", userCode: "", verifyUrl: "", expiresAt: 0, error: "" };
}

export function createSiteSignIn(deps: SiteDeps) {
  const site: SiteSignIn = $state(initialSite());
  let deviceCode = "";
  let intervalMs = FIRST_INTERVAL_MS;
  let generation = 0;
  let cancelTimer: (() => void) | null = null;
  let cancelExpiry: (() => void) | null = null;
  let removeWake: (() => void) | null = null;
  let inFlight = false;
  let failures = 0;

  function stopTimer() {
    cancelTimer?.();
    cancelTimer = null;
  }

  function stopExpiry() {
    cancelExpiry?.();
    cancelExpiry = null;
  }

  // The code runs out at `expiresAt` on its own timer: a poll that never answers cannot hold the
  // flow in "waiting" with the countdown at 0:00.
  function armExpiry() {
    stopExpiry();
    const gen = generation;
    cancelExpiry = deps.after(Math.max(0, site.expiresAt - deps.now()), () => {
      cancelExpiry = null;
      if (gen === generation && site.status === "waiting") end("expired");
    });
  }

  function stopWake() {
    removeWake?.();
    removeWake = null;
  }

  function listen() {
    if (!removeWake) removeWake = deps.onWake(wake);
  }

  function schedule() {
    stopTimer();
    const gen = generation;
    cancelTimer = deps.after(intervalMs, () => {
      cancelTimer = null;
      if (gen === generation) void poll();
    });
  }

  function end(status: "denied" | "expired" | "error", text = "") {
    stopTimer();
    stopExpiry();
    stopWake();
    inFlight = false;
    site.status = status;
    site.error = status === "error" ? text : `hv.auth.device.${status}`;
    deps.record("login.site", status === "error" ? { step: "error", error: text } : { step: status });
  }

  function reset() {
    generation += 1;
    stopTimer();
    stopExpiry();
    stopWake();
    deviceCode = "";
    intervalMs = FIRST_INTERVAL_MS;
    inFlight = false;
    failures = 0;
    Object.assign(site, initialSite());
  }

  async function start(open: boolean): Promise<void> {
    reset();
    const gen = generation;
    site.status = "starting";
    let answer: SiteStartAnswer;
    try {
      answer = await deps.start(deps.client().trim());
    } catch (e) {
      if (gen === generation) end("error", failureText(e));
      return;
    }
    if (gen !== generation) return;
    if (!isRecord(answer)) {
      end("error", "error");
      return;
    }
    deviceCode = String(answer.deviceCode ?? "");
    intervalMs = Math.max(MIN_INTERVAL_S, Number(answer.interval) || 3) * 1000;
    site.status = "waiting";
    site.userCode = String(answer.userCode ?? "");
    site.verifyUrl = String(answer.verifyUrl ?? "");
    site.expiresAt = deps.now() + Math.max(MIN_LIFE_S, Number(answer.expiresIn) || DEFAULT_LIFE_S) * 1000;
    deps.record("login.site", { step: "start" });
    listen();
    if (open && site.verifyUrl) deps.openUrl(site.verifyUrl).catch(() => {});
    armExpiry();
    schedule();
  }

  /** Opens the site's page again (the view keeps the button busy while approved). */
  function again(): void {
    if (site.verifyUrl && site.status === "waiting") deps.openUrl(site.verifyUrl).catch(() => {});
  }

  async function poll(): Promise<void> {
    if (site.status !== "waiting" || inFlight) return;
    stopTimer();
    if (deps.now() >= site.expiresAt) {
      end("expired");
      return;
    }
    const gen = generation;
    inFlight = true;
    let answer: SitePollAnswer;
    try {
      answer = await deps.poll(deviceCode);
    } catch (e) {
      if (gen !== generation || site.status !== "waiting") return;
      inFlight = false;
      const text = failureText(e);
      if (text === SLOW_DOWN) {
        intervalMs = Math.min(intervalMs * 2, MAX_SLOWED_MS);
      } else if (++failures >= FAILURES_TO_END) {
        end("error", text);
        return;
      }
      schedule();
      return;
    }
    if (gen !== generation || site.status !== "waiting") return;
    inFlight = false;
    failures = 0;
    const next = Number(answer?.interval);
    if (next > 0) intervalMs = Math.max(MIN_INTERVAL_S, next) * 1000;
    const status = answer?.status;
    if (status === "pending") schedule();
    else if (status === "approved") await finish(gen);
    else if (status === "denied") end("denied");
    else end("expired");
  }

  async function finish(gen: number): Promise<void> {
    stopTimer();
    stopExpiry();
    stopWake();
    site.status = "approved";
    deps.record("login.site", { step: "approved" });
    deps.showWindow().catch(() => {});
    const failure = await deps.submitLogin(null, [{ type: "site", value: deviceCode }]).catch((e: unknown) => failureText(e));
    if (gen !== generation || failure === null) return;
    if (failure === DEVICE_PENDING) {
      if (deps.now() >= site.expiresAt) return end("expired");
      site.status = "waiting";
      listen();
      armExpiry();
      schedule();
    } else if (failure === DEVICE_DENIED) end("denied");
    else if (failure === DEVICE_EXPIRED) end("expired");
    else end("error", failure);
  }

  function wake(): void {
    if (site.status === "waiting" && !inFlight) void poll();
  }

  return { site, start, again, poll, reset };
}

export type SiteFlow = ReturnType<typeof createSiteSignIn>;

/** The time left as minutes and two-digit seconds, never below 0:00. */
export function timeLeft(expiresAt: number, now: number): string {
  const s = Math.max(0, Math.ceil((expiresAt - now) / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}
