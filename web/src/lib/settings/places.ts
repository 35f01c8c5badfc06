// The candidate clients folders ("places") of the folder choice: their order, their names and
// hints, and the warnings about the selected one. Plain functions over the core's answers.
import { formatSize } from "../i18n/format";
import type { StorageChoice, StoragePlace } from "../protocol";

/** A place as the page uses it; the core's answers are read into this shape. */
export interface Place {
  path: string;
  kind: string;
  exists: boolean;
  bad: string | null;
  roaming: boolean;
  ascii: boolean;
  free: number | null;
  clients: Array<{ title: string }>;
}

/** Room kept free beside the clients: 1 GiB. */
export const SPARE_BYTES = 1_073_741_824;
/** Clients named in a hint before the rest are counted. */
const NAMED = 4;

type Raw = Record<string, unknown>;

/** A place from the core's answer; a bare path (or nothing) gives a place about which nothing is known. */
export function readPlace(v: StoragePlace | string | null | undefined, kind: string): Place | null {
  if (typeof v === "string") return v ? { path: v, kind, exists: false, bad: null, roaming: false, ascii: isAscii(v), free: null, clients: [] } : null;
  if (!v || typeof v !== "object" || typeof (v as Raw).path !== "string" || !(v as Raw).path) return null;
  const r = v as Raw;
  const path = r.path as string;
  return {
    path,
    kind: typeof r.kind === "string" && r.kind ? r.kind : kind,
    exists: r.exists === true,
    bad: typeof r.bad === "string" && r.bad ? r.bad : null,
    roaming: r.roaming === true,
    ascii: typeof r.ascii === "boolean" ? r.ascii : isAscii(path),
    free: typeof r.free === "number" && Number.isFinite(r.free) && r.free >= 0 ? r.free : null,
    clients: Array.isArray(r.clients)
      ? r.clients.map((c) => ({ title: c && typeof c === "object" && typeof (c as Raw).title === "string" ? ((c as Raw).title as string) : "?" }))
      : [],
  };
}

export const holdsClients = (p: Place | null | undefined): boolean => Boolean(p && p.clients.length > 0);

export const isAscii = (path: string) => /^[\x20-\x7e]*$/.test(path);

/** The places of one folder choice, read from "storage" and the scan. */
export interface ChoiceData {
  old: Place | null;
  def: Place | null;
  suggested: Place | null;
  disks: Place[];
}

export function readChoice(c: StorageChoice | null | undefined): ChoiceData {
  return {
    old: readPlace(c?.old, "old"),
    def: readPlace(c?.def, "default"),
    suggested: readPlace(c?.suggested, "suggested"),
    disks: Array.isArray(c?.disks) ? c.disks.map((d) => readPlace(d, "disk")).filter((d): d is Place => d !== null) : [],
  };
}

/** Whether the scan is asked at opening: neither the old nor the default folder holds clients. */
export const scanWanted = (c: ChoiceData) => !(c.old?.exists && holdsClients(c.old)) && !holdsClients(c.def);

/**
 * The candidates in their order, each path once: the old folder when it exists and holds clients,
 * the places the scan found, the default folder when it holds clients, the suggested place, the
 * three disks with the most free space, and the places the user added.
 */
export function candidates(c: ChoiceData, scanned: readonly Place[], added: readonly Place[]): Place[] {
  const list: Place[] = [];
  if (c.old && c.old.exists && holdsClients(c.old)) list.push(c.old);
  list.push(...scanned);
  if (c.def && holdsClients(c.def)) list.push(c.def);
  if (c.suggested) list.push(c.suggested);
  list.push(...[...c.disks].sort((a, b) => (b.free ?? -1) - (a.free ?? -1)).slice(0, 3));
  list.push(...added);
  const seen = new Set<string>();
  return list.filter((p) => !seen.has(p.path) && Boolean(seen.add(p.path)));
}

/** The first candidate that holds clients and is not one the user added. */
export const foundPlace = (list: readonly Place[]) => list.find((p) => holdsClients(p) && p.kind !== "own") ?? null;

/** A disk size in the player's locale (the catalogue's units and decimal sign), kept on one line. */
export function sizeText(bytes: number): string {
  return formatSize(bytes).replace(/ /g, "\u00a0");
}

type Tr = (key: string, params?: Record<string, unknown>) => string;

/** The name of a candidate's radio option. */
export function placeName(p: Place, tr: Tr): string {
  let name: string;
  if (p.kind === "old") name = tr("storage.oldName");
  else if (p.kind === "found") name = tr("storage.foundName");
  else if (p.kind === "default") name = tr("storage.defName");
  else if (p.kind === "own") name = tr("storage.ownName");
  else {
    const drive = /^([A-Za-z]):(?:[\\/]|$)/.exec(p.path);
    if (!drive) name = tr("storage.home");
    else if (/^[A-Za-z]:[\\/]games(?:[\\/]|$)/i.test(p.path)) name = tr("storage.disk", { d: drive[1].toUpperCase() });
    else name = tr("storage.user");
  }
  return p.kind === "suggested" ? `${name} (${tr("storage.best")})` : name;
}

/** The client titles of a place: all up to four, else the first three and how many more. */
export function clientNames(p: Place, tr: Tr): string {
  const titles = p.clients.map((c) => c.title);
  if (titles.length <= NAMED) return titles.join(", ");
  return [...titles.slice(0, NAMED - 1), tr("storage.more", { n: titles.length - (NAMED - 1) })].join(", ");
}

/** The hint under a candidate: its path, its clients and its free space. */
export function placeHint(p: Place, tr: Tr): string {
  const parts = [p.path];
  if (holdsClients(p)) parts.push(tr("storage.has", { names: clientNames(p, tr) }));
  if (p.free !== null) parts.push(tr("storage.free", { size: sizeText(p.free) }));
  return parts.join(", ");
}

/** The warnings about the selected place, as catalogue keys with their parameters. */
export function placeWarnings(p: Place | null, clientSize: number): Array<{ key: string; params?: Record<string, unknown> }> {
  if (!p) return [];
  const out: Array<{ key: string; params?: Record<string, unknown> }> = [];
  if (!isAscii(p.path)) out.push({ key: "storage.nonAscii" });
  const need = SPARE_BYTES + (holdsClients(p) ? 0 : Math.max(0, clientSize || 0));
  if (p.free !== null && p.free < need) out.push({ key: "storage.short", params: { free: sizeText(p.free), need: sizeText(need) } });
  return out;
}

/** Whether the move toggle is offered: a found folder exists and the selected one is another, empty one. */
export const moveOffered = (found: Place | null, selected: Place | null) =>
  Boolean(found && selected && selected.path !== found.path && !holdsClients(selected));
