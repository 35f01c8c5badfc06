// A page with the real store, core client and client window over the mocked shell, for the
// screen tests of the client window (built apart from the shipped page, never into dist).
import { mount } from "svelte";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import Harness from "./Harness.svelte";
import { app, toast } from "../../src/lib/app.svelte";
import "../../src/lib/servers/page";
import "../../src/lib/client/page";
import "../../src/views";
import { coreWire } from "../../src/lib/core";
import { startDesign } from "../../src/lib/design";
import { translate } from "../../src/lib/i18n/messages";
import { openWin } from "../../src/lib/root/page";
import { useTexts } from "../../src/lib/ui/texts";

startDesign();
useTexts(translate);
const nothing = () => {};
await coreWire({ connected: () => (app.connected = true), disconnected: nothing, exited: nothing, status: nothing, progress: nothing, warning: nothing, error: nothing });
app.user = { username: "Mira" };
mount(Harness, { target: document.getElementById("app")! });

Object.defineProperty(window, "__client", {
  value: {
    setup(state: Record<string, unknown>) {
      Object.assign(app, state);
    },
    open(uuid: string, tab: string | null = null) {
      openWin("client", uuid, tab);
    },
    settings: () => JSON.parse(JSON.stringify(app.settings)),
    toast: (title: string, text: string) => toast("info", title, text),
  },
});
document.documentElement.dataset.ready = "1";
