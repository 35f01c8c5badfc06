// The core's answers and pushes read into the shapes the page relies on, once, where they enter the
// page: every entry of a list that cannot be read (not an object, no usable id, an id seen before)
// is dropped and counted, members of the wrong type are removed, and a name that came as a number
// becomes its text. Screens and flows can then read what is left without guarding every member.
import type { CoreMethod, CorePush } from "./protocol";

type Obj = Record<string, unknown>;

/** Counts what a reader dropped; the core client logs it. */
export interface Dropped {
  n: number;
}

const isObject = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);

/** A text member: a string as it is, a finite number as its text, anything else unreadable. */
export function textOf(v: unknown): string | undefined {
  if (typeof v === "string") return v;
  if (typeof v === "number" && Number.isFinite(v)) return String(v);
  return undefined;
}

/** Copies the object, keeping each named member only when `ok` reads it (into what it answers). */
function members(o: Obj, names: readonly string[], read: (v: unknown) => unknown): Obj {
  const out: Obj = { ...o };
  for (const name of names) {
    if (!Object.hasOwn(out, name)) continue;
    const v = read(out[name]);
    if (v === undefined) delete out[name];
    else out[name] = v;
  }
  return out;
}

const finite = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const bool = (v: unknown) => (typeof v === "boolean" ? v : undefined);
const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x) => typeof x === "string") : undefined);

/** A map keeping only the values `read` accepts; what is no object is left to its reader. */
function mapOf(v: unknown, read: (x: unknown) => unknown, dropped: Dropped): unknown {
  if (!isObject(v)) return v;
  const out: Obj = {};
  for (const [k, x] of Object.entries(v)) {
    const r = read(x);
    if (r === undefined) dropped.n += 1;
    else out[k] = r;
  }
  return out;
}

/** The objects of a list whose key `idOf` reads, each key once; other values are left as they are. */
function listOf(v: unknown, dropped: Dropped, read: (o: Obj) => Obj | null, idOf?: (o: Obj) => string | undefined): unknown {
  if (!Array.isArray(v)) return v;
  const seen = new Set<string>();
  const out: Obj[] = [];
  for (const x of v) {
    const o = isObject(x) ? read(x) : null;
    const id = o && idOf ? idOf(o) : "";
    if (!o || id === undefined || (idOf && seen.has(id))) {
      dropped.n += 1;
      continue;
    }
    if (idOf) seen.add(id);
    out.push(o);
  }
  return out;
}

/** The signed-in user: `username` is text (a number becomes its text) or absent. */
export function readUser(v: unknown): unknown {
  return isObject(v) ? members(v, ["username"], textOf) : v;
}

const PROFILE_TEXTS = ["address", "version", "java", "mode", "description", "dir"];

function readProfile(o: Obj): Obj | null {
  const uuid = typeof o.uuid === "string" && o.uuid !== "" ? o.uuid : undefined;
  const name = textOf(o.name);
  if (uuid === undefined || name === undefined) return null;
  let p = members({ ...o, name }, PROFILE_TEXTS, textOf);
  p = members(p, ["installed"], bool);
  p = members(p, ["sortIndex"], finite);
  if (Object.hasOwn(p, "properties")) {
    const props = isObject(p.properties) ? p.properties : {};
    p.properties = Object.fromEntries(Object.entries(props).filter(([, x]) => typeof x === "string"));
  }
  return p;
}

/** The server profiles: objects with a text `uuid` (each once) and a name. */
export const readProfiles = (v: unknown, dropped: Dropped) => listOf(v, dropped, readProfile, (p) => p.uuid as string);

const idText = (o: Obj) => (typeof o.id === "string" || typeof o.id === "number" ? `${typeof o.id}:${o.id}` : undefined);

/** News items: objects with an id (text or number), each id once. */
export const readNews = (v: unknown, dropped: Dropped) => listOf(v, dropped, (o) => o, idText);

/** Lists whose entries only need to be objects (reminders, notices). */
export const readObjects = (v: unknown, dropped: Dropped) => listOf(v, dropped, (o) => o);

function readStat(o: Obj): Obj {
  let s = members(o, ["profileUUID", "profile", "rank", "rankBg"], (x) => (x === null ? null : typeof x === "string" ? x : undefined));
  s = members(s, ["hide"], texts);
  return s;
}

/** Statistics entries: objects; their names, rank and hidden columns of the right types. */
export const readStats = (v: unknown, dropped: Dropped) => listOf(v, dropped, readStat);

