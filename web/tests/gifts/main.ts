// A page with the real store, core client and gift flow over the mocked shell, for the screen
// test of the gift buttons and toasts (built apart from the shipped page, never into dist).
import { mount } from "svelte";
// The root's and the boot's operations, which the flows find in the registry; the shipped page
// loads them with its first screen.
import "../../src/lib/root/page";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import { app } from "../../src/lib/app.svelte";
import { coreWire } from "../../src/lib/core";
import { startDesign } from "../../src/lib/design";
import { giftFlow } from "../../src/lib/gifts/page";
import { translate } from "../../src/lib/i18n/messages";
import { useTexts } from "../../src/lib/ui/texts";
import Harness from "./Harness.svelte";

startDesign();
useTexts(translate);
const nothing = () => {};
await coreWire({ connected: () => (app.connected = true), disconnected: nothing, exited: nothing, status: nothing, progress: nothing, warning: nothing, error: nothing });
app.user = { username: "Mira" };
mount(Harness, { target: document.getElementById("app")! });
giftFlow.start();
Object.defineProperty(window, "__gifts", { value: { stop: () => giftFlow.stop() } });
document.documentElement.dataset.ready = "1";
