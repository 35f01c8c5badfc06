// The root's operations bound to the page's store, shell and document. The views import `go`,
// `openWin`, `closeWin`, the intro and `changeLook` from here; the later flows find the ones they
// use in the registry, which this module lends them (see registry.ts).
import { app } from "../app.svelte";
import { persist } from "../boot-page";
import { applyLook, bindLookSettings, changeLook, setCoreTheme, useCoreThemeHolder } from "../design/look";
import { reduce } from "../design/motion";
import { coreLogTail } from "../shell";
import { createNav } from "./nav";
import { lendPage } from "./registry";

// The store's `coreTheme` is the one value the theme choice reads.
useCoreThemeHolder(app);
// A look change keeps the other settings, lands in the store's settings and is saved whole.
bindLookSettings({
  get: () => app.launcher,
  save: (s) => {
    app.launcher = s;
    persist();
  },
});

/** The core announced its theme (its id when on, else null): shown at once when it applies. */
export function coreThemeAnnounced(theme: string | null): void {
  setCoreTheme(theme);
  applyLook(app.launcher);
}

export const { go, openWin, closeWin, startIntro, endIntro } = createNav({
  app,
  coreLogTail,
  setIntroAttr(from) {
    if (from === null) document.documentElement.removeAttribute("data-intro");
    else document.documentElement.setAttribute("data-intro", from);
  },
  reducedMotion: () => reduce.matches,
  after(ms, cb) {
    const t = setTimeout(cb, ms);
    return () => clearTimeout(t);
  },
});

lendPage({ go, openWin, closeWin, startIntro, coreThemeAnnounced });

export { changeLook };
