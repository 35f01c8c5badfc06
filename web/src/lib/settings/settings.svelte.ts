// The settings as the page changes them: each change lands in the store's `launcher` object and
// the whole object is saved. Look settings go through `changeLook`, which also applies them.
import { app, toast } from "../app.svelte";
import { applyLook, changeLook } from "../design/look";
import { errorText as failure } from "../hv";
import { errorText, translate } from "../i18n/messages";
import { page } from "../root/registry";
import { osNotify } from "../shell";
import { effectiveAfterLaunch, type AfterLaunch, type NotifyGroup } from "./keys";

/** A failure of a request or command as the text shown to the player. */
export function failText(e: unknown): string {
  return errorText(failure(e));
}

/** Stores one key (undefined removes it) and saves the settings. */
export function storeSetting(key: string, value: unknown): void {
  const next = { ...app.launcher };
  if (value === undefined) delete next[key];
  else next[key] = value;
  app.launcher = next;
  page.persist();
}

/** The after-launch choice in effect now. */
export function afterLaunch(): AfterLaunch {
  return effectiveAfterLaunch(app.launcher, app.config?.defaultAfterLaunch);
}

export function changeAfterLaunch(choice: AfterLaunch): void {
  storeSetting("afterLaunch", choice);
}

export function changeNotify(group: NotifyGroup | "os", on: boolean): void {
  const current = app.launcher.notify && typeof app.launcher.notify === "object" ? (app.launcher.notify as Record<string, boolean>) : {};
  storeSetting("notify", { ...current, [group]: on });
}

/** Forces the logical pixel size (0: automatic again). */
export function changeDevP(n: number): void {
  const next = { ...app.launcher };
  if (n > 0) next.devP = n;
  else delete next.devP;
  app.launcher = next;
  applyLook(next);
  page.persist();
}

/** Forces a seasonal theme ("auto": the core's and the calendar's choice again). */
export function changeDevTheme(id: string): void {
  const next = { ...app.launcher };
  if (id === "auto") delete next.devTheme;
  else next.devTheme = id;
  app.launcher = next;
  page.persist();
  applyLook(next);
}

/** Sends a test system notification and says whether it went out. */
export async function testNotify(): Promise<void> {
  try {
    await osNotify(translate("notify.testTitle"), translate("notify.testText"));
    toast("ok", translate("notify.testSent"));
  } catch (e) {
    toast("err", translate("notify.testFailed"), failText(e));
  }
}

export { changeLook };
