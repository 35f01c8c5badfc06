// The Java choice of a client: the compatible runtimes to pick from, the one in use, and what the
// window says when none fits.

export interface JavaEntry {
  path: string;
  version: string;
  recommended: boolean;
  compatible: boolean;
}

function entries(settings: Record<string, unknown>): JavaEntry[] {
  const list = settings.javaList;
  if (!Array.isArray(list)) return [];
  return list.filter((j): j is JavaEntry => typeof j === "object" && j !== null && typeof (j as JavaEntry).path === "string");
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** The Java in use: the chosen one, else the recommended one. */
export const chosenJava = (settings: Record<string, unknown>): string => text(settings.java) || text(settings.recommendedJava);

export const compatibleJava = (settings: Record<string, unknown>): JavaEntry[] => entries(settings).filter((j) => j.compatible);

/** The chosen Java is a listed runtime that does not suit the client. */
export function javaBad(settings: Record<string, unknown>): boolean {
  const chosen = chosenJava(settings);
  return entries(settings).some((j) => j.path === chosen && !j.compatible);
}

/** The versions a profile asks for: "17", "17–21", "17+"; null when it names none. */
export function javaRange(profile: Record<string, unknown> | null): string | null {
  const min = profile?.minJava;
  if (typeof min !== "number" || !Number.isFinite(min)) return null;
  const max = profile?.maxJava;
  if (max === min) return String(min);
  if (typeof max === "number" && max < 99) return `${min}–${max}`;
  return `${min}+`;
}

/** What shows in place of the choice when no runtime fits. */
export function javaMissing(settings: Record<string, unknown>, profile: Record<string, unknown> | null): { key: string; params?: Record<string, string> } {
  const range = javaRange(profile);
  if (entries(settings).length > 0 && range !== null) return { key: "java.none", params: { range } };
  return { key: "java.auto" };
}
