// The look of each server card: the core's looks first, then the profile's own colour and emblem
// with the table of known servers, then a generated hue. Generated hues are spread around the
// colour circle so that neighbouring cards differ from each other and from the brand's spark.
import { app } from "../app.svelte";
import { hueOf, rampOf, serverLook, usableEmblem, type CardLook } from "../design/looks";
import { role } from "../design/roles";
import type { Profile } from "../protocol";
import { coreEmblemAdd, emblemColor, emblemRequest, emblemsAnswered, type CoreEmblem } from "./state.svelte";

type Props = Record<string, unknown>;

interface CoreLook {
  colors?: unknown;
  emblem?: unknown;
}

const COLOUR = /^#[0-9a-f]{6}$/i;

const propsOf = (p: Profile): Props =>
  p.properties && typeof p.properties === "object" ? (p.properties as Props) : {};
const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** The core's look of a profile from the launcher settings, or an empty one. */
function coreLook(p: Profile): CoreLook {
  const all = app.launcher.coreLooks;
  const own = all && typeof all === "object" ? (all as Record<string, unknown>)[p.uuid] : undefined;
  return own && typeof own === "object" ? (own as CoreLook) : {};
}

/** The core's three colours of a profile, when it gave exactly three. */
function coreColours(p: Profile): string[] | null {
  const c = coreLook(p).colors;
  return Array.isArray(c) && c.length === 3 && c.every((x) => typeof x === "string" && COLOUR.test(x)) ? [...c] : null;
}

/** A hue 0..359 from a text (32-bit FNV-1a). */
export function uuidHue(s: string): number {
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619);
  return (h >>> 0) % 360;
}

/** The accent colour of the profile's own picture when its colour is "logo", else null. */
export function logoColor(p: Profile): string | null {
  if (coreColours(p)) return null;
  const props = propsOf(p);
  const em = text(props["hv.emblem"]);
  if (props["hv.color"] !== "logo" || !em.startsWith("https:")) return null;
  return emblemColor(em);
}

/** The emblem of a profile's look: the core's code or sheets, else its own or the table's. */
export function lookEmblem(p: Profile): string | null {
  const em = coreLook(p).emblem;
  if (em && typeof em === "object") {
    const o = em as Record<string, unknown>;
    if (typeof o.code === "string" && o.code) return o.code;
    if (typeof o.src === "string" && o.src.startsWith("https:")) return coreEmblemAdd(o as unknown as CoreEmblem);
  }
  return serverLook(p.name, propsOf(p), -1).em;
}

const bySortIndex = (list: readonly Profile[]) =>
  [...list].sort((a, b) => (a.sortIndex ?? 0) - (b.sortIndex ?? 0));

/** Distance of two hues around the circle. */
export function hueDistance(a: number, b: number): number {
  const d = Math.abs(a - b) % 360;
  return Math.min(d, 360 - d);
}

/** The looks of a profile list, the generated hues spread apart. */
export function spreadLooks(profiles: readonly Profile[]): Map<string, CardLook> {
  const looks = new Map<string, CardLook>();
  const taken: number[] = [hueOf(role("spark-1"))];
  const pending: Profile[] = [];
  for (const p of bySortIndex(profiles)) {
    const core = coreColours(p);
    if (core) {
      looks.set(p.uuid, { id: p.uuid, em: lookEmblem(p), ramp: core });
      taken.push(hueOf(core[1]));
      continue;
    }
    if (propsOf(p)["hv.color"] === "logo") {
      pending.push(p);
      continue;
    }
    const ramp = serverLook(p.name, propsOf(p), -1).ramp;
    if (ramp) {
      looks.set(p.uuid, { id: p.uuid, em: lookEmblem(p), ramp });
      taken.push(hueOf(ramp[1]));
    } else pending.push(p);
  }
  const wanted = Math.max(16, Math.min(40, 300 / (taken.length + pending.length)));
  const gap = (h: number) => Math.min(...taken.map((t) => hueDistance(h, t)));
  const logos = new Map(pending.map((p) => [p.uuid, logoColor(p)]));
  pending.sort((a, b) => {
    const la = logos.get(a.uuid) ? 0 : 1;
    const lb = logos.get(b.uuid) ? 0 : 1;
    if (la !== lb) return la - lb;
    return a.uuid < b.uuid ? -1 : a.uuid > b.uuid ? 1 : 0;
  });
  for (const p of pending) {
    const logo = logos.get(p.uuid);
    const start = logo ? Math.round(hueOf(logo)) : uuidHue(p.uuid);
    const need = logo ? Math.min(wanted, 14) : wanted;
    let chosen = -1;
    for (let y = 0; y <= 180 && chosen < 0; y++) {
      for (const h of [(start + y) % 360, (start - y + 360) % 360]) {
        if (gap(h) >= need) {
          chosen = h;
          break;
        }
      }
    }
    if (chosen < 0) {
      let best = -1;
      for (let h = 0; h < 360; h++) {
        const g = gap(h);
        if (g > best) {
          best = g;
          chosen = h;
        }
      }
    }
    taken.push(chosen);
    looks.set(p.uuid, { id: p.uuid, em: lookEmblem(p), ramp: rampOf(chosen) });
  }
  return looks;
}

let memo: { key: string; map: Map<string, CardLook> } | null = null;

function memoKey(list: readonly Profile[]): string {
  return list
    .map((p) => {
      const props = propsOf(p);
      return [p.uuid, p.name, text(props["hv.color"]), text(props["hv.emblem"]), logoColor(p) ?? "", JSON.stringify(coreLook(p))].join("|");
    })
    .join(",");
}

/** The card look of a profile, spread against the current profile list. */
export function lookOf(p: Profile): CardLook {
  const list = bySortIndex(app.profiles);
  const key = memoKey(list);
  if (!memo || memo.key !== key) memo = { key, map: spreadLooks(list) };
  const hit = memo.map.get(p.uuid);
  if (hit) return hit;
  const ramp = coreColours(p) ?? serverLook(p.name, propsOf(p), -1).ramp ?? rampOf(uuidHue(p.uuid));
  return { id: p.uuid, em: lookEmblem(p), ramp };
}

/** Forgets the memo of looks (for tests). */
export function looksReset(): void {
  memo = null;
}

/**
 * Starts the requests of the pictures these servers' cards draw, ahead of the cards, so that the
 * answers can come in before the cards are first painted. On a busy machine the page takes the
 * shell's answers late while the home screen's entrance plays; a card that asked only when it was
 * drawn showed its sigil for seconds.
 */
export function emblemsAsk(profiles: readonly Profile[]): Promise<void> {
  const asked: string[] = [];
  for (const p of profiles) {
    const em = lookOf(p).em;
    if (em && usableEmblem(em) && /^https:/i.test(em)) {
      emblemRequest(em);
      asked.push(em);
    }
  }
  return emblemsAnswered(asked);
}
