// A page with the real store, core client and home screen over the mocked shell, for the screen
// tests of the stage and the game panel (built apart from the shipped page, never into dist). The
// core's pushes are handed to the game flow by the test.
import { mount } from "svelte";
// The root's and the boot's operations, which the flows find in the registry; the shipped page
// loads them with its first screen.
import "../../src/lib/root/page";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import "./page.css";
import { app, dropToast, fx, toast } from "../../src/lib/app.svelte";
import "../../src/lib/servers/page";
import "../../src/lib/client/page";
import { coreWire } from "../../src/lib/core";
import { applyLook, startDesign } from "../../src/lib/design";
import { game } from "../../src/lib/game/page";
import { translate } from "../../src/lib/i18n/messages";
import type { Profile } from "../../src/lib/protocol";
import { win } from "../../src/lib/shell";
import { dragStart } from "../../src/lib/ui/drag";
import { modalityStart } from "../../src/lib/ui/modality.svelte";
import { tooltipsStart } from "../../src/lib/ui/tooltips";
import { useTexts } from "../../src/lib/ui/texts";
import Home from "../../src/screens/Home.svelte";
import ToastStack from "../../src/components/ToastStack.svelte";
import { STICKY } from "../../src/lib/ui/toast-timer";

startDesign();
useTexts(translate);
// The keyboard's mode, as the shipped page follows it: focus from the keys wears the ring.
modalityStart();
const nothing = () => {};
await coreWire({ connected: () => (app.connected = true), disconnected: nothing, exited: nothing, status: nothing, progress: nothing, warning: nothing, error: nothing });
app.user = { username: "Mira" };
app.screen = "home";

const profile = (uuid: string) => app.profiles.find((p) => p.uuid === uuid) as Profile;
const PUSHES: Record<string, (d: never) => void> = {
  phase: game.onPhase, stage: game.onStage, progress: game.onProgress, output: game.onOutput, game: game.onGame,
};
Object.defineProperty(window, "__game", {
  value: {
    setup(state: Record<string, unknown>) {
      Object.assign(app, state);
    },
    /** The launcher's look as the shipped page applies it (the lit backdrop behind the stage), with
     *  the given look settings. */
    look(settings: Record<string, unknown> = {}) {
      applyLook(settings);
    },
    mount() {
      const screen = document.createElement("main");
      screen.className = "screen";
      document.getElementById("app")!.append(screen);
      mount(Home, { target: screen });
      // The toasts over the screen, as the shipped page stacks them.
      const toasts = document.createElement("div");
      document.getElementById("app")!.append(toasts);
      mount(ToastStack, { target: toasts, props: { get toasts() { return app.toasts; }, drop: dropToast } });
    },
    /** A toast that stays until closed, as an announcement's. */
    sticky: (title: string, text: string) => void toast("info", title, text, null, STICKY),
    /** The root's drag scrolling and window dragging, as the shipped page starts them. */
    drag: () => void dragStart(() => win.startDragging().catch(() => {})),
    /** The root's tooltips, as the shipped page starts them. */
    tips: () => void tooltipsStart(),
    chosen: () => ({ lastProfile: app.launcher.lastProfile ?? null, favourite: app.launcher.favourite ?? null, game: app.game?.uuid ?? null }),
    install: (uuid: string) => void game.install(profile(uuid)),
    play: (uuid: string) => void game.play(profile(uuid)),
    push: (name: string, d: unknown) => PUSHES[name](d as never),
    toggleLog: (open: boolean) => game.toggleLog(open),
    drop: () => game.dropGame(),
    run: () => (app.game ? { state: app.game.state, uuid: app.game.uuid } : null),
    toasts: () => app.toasts.map((t) => ({ kind: t.kind, title: t.title, text: t.text ?? null })),
    nav: () => ({ screen: app.screen, tab: app.nav.settingsTab, win: app.win, intro: app.intro, depart: fx.depart !== null }),
  },
});
document.documentElement.dataset.ready = "1";
