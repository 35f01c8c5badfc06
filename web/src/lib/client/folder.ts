// Where a client lives on disk: the clients folder joined with the profile's folder name. The
// name comes from the core's profile list, so only one plain path component is taken: anything
// that could lead elsewhere ("..", a separator, an absolute path) gives no folder at all.
import type { DirsInfo } from "../protocol";

export function plainDirName(dir: unknown): dir is string {
  if (typeof dir !== "string" || dir === "" || dir === "." || dir === "..") return false;
  if (/[/\\\0]/.test(dir)) return false;
  // A drive prefix ("C:") makes a Windows path absolute even without a separator.
  if (/^[A-Za-z]:/.test(dir)) return false;
  return true;
}

/** The client's folder, or null without the clients folder or a usable folder name. */
export function clientFolder(profile: { dir?: unknown } | null, dirs: Pick<DirsInfo, "updatesDir"> | null): string | null {
  const base = dirs?.updatesDir;
  if (typeof base !== "string" || base === "" || !profile || !plainDirName(profile.dir)) return null;
  const sep = base.includes("\\") ? "\\" : "/";
  const trimmed = base.length > 1 && base.endsWith(sep) ? base.slice(0, -1) : base;
  return `${trimmed}${sep}${profile.dir}`;
}
