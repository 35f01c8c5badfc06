// Opening a folder in the desktop's file manager for the player, and what the player is told when
// it does not open: a folder that is not there, or one that is there but that the desktop could
// not open (no file manager, say); the desktop's own reason then goes to the shell log.
import { toast } from "./app.svelte";
import { translate } from "./i18n/messages";
import { openFolder, uiLog } from "./shell";

/** The shell's answer for a path that is no folder. */
export const FOLDER_NOT_FOUND = "notfound";

export interface FolderOpenDeps {
  openFolder(path: string): Promise<unknown>;
  toast(kind: "err", title: string, text: string): unknown;
  tr(key: string): string;
  log(msg: string): unknown;
}

const real: FolderOpenDeps = { openFolder, toast: (kind, title, text) => toast(kind, title, text), tr: translate, log: uiLog };

/** Opens `path` in the file manager; a failure ends in a toast, never in a rejection. */
export async function showFolder(path: string, d: FolderOpenDeps = real): Promise<void> {
  try {
    await d.openFolder(path);
  } catch (e) {
    const reason = typeof e === "string" ? e : e instanceof Error ? e.message : String(e);
    if (reason === FOLDER_NOT_FOUND) {
      d.toast("err", d.tr("folder.missing"), path);
      return;
    }
    d.log(`open_folder: the desktop could not open ${path}: ${reason}`);
    d.toast("err", d.tr("folder.openFailed"), path);
  }
}
