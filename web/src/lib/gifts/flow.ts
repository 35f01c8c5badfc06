// Keeping the gifts current while a player is signed in: loads (forced, or at most once a minute),
// the pictures, the gift toasts, claims, and the timers that start at sign-in and end at sign-out.
// A generation number, raised by every start and stop, makes an answer that comes back after a
// sign-out harmless.
import type { ToastAction } from "../ui/toast-timer";
import { meantFor, PLACES, type Gift, type GiftState } from "./gifts.svelte";
import { claimOutcome, cooldownOver, parseTime, type ClaimAnswer } from "./rules";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export const LOAD_GAP_MS = 60_000;
export const RELOAD_MS = 600_000;
export const TICK_MS = 30_000;
export const TOAST_MS = 30_000;

export interface GiftDeps {
  state: GiftState;
  request(method: "lk.gifts" | "lk.image" | "lk.giftClaim", params: Record<string, unknown>): Promise<unknown>;
  signedIn(): boolean;
  /** The local wall clock in ms. */
  now(): number;
  /** Runs `cb` every `ms`; answers the function that stops it. */
  every(ms: number, cb: () => void): () => void;
  /** Calls `cb` on every window focus; answers the unsubscribe. */
  onFocus(cb: () => void): () => void;
  toast(kind: "info" | "ok" | "warn", title: string, text: string | null, action: ToastAction | null, ms: number | null): number;
  dropToast(id: number): void;
  tr: Translate;
  record(kind: string, data: Record<string, unknown>): void;
  openMail(): void;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const keyOf = (id: unknown): string => String(id);
/** A listed gift needs to be an object with an id to be shown, keyed and claimed. */
const isGift = (v: unknown): v is Gift => isObject(v) && (typeof v.id === "string" || typeof v.id === "number");

export function createGiftFlow(deps: GiftDeps) {
  const { state } = deps;
  let generation = 0;
  let lastLoad = -Infinity;
  let stopTimers: Array<() => void> = [];
  /** Gift id -> id of its toast; 0 once the toast is done. */
  const toasts = new Map<string, number>();

  const find = (id: unknown): Gift | undefined => state.list.find((g) => keyOf(g.id) === keyOf(id));

  function loadPictures(list: Gift[]) {
    for (const g of list) {
      const url = g.image;
      if (typeof url !== "string" || !url || url in state.images) continue;
      state.images[url] = "";
      deps.request("lk.image", { url }).then(
        (picture) => {
          // Only a picture carried in the answer itself is shown; anything else leaves the rune.
          if (typeof picture === "string" && picture.startsWith("data:")) state.images[url] = picture;
        },
        () => {},
      );
    }
  }

  function closeToast(key: string) {
    const id = toasts.get(key);
    if (id) deps.dropToast(id);
    toasts.set(key, 0);
  }

  function updateToasts() {
    for (const [key, id] of toasts) {
      if (id === 0) continue;
      const g = find(key);
      if (!g || g.state !== "available") closeToast(key);
    }
    for (const g of state.list) {
      const key = keyOf(g.id);
      if (g.state !== "available" || !meantFor(g, "launcher_toast") || toasts.has(key)) continue;
      const text = [g.text, g.gives].filter((t) => typeof t === "string" && t).join(" — ") || null;
      const action: ToastAction = { label: g.button || deps.tr("gift.take"), kind: "gold", run: () => void claim(g.id) };
      toasts.set(key, deps.toast("info", g.title || deps.tr("gift.title"), text, action, TOAST_MS));
    }
  }

  /** Loads the gifts; unless forced, at most once per minute. Failures leave the old list. */
  async function load(force = false): Promise<void> {
    if (!deps.signedIn()) return;
    const t = deps.now();
    if (!force && t - lastLoad < LOAD_GAP_MS) return;
    lastLoad = t;
    const mine = generation;
    let answer: unknown;
    try {
      answer = await deps.request("lk.gifts", { where: PLACES });
    } catch {
      return;
    }
    if (mine !== generation) return;
    const value = isObject(answer) && answer.ok === true && isObject(answer.value) ? answer.value : null;
    // The countdowns count from the moment the list arrived, not from the last tick: a wait read
    // against an older time would show longer than it is until the next tick.
    const arrived = deps.now();
    state.now = arrived;
    if (value) {
      const cabinet = parseTime(value.now);
      if (cabinet !== null) state.skew = cabinet - arrived;
    }
    state.list = value && Array.isArray(value.gifts) ? value.gifts.filter(isGift) : [];
    loadPictures(state.list);
    updateToasts();
  }

  /** Claims a gift; a gift that waits for a confirmed e-mail opens the e-mail window instead. */
  async function claim(id: string | number): Promise<void> {
    const key = keyOf(id);
    if (state.busy[key]) return;
    const g = find(key);
    if (!g) return;
    if (g.state === "locked" && g.why === "email") {
      deps.openMail();
      return;
    }
    const mine = generation;
    state.busy[key] = true;
    let answer: ClaimAnswer | null = null;
    try {
      const got = await deps.request("lk.giftClaim", { id: g.id });
      answer = isObject(got) ? got : {};
    } catch {
      answer = null;
    }
    // Signed out meanwhile: nothing of that player's claim reaches the page any more.
    if (mine !== generation) return;
    const outcome = claimOutcome(g, answer, deps.tr);
    // A cooldown the answer starts is counted from now, even when the load below fails.
    state.now = deps.now();
    Object.assign(g, outcome.change);
    if (answer) deps.record("gift", outcome.telemetry);
    if (outcome.mail) deps.openMail();
    if (outcome.toast) deps.toast(outcome.toast.kind, outcome.toast.title, outcome.toast.text, null, null);
    delete state.busy[key];
    closeToast(key);
    await load(true);
  }

  function tick() {
    state.now = deps.now();
    if (state.list.some((g) => cooldownOver(g, state.now, state.skew))) void load(false);
  }

  /** Ends the gifts of this sign-in: timers, focus listener, list, claims and toasts. */
  function stop() {
    generation += 1;
    for (const end of stopTimers) end();
    stopTimers = [];
    for (const id of toasts.values()) if (id) deps.dropToast(id);
    toasts.clear();
    state.list = [];
    state.busy = {};
  }

  /** Starts the gifts of a sign-in. */
  function start() {
    stop();
    generation += 1;
    state.now = deps.now();
    void load(true);
    stopTimers = [
      deps.every(RELOAD_MS, () => void load(true)),
      deps.every(TICK_MS, tick),
      deps.onFocus(() => void load(false)),
    ];
  }

  return { load, claim, start, stop };
}

export type GiftFlow = ReturnType<typeof createGiftFlow>;
