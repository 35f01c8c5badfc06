// The optional mods as the "mods" tab shows them: grouped by category, alternatives as radio
// groups, and each mod's note line; plus the undo snapshot of a client's settings.

export interface Optional {
  name: string;
  description?: string;
  enabled: boolean;
  def?: boolean;
  visible?: boolean;
  available?: boolean;
  limited?: boolean;
  needs?: string;
  category?: string;
  group?: string[];
  dependencies?: string[];
  conflicts?: string[];
  depth?: number;
}

export function optionals(settings: Record<string, unknown> | null): Optional[] {
  const list = settings?.optionals;
  if (!Array.isArray(list)) return [];
  return list.filter((o): o is Optional => typeof o === "object" && o !== null && typeof (o as Optional).name === "string");
}

const names = (v: unknown): string[] => (Array.isArray(v) ? v.filter((n): n is string => typeof n === "string") : []);

export const enabledNames = (settings: Record<string, unknown> | null): string[] => optionals(settings).filter((o) => o.enabled).map((o) => o.name);

export interface ModGroup {
  /** The category, "" for mods without one. */
  category: string;
  mods: Optional[];
  /** The category holds alternatives. */
  oneOf: boolean;
}

/** The visible mods grouped by category, in the order the categories first appear. */
export function modGroups(settings: Record<string, unknown> | null): { groups: ModGroup[]; headings: boolean } {
  const visible = optionals(settings).filter((o) => o.visible !== false);
  const groups = new Map<string, ModGroup>();
  for (const o of visible) {
    const category = typeof o.category === "string" ? o.category : "";
    let g = groups.get(category);
    if (!g) groups.set(category, (g = { category, mods: [], oneOf: false }));
    g.mods.push(o);
    if (names(o.group).length > 0) g.oneOf = true;
  }
  return { groups: [...groups.values()], headings: visible.some((o) => typeof o.category === "string" && o.category !== "") };
}

/** The radio group of an alternative: its own name and its group's, sorted; null for a plain toggle. */
export function radioGroup(o: Optional): string | null {
  const group = names(o.group);
  if (group.length === 0) return null;
  return [...new Set([o.name, ...group])].sort().join("\n");
}

/** The "mods" tab's count: enabled / visible, or null when there is no visible mod. */
export function modsCount(settings: Record<string, unknown> | null): string | null {
  const visible = optionals(settings).filter((o) => o.visible !== false);
  if (visible.length === 0) return null;
  return `${visible.filter((o) => o.enabled).length}/${visible.length}`;
}

/** Which other mods one change switched, and to what: name -> {by, on}. */
export type Switched = Record<string, { by: string; on: boolean }>;

export function switchedBy(changed: string, before: Record<string, boolean>, after: Optional[]): Switched {
  const out: Switched = {};
  for (const o of after) {
    if (o.name === changed || !(o.name in before)) continue;
    if (before[o.name] !== o.enabled) out[o.name] = { by: changed, on: o.enabled };
  }
  return out;
}

export interface Note {
  key: string;
  params?: Record<string, string>;
}

/** A mod's note line, in the order it is read. */
export function modNotes(o: Optional, all: Optional[], switched: Switched): Note[] {
  const notes: Note[] = [];
  const unavailable = o.available === false;
  const just = switched[o.name];
  if (unavailable) notes.push(o.needs ? { key: "mods.needs", params: { what: o.needs } } : { key: "mods.na" });
  else if (just) notes.push({ key: just.on ? "mods.onFor" : "mods.offBy", params: { name: just.by } });
  else if (o.enabled) {
    const by = all.filter((m) => m.enabled && m.name !== o.name && names(m.dependencies).includes(o.name)).map((m) => m.name);
    if (by.length > 0) notes.push({ key: "mods.onFor", params: { name: by.join(", ") } });
  }
  if (!unavailable && !just) {
    const deps = names(o.dependencies);
    const conflicts = names(o.conflicts);
    if (deps.length > 0) notes.push({ key: "mods.needsMod", params: { name: deps.join(", ") } });
    if (conflicts.length > 0) notes.push({ key: "mods.conflicts", params: { name: conflicts.join(", ") } });
  }
  if (o.limited) notes.push({ key: "mods.limited" });
  return notes;
}

/** Every mod is at its default, or cannot be changed: the defaults button has nothing to do. */
export function atDefaults(settings: Record<string, unknown> | null): boolean {
  return optionals(settings).every((o) => Boolean(o.enabled) === Boolean(o.def) || o.limited || o.available === false);
}

export const defaultNames = (settings: Record<string, unknown> | null): string[] => optionals(settings).filter((o) => o.def).map((o) => o.name);

/** What "as it was" brings back. */
export interface Snapshot {
  ramMb: number;
  flags: Record<string, unknown>;
  java: string | null;
  mods: string[];
}

export function snapshot(settings: Record<string, unknown>): Snapshot {
  const flags = settings.flags && typeof settings.flags === "object" ? { ...(settings.flags as Record<string, unknown>) } : {};
  return {
    ramMb: typeof settings.ramMb === "number" ? settings.ramMb : 0,
    flags,
    java: typeof settings.java === "string" ? settings.java : null,
    mods: enabledNames(settings),
  };
}

/** The settings still equal the snapshot (no Java counts as empty; flags compare as booleans). */
export function unchanged(snap: Snapshot, settings: Record<string, unknown>): boolean {
  const now = snapshot(settings);
  if (now.ramMb !== snap.ramMb || (now.java ?? "") !== (snap.java ?? "")) return false;
  for (const k of new Set([...Object.keys(snap.flags), ...Object.keys(now.flags)])) {
    if (Boolean(snap.flags[k]) !== Boolean(now.flags[k])) return false;
  }
  const a = new Set(snap.mods);
  const b = new Set(now.mods);
  return a.size === b.size && [...a].every((n) => b.has(n));
}
