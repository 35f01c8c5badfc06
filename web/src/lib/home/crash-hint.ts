// The crash hint box: what the found cause of a crash says, with the memory the client had, and
// where its action button leads. The client's settings come from the core; anything missing in
// them counts as unknown.
import { gb } from "../design/format";

type Tr = (key: string, params?: Record<string, unknown>) => string;

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The memory the client ran with (MB): the set amount, else the automatic one, 0 when unknown. */
export function memoryInUse(settings: Record<string, unknown> | null): number {
  const set = num(settings?.ramMb);
  return set > 0 ? set : num(settings?.autoRamMb);
}

/** The memory as the hint shows it; an automatic amount says so. */
export function memoryText(settings: Record<string, unknown> | null, tr: Tr): string {
  const mem = memoryInUse(settings);
  const auto = num(settings?.ramMb) <= 0;
  if (mem <= 0) return tr("ram.autoShort");
  return auto ? `${gb(mem)} (${tr("ram.autoShort")})` : gb(mem);
}

/** What the out-of-memory advice offers (MB): the safe amount caps the wanted one, in 512 MB steps. */
export function oomOffer(settings: Record<string, unknown> | null): number {
  const mem = memoryInUse(settings);
  const rec = Array.isArray(settings?.recRam) ? num(settings.recRam[1]) : 0;
  const target = Math.max(mem + 1024, rec);
  return Math.floor(Math.min(target, num(settings?.safeRamMb)) / 512) * 512;
}

export interface HintText {
  title: string;
  more: string;
}

/** The box's two texts for a hint id. */
export function hintText(
  id: string,
  settings: Record<string, unknown> | null,
  profile: { name: string; ram?: unknown },
  tr: Tr,
): HintText {
  const ram = memoryText(settings, tr);
  if (id === "oom" && num(settings?.safeRamMb) > 0) {
    const mem = memoryInUse(settings);
    const offered = oomOffer(settings);
    const totalMb = num(settings?.totalRamMb) > 0 ? num(settings?.totalRamMb) : num(settings?.maxRamMb);
    const total = gb(totalMb);
    const more = offered > mem ? tr("crash.oom.raise", { ram, to: gb(offered), total }) : tr("crash.oom.full", { ram, total });
    return { title: tr("crash.oom"), more };
  }
  const rec = num(profile.ram) > 0 ? gb(num(profile.ram)) : "—";
  return { title: tr(`crash.${id}`), more: tr(`crash.${id}.more`, { ram, rec, name: profile.name }) };
}

export type HintGoal =
  | { to: "window"; kind: "support"; tab: null }
  | { to: "window"; kind: "client"; tab: "mods" | "client" }
  | { to: "settings"; tab: "folder" };

/** Where a hint's action button leads. */
export function hintGoal(action: string): HintGoal {
  if (action === "support") return { to: "window", kind: "support", tab: null };
  if (action === "storage") return { to: "settings", tab: "folder" };
  return { to: "window", kind: "client", tab: action === "mods" ? "mods" : "client" };
}
