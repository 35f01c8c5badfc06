// The pet's controller: the running action and its queue, entering and leaving, idle turns, sleep,
// the reactions to the page and to the user, and the gift. The frame loop calls `step` once per
// processed frame; the pointer handling calls `input`, `pointer` and `click`; timers and every
// outside fact come in through `BrainDeps`, so that tests drive it on a fake clock.
import { clamp, standX } from "../actions/curves";
import type { ActionParams, PetAction, PetState, PetWorld, Point } from "../types";
import { PET_CONFIG, type PetConfig, type PoolEntry, type PoolName } from "./config";
import { giftItem, giftOver, giftSpot, type Gift } from "./gifts";
import { ledgesOf, pet_home, wanderPlace, type WanderPlace } from "./home";
import type { PetMemory } from "./memory";
import { cardPoint, type PageView, type Rect } from "./page-view";
import { pet_pick, pet_resolve } from "./pick";
import { serverPhrase } from "./talk";
import { makeGestures, type GestureInput } from "./gestures";

export const LONG_AWAY_MS = 259_200_000;
const CUE_FRESH_MS = 3000;
const TRACK_EVERY_MS = 250;

export interface BrainDeps {
  s: PetState;
  mascot: boolean;
  view: PageView;
  memory: PetMemory;
  world: PetWorld;
  config?: PetConfig;
  /** The page's monotonic milliseconds. */
  now(): number;
  /** Milliseconds since 1970. */
  wall(): number;
  /** The local hour, 0..23. */
  hour(): number;
  random(): number;
  /** The design pixel. */
  P(): number;
  /** The season's decoration ("winter", ...) or null. */
  season(): string | null;
  /** Runs `cb` after `ms`; answers the function that cancels it. */
  after(ms: number, cb: () => void): () => void;
  /** The `petSeen` value read at mounting (0 when none). */
  seen: number;
  /** The player pet's saved place, or null (the mascot's lives in memory). */
  place(): Point | null;
  savePlace(p: Point): void;
  /** The page cue, or null. */
  cue(): { at: number; icon: string } | null;
  /** The figure was made. */
  hasFigure: boolean;
  /** The pointer is over the figure (the hit test finds a part). */
  overFigure(x: number, y: number): boolean;
  /** The foods a gift may be. */
  foods: readonly string[];
  /** Ends a hold and any pending press (leaving). */
  dropHold(): void;
  gone(): void;
  /** A gift shows up, moves or goes (null); `puff` when it vanishes or appears with a puff. */
  giftChanged(g: Gift | null, puff: boolean): void;
  /** Resolves a name (defaults to `pet_resolve` on the action table). */
  resolve?: (name: string, params: ActionParams | undefined) => PetAction | null;
  log?: (...args: unknown[]) => void;
}

const NIGHT = (h: number) => h >= 23 || h <= 5;
const uniform = (r: () => number, [a, b]: readonly [number, number]) => a + (b - a) * r();

export type Brain = ReturnType<typeof makeBrain>;

