// What the entries, exits and emote families need from the emote player and the particle layer's
// pictures, passed in as one kit so that the actions can be driven without either; and the
// machinery they share: waiting for emotes, walking in from an edge, emote poses, clearing up.
import type { Emote, EmotePose, EmoteProps, PetAction, PetActionKind, PetState, PetWorld } from "../types";
import { clamp, edgeX, entrySideOf } from "./curves";

/** A lazy emote: `get` starts the load on its first call and answers the record once it is there. */
export interface EmoteSource {
  get(): Emote | null;
  readonly failed: boolean;
}

export type Picture = CanvasImageSource;

export interface DrawOptions {
  mirror?: boolean;
  rot?: number;
  alpha?: number;
}

export type ChestPart = "closed" | "lid" | "body";

export interface PetKit {
  handle(id: string): EmoteSource;
  tick(e: Emote, seconds: number): number;
  playTime(id: string, e: Emote): number;
  /** The catalogue entry with its defaults. */
  props(id: string): EmoteProps;
  face(p: EmoteProps): number | null;
  item(name: string): Picture | null;
  chest(part: ChestPart): Picture | null;
  cart(): Picture | null;
  drawPicture(ctx: CanvasRenderingContext2D, img: Picture | null, x: number, y: number, w: number, h: number, o?: DrawOptions): void;
  drawRails(ctx: CanvasRenderingContext2D, x0: number, x1: number, y: number, u: number, f: number): void;
  drawPortal(ctx: CanvasRenderingContext2D, x: number, y: number, u: number, a: number, o: number, t: number): void;
  drawChain(ctx: CanvasRenderingContext2D, x: number, top: number, bottom: number, u: number): void;
}

export interface FullProps extends EmoteProps {
  hold: number;
  out: number;
  ground: NonNullable<EmoteProps["ground"]>;
  lift: number;
  move: number;
}

/** The catalogue entry of an emote with every default in place. */
export function propsOf(kit: PetKit, id: string): FullProps {
  const p = kit.props(id);
  return { ...p, hold: p.hold ?? 0.3, out: p.out ?? 0.4, ground: p.ground ?? "auto", lift: p.lift ?? 0.5, move: p.move ?? 14 };
}

/** The pose of an emote at a tick and weight, with its catalogue's ground rule and lift. */
export function emotePose(kit: PetKit, id: string, pack: Emote, tick: number, w: number, noYaw = false): EmotePose {
  const p = propsOf(kit, id);
  const pose: EmotePose = { pack, tick, w: clamp(w, 0, 1), ground: p.ground, lift: p.lift };
  if (noYaw) pose.noYaw = true;
  return pose;
}

/** Waits for a set of emotes: "wait" while one has no record, "failed" on a failure or past the limit. */
export class EmoteWait {
  readonly packs: Record<string, Emote> = {};
  private handles: [string, EmoteSource][];
  private ready = false;
  /** The action's time at which the last emote arrived, less one frame. */
  t0 = 0;

  constructor(kit: PetKit, ids: string[], private limit: number) {
    this.handles = ids.map((id) => [id, kit.handle(id)]);
  }

  poll(t: number, dt: number): "wait" | "ready" | "failed" {
    if (this.ready) return "ready";
    let missing = false;
    for (const [id, h] of this.handles) {
      if (this.packs[id]) continue;
      const e = h.get();
      if (e) this.packs[id] = e;
      else if (h.failed) return "failed";
      else missing = true;
    }
    if (missing) return t >= this.limit ? "failed" : "wait";
    this.ready = true;
    this.t0 = t - dt;
    return "ready";
  }
}

/** Clears what an action may have put into shared state. */
export function clearShared(s: PetState): void {
  s.fx.draw = null;
  s.clip = null;
  s.item = null;
  s.em = null;
  s.em2 = null;
  s.prop = null;
  s.oy = 0;
}

/** Puts the pet at home, shown, with no offset. */
export function atHome(s: PetState): void {
  s.ax = s.home.x;
  s.ay = s.home.y;
  s.ox = 0;
  s.oy = 0;
  s.hidden = false;
}

/** One frame of an action's own story, on its own clock (`lt`, from the moment its emotes are there). */
export type Step = (s: PetState, lt: number, dt: number, packs: Record<string, Emote>) => boolean;

export interface ActionPlan {
  id: string;
  kind: PetActionKind;
  open?: boolean;
  /** Emotes the action needs before it starts. */
  emotes?: string[];
  /** Seconds to wait for them. */
  limit?: number;
  /** What the pet does while it waits (default by kind: entries hide, the rest stand). */
  waiting?: (s: PetState) => void;
  /** On a failed load: the pet's last frame (default by kind); answer true to go on without the emotes. */
  failed?: (s: PetState) => boolean;
  step: Step;
  end?: (s: PetState) => void;
}

const isExit = (id: string): boolean => id.startsWith("exit:");

/** Builds an action that waits for its emotes the way its kind does, then runs its steps. */
export function makeAction(kit: PetKit, a: ActionPlan): PetAction {
  const exit = isExit(a.id);
  const wait = new EmoteWait(kit, a.emotes ?? [], a.limit ?? (exit ? 3 : 5));
  let gaveUp = false;
  let shown = false;
  const action: PetAction = {
    id: a.id,
    kind: a.kind,
    update(s, t, dt) {
      if (!gaveUp) {
        const st = wait.poll(t, dt);
        if (st === "wait") {
          if (a.waiting) a.waiting(s);
          else if (a.kind === "entry") {
            atHome(s);
            s.hidden = true;
          }
          return true;
        }
        if (st === "failed") {
          if (a.failed) {
            if (!a.failed(s)) return false;
            gaveUp = true;
            wait.t0 = t - dt;
          } else {
            if (a.kind === "entry") atHome(s);
            else if (exit) s.hidden = true;
            return false;
          }
        }
      }
      if (!shown && a.kind === "entry") {
        // The pet appears in its entry's first pose, not easing out of whatever it last showed.
        shown = true;
        s.snap = true;
      }
      return a.step(s, t - wait.t0, dt, wait.packs);
    },
    end(s) {
      a.end?.(s);
      clearShared(s);
    },
  };
  if (a.open) action.open = true;
  return action;
}

/** Where a walk-in from `x0` to home stands after `lt` s at `speed` px/s. */
export function walkTo(s: PetState, x0: number, lt: number, speed: number): { x: number; covered: number; dist: number; dir: -1 | 1; done: boolean } {
  const dist = Math.abs(s.home.x - x0);
  const dir: -1 | 1 = s.home.x >= x0 ? 1 : -1;
  const covered = Math.min(dist, Math.max(0, speed * lt));
  return { x: x0 + dir * covered, covered, dist, dir, done: covered >= dist };
}

/** The entry side and where an entry from `d` beyond that edge starts, fixed on first use. */
export class EntryStart {
  side: -1 | 1 = 1;
  x0 = 0;
  private set = false;
  constructor(private w: PetWorld, private d: (u: number) => number, private opposite = false) {}
  fix(s: PetState): this {
    if (!this.set) {
      this.set = true;
      this.side = entrySideOf(s, () => this.w.random());
      this.x0 = edgeX(s, this.opposite ? (-this.side as -1 | 1) : this.side, this.d(s.u));
    }
    return this;
  }
}
