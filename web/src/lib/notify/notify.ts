// Where the page's messages go: a toast in the window, or a system notification through the shell
// while the window is not in front of the player.
import { app } from "../app.svelte";
import { osAllowed as allowedIn, type NotifyGroup } from "../settings/keys";
import { osNotify, uiLog } from "../shell";

/** Whether the page is visible and its window has the focus. */
export function inFront(): boolean {
  return document.visibilityState === "visible" && document.hasFocus();
}

/** Whether system notifications are on, as a whole and for the group. */
export function osAllowed(group: NotifyGroup): boolean {
  return allowedIn(app.launcher, group);
}

/** A system notification of the group; true when it was shown. */
export async function notifyOS(group: NotifyGroup, title: string, body: string, link?: string | null): Promise<boolean> {
  if (!osAllowed(group)) return false;
  try {
    await osNotify(title, body, link);
    return true;
  } catch (e) {
    void uiLog(`system notification not shown: ${e instanceof Error ? e.message : String(e)}`);
    return false;
  }
}

const held: Array<{ show: () => void; dropped?: () => void }> = [];

/**
 * Keeps a toast for the next time the window is in front; `dropped` is told when the toast is
 * forgotten unseen (sign-out), so that its sender may offer it again later.
 */
export function holdBack(show: () => void, dropped?: () => void): void {
  held.push({ show, dropped });
}

/** Shows what was held back. */
export function showHeld(): void {
  for (const h of held.splice(0)) h.show();
}

/** Forgets what was held back (sign-out). */
export function dropHeld(): void {
  for (const h of held.splice(0)) h.dropped?.();
}

/** What other flows lend the announcements: an announcement of kind "gifts" refreshes the gifts. */
export const announceHooks: { gifts?: () => void } = {};
