// A page with the real store and server cards over the mocked shell, for the screen tests of the
// card (built apart from the shipped page, never into dist). The test writes the store directly:
// profiles, pings, states, statistics and a run.
import { mount } from "svelte";
// The root's and the boot's operations, which the flows find in the registry; the shipped page
// loads them with its first screen.
import "../../src/lib/root/page";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import { app } from "../../src/lib/app.svelte";
import "../../src/lib/servers/page";
import "../../src/lib/game/page";
import { coreWire } from "../../src/lib/core";
import { startDesign } from "../../src/lib/design";
import { translate } from "../../src/lib/i18n/messages";
import { useTexts } from "../../src/lib/ui/texts";
import Harness from "./Harness.svelte";

startDesign();
useTexts(translate);
const nothing = () => {};
await coreWire({ connected: () => (app.connected = true), disconnected: nothing, exited: nothing, status: nothing, progress: nothing, warning: nothing, error: nothing });
app.user = { username: "Mira" };
mount(Harness, { target: document.getElementById("app")! });

Object.defineProperty(window, "__cards", {
  value: {
    setup(state: Record<string, unknown>) {
      Object.assign(app, state);
    },
    launcher: (values: Record<string, unknown>) => Object.assign(app.launcher, values),
    game: () => app.game,
    win: () => (app.win ? { ...app.win } : null),
    chosen: () => app.launcher.lastProfile ?? null,
    confirm(on: boolean) {
      app.confirm = on ? ({ title: "?", text: "", buttons: [] } as unknown as typeof app.confirm) : null;
    },
  },
});
document.documentElement.dataset.ready = "1";