/** A server's state: a text, or an object with a text `state`. */
const stateOf = (x: unknown) => (typeof x === "string" || (isObject(x) && typeof x.state === "string") ? x : undefined);

/** Server states by uuid. */
export const readStates = (v: unknown, dropped: Dropped) => mapOf(v, stateOf, dropped);

const str = (x: unknown) => (typeof x === "string" ? x : undefined);

/** The info bundle: its lists and maps read as above; an answer that is no object counts as empty. */
export function readInfo(v: unknown, dropped: Dropped): Obj {
  if (!isObject(v)) {
    dropped.n += 1;
    return {};
  }
  const b: Obj = { ...v };
  if (Object.hasOwn(b, "news")) b.news = readNews(b.news, dropped);
  for (const list of ["reminders", "notices"]) if (Object.hasOwn(b, list)) b[list] = readObjects(b[list], dropped);
  if (b.states !== undefined) b.states = readStates(b.states, dropped);
  if (b.sizes !== undefined) b.sizes = mapOf(b.sizes, finite, dropped);
  if (b.prints !== undefined) b.prints = mapOf(b.prints, str, dropped);
  if (b.links !== undefined) b.links = mapOf(b.links, str, dropped);
  return b;
}

/** The gifts' envelope: its `value.gifts` as objects with an id, each id once. */
function readGifts(v: unknown, dropped: Dropped): unknown {
  if (!isObject(v) || !isObject(v.value) || !Array.isArray(v.value.gifts)) return v;
  return { ...v, value: { ...v.value, gifts: listOf(v.value.gifts, dropped, (o) => o, idText) } };
}

/** The skin catalogue's envelope: its `value.items` as objects with an id, each id once. */
function readCatalog(v: unknown, dropped: Dropped): unknown {
  if (!isObject(v) || !isObject(v.value) || !Array.isArray(v.value.items)) return v;
  return { ...v, value: { ...v.value, items: listOf(v.value.items, dropped, (o) => o, idText) } };
}

const slotOf = (o: Obj) => (typeof o.slot === "number" && Number.isInteger(o.slot) && o.slot >= 0 ? String(o.slot) : undefined);

/** The cabinet's skin state: its `skin.presets` as objects with a slot number, each slot once. */
function readCabinet(v: unknown, dropped: Dropped): unknown {
  if (!isObject(v) || !isObject(v.skin) || !Array.isArray(v.skin.presets)) return v;
  return { ...v, skin: { ...v.skin, presets: listOf(v.skin.presets, dropped, (o) => o, slotOf) } };
}

type Reader = (v: unknown, dropped: Dropped) => unknown;

/** The readers of the answers, by method; other answers pass as they came. */
export const ANSWER_READERS: Partial<Record<CoreMethod, Reader>> = {
  profiles: readProfiles,
  tryAuth: readUser,
  auth: readUser,
  resume: (v) => (isObject(v) && Object.hasOwn(v, "user") ? { ...v, user: readUser(v.user) } : v),
  "info.all": readInfo,
  "info.states": readStates,
  stats: readStats,
  "prints.watch": (v, dropped) => mapOf(v, str, dropped),
  "lk.gifts": readGifts,
  "lk.skins": readCatalog,
  "lk.skin": readCabinet,
};

/** The readers of the pushes, by event. */
export const PUSH_READERS: Partial<Record<CorePush, Reader>> = {
  profiles: readProfiles,
  authorized: readUser,
  prints: (v, dropped) => mapOf(v, str, dropped),
};

/**
 * The reader the core client applies: each answer and push through its reader, and one log line
 * the first time a method or push had entries dropped (a core that keeps sending them would
 * otherwise write the same line on every refresh).
 */
export function createShapes(log: (line: string) => void) {
  const told = new Set<string>();
  const apply = (readers: Partial<Record<string, Reader>>, what: string, name: string, v: unknown): unknown => {
    const read = readers[name];
    if (!read) return v;
    const dropped: Dropped = { n: 0 };
    const out = read(v, dropped);
    if (dropped.n > 0 && !told.has(`${what} ${name}`)) {
      told.add(`${what} ${name}`);
      log(`core ${what} ${name}: ${dropped.n} unreadable entries dropped`);
    }
    return out;
  };
  return {
    answer: (method: string, v: unknown) => apply(ANSWER_READERS, "answer", method, v),
    push: (event: string, v: unknown) => apply(PUSH_READERS, "push", event, v),
  };
}

export type Shapes = ReturnType<typeof createShapes>;
