// A page with a stand-in sign-in panel, top bar and home screen built from the data attributes
// the home screen's entrance and exit rely on, for the screen tests of both (built apart from
// the shipped page, never into dist).
import { mount } from "svelte";
// The root's and the boot's operations, which the flows find in the registry; the shipped page
// loads them with its first screen.
import "../../src/lib/root/page";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import { app, fx } from "../../src/lib/app.svelte";
import { startDesign } from "../../src/lib/design";
import { translate } from "../../src/lib/i18n/messages";
import { emblemReturn } from "../../src/lib/login/login.svelte";
import { useTexts } from "../../src/lib/ui/texts";
import { leadOf, playEntrance, playExit } from "../../src/lib/home/intro";
import Stage from "./Stage.svelte";

startDesign();
useTexts(translate);
app.user = { username: "Mira" };

const props = $state({ login: true, face: true, cards: 7, foot: true, runes: 8 });
mount(Stage, { target: document.getElementById("app")!, props });
const home = () => document.querySelector<HTMLElement>("[data-home]")!;

Object.defineProperty(window, "__intro", {
  value: {
    set(p: Partial<typeof props>) {
      Object.assign(props, p);
    },
    lead: () => leadOf(fx.gate),
    entrance: () => playEntrance(home()),
    /** Starts the entrance (or the exit) and freezes every animation `ms` later, for a picture of that moment. */
    freezeAt(ms: number, exit = false): Promise<void> {
      void (exit ? playExit : playEntrance)(home()).then(() => ((window as unknown as { __done: boolean }).__done = true));
      return new Promise((done) =>
        setTimeout(() => {
          for (const a of document.getAnimations()) a.pause();
          done();
        }, ms),
      );
    },
    thaw() {
      for (const a of document.getAnimations()) if (a.playState === "paused") a.play();
    },
    exit: () => playExit(home()),
    emblemFrom: () => emblemReturn.from !== null,
  },
});
document.documentElement.dataset.ready = "1";
