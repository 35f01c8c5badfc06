// What the account screen and the upload window decide without the core: whether a picture may be
// sent, the rule lines above the drop zone, which preset slots are shown and which look is worn.

export type Kind = "SKIN" | "CAPE";
export const MB = 1_048_576;
export const DEFAULT_MAX_MB = 3;
export const DEFAULT_HD_MAX = 1024;
const HD_WIDTHS = [128, 256, 512, 1024];

export interface Picture {
  path?: string;
  data?: string;
  size: number;
  w: number;
  h: number;
}

export interface Rights {
  hdSkin?: boolean;
  hdCloak?: boolean;
  cloak?: boolean;
  from?: { hdSkin?: string; hdCloak?: string; cloak?: string };
}

export interface Preset {
  slot: number;
  name?: string;
  skin?: string | null;
  cape?: string | null;
  slim?: boolean;
  extra?: boolean;
  blocked?: string | null;
}

export interface LkSkin {
  maxMb?: number;
  hdMax?: number;
  rules?: string[];
  cloakRules?: string[];
  own?: { skin?: boolean; cloak?: boolean };
  skin?: string | null;
  cape?: string | null;
  slim?: boolean;
  presets?: Preset[];
  presetSlots?: number;
  presetPerRank?: number;
  presetNext?: string;
}

export interface Lk {
  skin: LkSkin;
  rights: Rights;
}

export type Tr = (key: string, params?: Record<string, unknown>) => string;

const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : fallback);
export const maxMb = (lk: Lk | null) => num(lk?.skin.maxMb, DEFAULT_MAX_MB);
export const hdMax = (lk: Lk | null) => num(lk?.skin.hdMax, DEFAULT_HD_MAX);

/** The cabinet state when the answer has both parts, else null. */
export function toLk(answer: unknown): Lk | null {
  if (!answer || typeof answer !== "object") return null;
  const a = answer as { skin?: unknown; rights?: unknown };
  if (!a.skin || typeof a.skin !== "object" || !a.rights || typeof a.rights !== "object") return null;
  const skin = a.skin as LkSkin;
  return { skin: { ...skin, presets: Array.isArray(skin.presets) ? skin.presets : [] }, rights: a.rights as Rights };
}

/** Why a picture may not be sent, as a translated text; empty when it may. */
export function texCheck(kind: Kind, p: Picture, lk: Lk | null, tr: Tr): string {
  const mb = maxMb(lk);
  if (!(p.size <= mb * MB)) return tr("up.big", { mb });
  const { w, h } = p;
  if (kind === "SKIN" ? w === 64 && (h === 64 || h === 32) : w === 64 && h === 32) return "";
  const hdShape = HD_WIDTHS.includes(w) && w <= hdMax(lk) && (h === w / 2 || (kind === "SKIN" && h === w));
  if (hdShape) {
    const right = kind === "SKIN" ? lk?.rights.hdSkin : lk?.rights.hdCloak;
    return !lk || right ? "" : tr("up.noHd");
  }
  return tr("up.badSize", { w, h });
}

/** The rule lines shown above the drop zone. */
export function texRules(kind: Kind, lk: Lk | null, tr: Tr): string[] {
  const skin = kind === "SKIN";
  const mb = maxMb(lk);
  const hd = hdMax(lk);
  const dims = `${hd}×${skin ? hd : hd / 2}`;
  const lines = [tr(skin ? "up.ruleSkin" : "up.ruleCape", { mb })];
  if (!lk) {
    lines.push(tr("up.hdAny", { dims }), tr(skin ? "up.rulesSkin" : "up.rulesCape"));
    return lines;
  }
  const right = skin ? lk.rights.hdSkin : lk.rights.hdCloak;
  const rank = skin ? lk.rights.from?.hdSkin : lk.rights.from?.hdCloak;
  if (right) lines.push(tr("up.hdYes", { dims }));
  else if (rank) lines.push(tr("up.hdFrom", { dims, rank }));
  else lines.push(tr("up.hdRight", { dims }));
  const extra = skin ? lk.skin.rules : lk.skin.cloakRules;
  if (Array.isArray(extra)) lines.push(...extra.filter((l) => typeof l === "string"));
  return lines;
}

export interface SlotView {
  slot: number;
  preset: Preset | null;
  closed: boolean;
}

/** The slots shown: every preset's slot and the first free one below the rank's limit, in order. */
export function presetSlots(lk: LkSkin): SlotView[] {
  const limit = lk.presetSlots ?? 0;
  const presets = lk.presets ?? [];
  const used = new Set(presets.map((p) => p.slot));
  const views: SlotView[] = presets.map((p) => ({ slot: p.slot, preset: p, closed: p.slot >= limit && !p.extra }));
  for (let s = 0; s < limit; s++)
    if (!used.has(s)) {
      views.push({ slot: s, preset: null, closed: false });
      break;
    }
  return views.sort((a, b) => a.slot - b.slot);
}

/** Whether a preset is the look worn now. */
export function presetIsWorn(p: Preset, lk: LkSkin): boolean {
  if (!lk.own?.skin) return false;
  if ((p.skin ?? null) !== (lk.skin ?? null) || !!p.slim !== !!lk.slim) return false;
  return lk.own?.cloak ? (p.cape ?? null) === (lk.cape ?? null) : !p.cape;
}

/** The line under the preset list: how many slots the next rank adds, if any. */
export function moreSlotsText(lk: LkSkin, tr: Tr): string {
  const per = lk.presetPerRank ?? 0;
  if (!lk.presetNext || !(per > 0)) return "";
  return per > 1 ? tr("pre.moreN", { n: per, rank: lk.presetNext }) : tr("pre.more1", { rank: lk.presetNext });
}

/** Presets in slots the rank gives, at most that many, and the number of those slots. */
export function slotUse(lk: LkSkin): { used: number; all: number } {
  const all = lk.presetSlots ?? 0;
  const used = Math.min(all, (lk.presets ?? []).filter((p) => p.slot < all).length);
  return { used, all };
}

/** The thumbnail key of a look in the presets view. */
export const presetKey = (skin: string | null | undefined, cape: string | null | undefined, slim: boolean) =>
  `${skin || "-"}|${cape || "-"}|${slim ? "s" : "d"}`;
/** The thumbnail key of a catalogue skin. */
export const catalogKey = (sha256: string, slim: boolean) => `${sha256}|${slim ? "s" : "d"}`;

/** The tabs the upload window offers. */
export function uploadTabs(upload: { available?: unknown } | null, lk: Lk | null): string[] {
  const avail = Array.isArray(upload?.available) ? (upload.available as unknown[]) : [];
  const tabs = (["SKIN", "CAPE"] as const).filter((k) => avail.includes(k)) as string[];
  if (lk) tabs.push("PRESETS", "CATALOG");
  return tabs;
}

/** The window's first tab: the one asked for when offered, else the first offered. */
export function firstTab(asked: string | null | undefined, tabs: readonly string[]): string {
  const want = asked === "CAPE" || asked === "PRESETS" || asked === "CATALOG" ? asked : "SKIN";
  return tabs.includes(want) ? want : (tabs[0] ?? "");
}