export function makeBrain(d: BrainDeps) {
  const s = d.s;
  const cfg = d.config ?? PET_CONFIG;
  const log = d.log ?? ((...a: unknown[]) => console.error(...a));
  const resolve = d.resolve ?? ((name: string, params: ActionParams | undefined) => pet_resolve(name, params, { s, world: d.world, emotes: cfg.emotes }));
  const kind = d.mascot ? "mascot" : "player";
  const mountedAt = d.now();

  let act: PetAction | null = null;
  let t = 0;
  let queue: string[] = [];
  let entered = false;
  let held = false;
  let bye = false;
  let disposed = false;
  let asleep = false;
  let stayUp: boolean | null = null;
  let lastInput = mountedAt;
  let lastMove = -Infinity;
  let nextIdle = mountedAt + cfg.timing.firstIdle * 1000;
  let gift: Gift | null = null;
  let fed: string | null = null;
  let lastGame = d.view.game();
  let lastCue = d.cue();
  let lastFocus: unknown = d.view.focus().el;
  let headClicks = 0;
  let lastHeadClick = -Infinity;
  const gestures = makeGestures();
  const timers = new Set<() => void>();

  const later = (ms: number, cb: () => void) => {
    const cancel = d.after(ms, () => {
      timers.delete(cancel);
      if (!disposed) cb();
    });
    timers.add(cancel);
  };
  const pick = (pool: PoolName, extra: PoolEntry[] = []) => pet_pick(cfg.pools[pool] ?? [], extra, d.random);

  const free = () => entered && !held && (!act || act.open === true);

  function endAct(): void {
    const a = act;
    act = null;
    asleep = false;
    if (!a) return;
    try {
      a.end?.(s);
    } catch (e) {
      log("pet act", a.id, e);
    }
    s.fx.draw = null;
    s.clip = null;
    s.item = null;
    s.em = null;
  }

  /** Starts a named action; a name that does not resolve changes nothing. */
  function pet_start(name: string, params?: ActionParams, keepQueue = false): boolean {
    const a = resolve(name, params);
    if (!a) return false;
    endAct();
    if (!keepQueue) queue = [];
    act = a;
    t = 0;
    return true;
  }

  function homeNow(): Point {
    const W = s.W;
    const H = s.H;
    const place = d.mascot ? d.memory.mascotPlace : d.place();
    const news = d.view.screen() === "home" ? d.view.news() : null;
    s.home = pet_home({ W, H, u: s.u, P: d.P(), mascot: d.mascot, screen: d.view.screen(), place, news });
    return s.home;
  }

  // The place is kept as fractions of the window, and only ever one where all of the pet shows.
  function savePlace(): void {
    const p = { x: clamp(standX(s.W, s.u, s.ax) / s.W, 0, 1), y: clamp(s.ay / s.H, 0, 1) };
    if (d.mascot) d.memory.mascotPlace = p;
    else d.savePlace(p);
  }

  // ---- Entering ------------------------------------------------------------------------------

  function enter(forced: string | null): void {
    if (bye || disposed) return;
    const home = homeNow();
    s.ax = home.x;
    s.ay = home.y;
    s.ox = 0;
    s.oy = 0;
    entered = true;
    d.memory.lastEntry[kind] = d.now();
    if (s.reduce && !forced) return;
    let name = forced;
    if (!name) {
      const mid = home.x >= s.W / 4 && home.x <= (3 * s.W) / 4;
      name = pick(mid ? "entryTop" : "entrySide", cfg.pools.entryAny)[0] ?? "pearl";
    }
    if (!pet_start(name) && name !== "pearl") pet_start("pearl");
  }

  function enterNow(): void {
    const last = d.memory.lastEntry[kind];
    enter(last > 0 && d.now() - last < 30_000 ? "pearl" : null);
  }

  function waitReady(): void {
    const screen = d.view.screen();
    const ready = d.mascot || screen !== "home" || (!d.view.intro() && d.view.cardShown());
    if (ready || d.now() - mountedAt >= 8000) later(d.mascot ? 0 : 350, enterNow);
    else later(120, waitReady);
  }
  later(900, waitReady);

  // ---- The end of an action ------------------------------------------------------------------

  function greet(): void {
    d.memory.greeted = true;
    const h = d.hour();
    if (d.seen > 0 && d.wall() - d.seen > LONG_AWAY_MS) {
      s.say("Давно тебя не было! Я скучал 💜", 3400);
      queue.unshift("yay");
    } else if (h >= 6 && h <= 10) {
      queue.unshift("stretch|Доброе утро!");
    } else if (NIGHT(h)) {
      s.say("Не спится?", 2600);
      queue.unshift("yawn");
    }
  }

  function finish(): void {
    const ended = act!;
    queue.unshift(...s.next);
    endAct();
    if (ended.kind === "entry" && !d.mascot && !d.memory.greeted) greet();
    nextIdle = d.now() + uniform(d.random, cfg.timing.afterAct) * 1000;
    if (ended.id.startsWith("exit:")) {
      s.hidden = true;
      entered = false;
      queue = [];
      if (bye) d.gone();
      else later(1500, () => !bye && enterNow());
      return;
    }
    while (queue.length > 0) {
      const [name, text] = queue.shift()!.split("|");
      let params: ActionParams | undefined;
      if ((name === "eat" || name === "diamond") && fed) {
        params = { item: fed };
        fed = null;
      } else if (text !== undefined) params = { text };
      if (pet_start(name, params, true)) break;
    }
  }

  function runAction(dt: number): void {
    const a = act!;
    t += dt;
    s.next = [];
    s.settle = false;
    let goOn = false;
    try {
      goOn = a.update(s, t, dt);
    } catch (e) {
      log("pet act", a.id, e);
    }
    if (s.settle) savePlace();
    if (!goOn && act === a) finish();
  }

  // ---- Idle turns and sleep --------------------------------------------------------------------

  function restartServer() {
    return d.view.profiles().find((p) => d.view.serverState(p) === "restart") ?? null;
  }

  function wanderTo(): WanderPlace | null {
    const onHome = d.view.screen() === "home";
    const ledges = onHome ? ledgesOf([d.view.news(), d.view.rot()], s.H, s.u, d.P()) : [];
    return wanderPlace({ ledges, pet: { x: s.ax, y: s.ay }, home: s.home, W: s.W, u: s.u, random: d.random });
  }

  /** The idle choice: its names and the first one's parameters. */
  function idleChoice(): { names: string[]; params?: ActionParams } {
    const extra: PoolEntry[] = [];
    if (d.season() === "winter") extra.push(["snowball", 1.6]);
    if (NIGHT(d.hour())) extra.push(["yawn", 1.2]);
    const fix = restartServer();
    if (fix) extra.push(["repair", 1.2]);
    const place = wanderTo();
    if (place) extra.push(["wander", 1.3]);
    const names = pick("idle", extra);
    if (names.length === 0) return { names: ["look"] };
    const first = names[0];
    if (first === "talk") {
      if (d.random() < 0.45) {
        const text = serverPhrase(d.view.profiles(), d.view.pings(), d.random);
        if (text) return { names, params: { text } };
      }
      return { names };
    }
    if (first === "repair" && fix) return { names, params: { text: fix.name } };
    if (first === "wander" && place) return { names, params: { target: { x: place.x, y: place.y }, sit: place.sit, hop: place.hop } };
    return { names };
  }

  function idleTurn(now: number): void {
    nextIdle = now + uniform(d.random, cfg.timing.idleEvery) * 1000;
    if (!gift && d.random() < cfg.timing.giftChance) {
      showGift();
      return;
    }
    const { names, params } = idleChoice();
    if (pet_start(names[0], params)) queue = names.slice(1);
  }

  function sleepCheck(now: number): boolean {
    const after = NIGHT(d.hour()) ? cfg.timing.sleepAfterNight : cfg.timing.sleepAfter;
    if (now - lastInput <= after * 1000) return false;
    if (stayUp === null) stayUp = d.random() < cfg.timing.stayUp;
    if (stayUp) return false;
    const name = pick("sleep")[0];
    if (name && pet_start(name)) {
      asleep = true;
      return true;
    }
    return false;
  }

  // ---- Gifts -------------------------------------------------------------------------------------

  function showGift(): void {
    const at = giftSpot(s.W, s.H, d.P(), s.u, { x: s.ax, y: s.ay }, d.random);
    gift = { item: giftItem(d.foods, d.random), x: at.x, y: at.y, age: 0, dragging: false };
    d.giftChanged(gift, true);
  }

  function giftStep(dt: number): void {
    if (!gift) return;
    gift.age += dt;
    if (giftOver(gift)) {
      gift = null;
      d.giftChanged(null, true);
      return;
    }
    if (gift.dragging && !act) {
      const dx = gift.x - s.ax;
      const dy = gift.y - (s.ay - 12 * s.u);
      if (Math.hypot(dx, dy) <= 70 * s.u) {
        s.want.laz = 2.5;
        s.want.raz = -2.5;
      }
    }
  }

  // ---- Triggers ----------------------------------------------------------------------------------

  function cueCheck(now: number): void {
    const c = d.cue();
    if (!c || c === lastCue || now - c.at > CUE_FRESH_MS || !free()) return;
    lastCue = c;
    if (c.icon === "sad") pet_start("sad", { text: "Ой… не получилось войти." });
    else if (pet_start("yay")) s.say("Готово!", 1800);
  }

  const throttled = (get: () => Point | null) => {
    let at = -Infinity;
    let last: Point | null = null;
    return () => {
      const now = d.now();
      if (now - at >= TRACK_EVERY_MS) {
        at = now;
        last = get();
      }
      return last;
    };
  };

  function gameCheck(): void {
    const g = d.view.game();
    if (g === lastGame) return;
    const was = lastGame;
    lastGame = g;
    if (d.mascot || !free()) return;
    if (g === "install:dl") {
      const uuid = d.view.gameServer();
      const name = d.view.profiles().find((p) => p.uuid === uuid)?.name ?? "";
      const track = throttled(() => {
        const r = d.view.card(uuid);
        return r ? cardPoint(r) : null;
      });
      pet_start("watch", { track, until: () => d.view.game() === "install:dl", text: `Качаем ${name}…` });
    } else if (g === "play:run" && was !== "play:run") pet_start("wave", { text: "Удачной игры!" });
    else if (g === "play:crash") pet_start("facepalm", { text: "Ой… игра упала. Подсказка — в карточке." });
    else if (g === "play:fail") pet_start("sad", { text: "Не запустилось… Подсказка — в карточке." });
  }

  function focusCheck(): void {
    const f = d.view.focus();
    if (f.el === lastFocus) return;
    // Covering ends by itself once the password field is left, with its line; the new field is
    // taken after that.
    if (act?.id === "cover" && f.kind !== "password") return;
    lastFocus = f.el;
    if (!d.mascot || !f.kind || !free()) return;
    if (f.kind === "password") pet_start("cover", { until: () => d.view.focus().kind === "password" });
    else {
      const track = throttled(() => {
        const b = d.view.focus().box;
        return b ? { x: b.left + b.width / 2, y: b.top + b.height / 2 } : null;
      });
      pet_start("eyeon", { track, until: () => d.view.focus().kind === "input" });
    }
  }

  function bragCheck(): void {
    if (d.mascot || d.memory.bragged || act || !entered || held || d.view.screen() !== "account") return;
    const v: Rect | null = d.view.viewer();
    if (!v || !(v.width > 0)) return;
    d.memory.bragged = true;
    pet_start("brag", { target: { x: v.left + v.width / 2, y: v.top + 0.45 * v.height } });
  }

  function welcomeCheck(): void {
    if (!d.mascot || act || !entered || held) return;
    const name = d.view.userName();
    if (d.memory.welcomed && !(name && name !== d.memory.welcomedName)) return;
    d.memory.welcomed = true;
    d.memory.welcomedName = name || null;
    if (name) {
      s.say(`Добро пожаловать, ${name}! 💜`, 3600);
      pet_start("joy");
    } else s.say("Добро пожаловать! 💜", 3600);
  }

  function gestureCheck(now: number, dt: number): void {
    const p = s.pointer();
    const g: GestureInput | null =
      !act && !held && p && now - lastMove <= 4000
        ? { p, over: d.overFigure(p.x, p.y), head: s.headTop(), center: s.center(), ay: s.ay, u: s.u }
        : null;
    const name = gestures.hover(g, now, dt);
    if (name) pet_start(name);
  }

  // ---- The frame -------------------------------------------------------------------------------

  /** One processed frame: the triggers, then the running action or the behaviour without one. */
  function step(dt: number): void {
    const now = d.now();
    giftStep(dt);
    gameCheck();
    focusCheck();
    cueCheck(now);
    if (act) {
      runAction(dt);
      return;
    }
    if (!entered || held) return;
    welcomeCheck();
    bragCheck();
    if (act) return;
    if (sleepCheck(now)) return;
    if (!s.reduce && now >= nextIdle) {
      idleTurn(now);
      if (act) return;
    }
    gestureCheck(now, dt);
  }

  // ---- Input ---------------------------------------------------------------------------------

  /** A pointer move, pointer press or key press. */
  function input(what: "move" | "press" | "key"): void {
    const now = d.now();
    lastInput = now;
    stayUp = null;
    if (what === "move") lastMove = now;
    if (asleep && act && what !== "press") {
      const names = pick("wake");
      if (names.length > 0 && pet_start(names[0])) queue = names.slice(1);
    }
  }

  /** Pointer moves for the circling gesture (window px, the page's ms). */
  function pointer(x: number, y: number, at: number): void {
    const ok = !act && s.lookOk && !held && !(gift?.dragging ?? false);
    if (gestures.circle(ok ? { x, y, at, c: s.center(), u: s.u } : null) && !act) pet_start("dizzy");
  }

  /** A press on the figure released without a drag. */
  function click(part: string): void {
    if (part === "head") {
      const now = d.now();
      headClicks = now - lastHeadClick <= 2500 && headClicks < 3 ? headClicks + 1 : 1;
      lastHeadClick = now;
      const sulking = act?.id === "sulk";
      if (pet_start("pet", { n: headClicks }) && sulking) queue = ["joy"];
    } else pet_start("joy");
  }

  /** The gift was dropped at a point: taken when it lands on the pet. */
  function giftDrop(x: number, y: number): boolean {
    if (!gift) return false;
    gift.dragging = false;
    gift.x = x;
    gift.y = y;
    const c = s.center();
    // Refused too while the pet leaves (eating would end the exit, and it would never go) and
    // while an action runs that must run to its end.
    const busy = bye || (act !== null && act.open !== true);
    if (Math.hypot(x - c.x, y - c.y) > 24 * s.u || !entered || held || busy) {
      d.giftChanged(gift, false);
      return false;
    }
    const item = gift.item;
    gift = null;
    d.giftChanged(null, false);
    fed = item;
    if (pet_start("yay")) queue = [item === "diamond" ? "diamond" : "eat"];
    else {
      queue = [];
      pet_start(item === "diamond" ? "diamond" : "eat", { item });
      fed = null;
    }
    return true;
  }

  // ---- Leaving -------------------------------------------------------------------------------

  function setBye(on: boolean): void {
    if (on === bye) return;
    bye = on;
    if (!on) return;
    if (!entered || s.hidden || s.reduce || !d.hasFigure) {
      d.gone();
      return;
    }
    d.dropHold();
    held = false;
    queue = [];
    endAct();
    s.oy = 0;
    const name = pick("exit")[0] ?? "exit:dig";
    if (!pet_start(name) && !pet_start("exit:dig")) {
      entered = false;
      d.gone();
    }
  }

  function dispose(): void {
    disposed = true;
    for (const cancel of [...timers]) cancel();
    timers.clear();
    endAct();
  }

  return {
    pet_start,
    step,
    input,
    pointer,
    click,
    giftDrop,
    setBye,
    dispose,
    /** Recomputes `home` from the window and the page (the loop calls it every 400 ms). */
    home: homeNow,
    /** The page came back from away: take the game state as it is, without reacting. */
    resync(): void {
      lastGame = d.view.game();
    },
    /** Ends the running action and empties the queue (a hold begins). */
    stop(): void {
      endAct();
      queue = [];
    },
    get act(): PetAction | null {
      return act;
    },
    get t(): number {
      return t;
    },
    get queue(): readonly string[] {
      return queue;
    },
    get entered(): boolean {
      return entered;
    },
    get held(): boolean {
      return held;
    },
    set held(v: boolean) {
      held = v;
    },
    get leaving(): boolean {
      return bye && entered;
    },
    get gift(): Gift | null {
      return gift;
    },
    /** The pet may be grabbed: entered, shown and no closed action runs. */
    mayGrab(): boolean {
      return entered && !s.hidden && (!act || act.open === true);
    },
  };
}
