// A page with the real store, core client, root input policies and the home screen's foot over
// the mocked shell, for the screen tests of the reminders, the news and their windows (built
// apart from the shipped page, never into dist).
import { mount } from "svelte";
// The root's and the boot's operations, which the flows find in the registry; the shipped page
// loads them with its first screen.
import "../../src/lib/root/page";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import { app } from "../../src/lib/app.svelte";
import "../../src/lib/servers/page";
import "../../src/views";
import { coreWire } from "../../src/lib/core";
import { startDesign } from "../../src/lib/design";
import { gifts } from "../../src/lib/gifts/gifts.svelte";
import { translate } from "../../src/lib/i18n/messages";
import { inputPoliciesStart } from "../../src/lib/root/input";
import { openWin } from "../../src/lib/root/page";
import { useTexts } from "../../src/lib/ui/texts";
import Harness from "./Harness.svelte";

startDesign();
useTexts(translate);
const nothing = () => {};
await coreWire({ connected: () => (app.connected = true), disconnected: nothing, exited: nothing, status: nothing, progress: nothing, warning: nothing, error: nothing });
app.user = { username: "Mira" };
inputPoliciesStart({ escapeSignsOut: () => false, askSignOut: nothing, openCopyMenu: nothing });
mount(Harness, { target: document.getElementById("app")! });

Object.defineProperty(window, "__foot", {
  value: {
    setup(state: Record<string, unknown>, giftList: unknown[] = []) {
      Object.assign(app, state);
      gifts.list = giftList as typeof gifts.list;
    },
    open: (kind: "news" | "desc", uuid: string) => openWin(kind, uuid),
    win: () => (app.win ? { kind: app.win.kind, uuid: app.win.uuid } : null),
  },
});
document.documentElement.dataset.ready = "1";
