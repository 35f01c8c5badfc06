// One screen part on a page of its own, wired to the (mocked) shell and core as the page wires
// it, for the screen tests: `?view=site` mounts the site sign-in view.
import { mount } from "svelte";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import ToastStack from "../../src/components/ToastStack.svelte";
import { app, dropToast } from "../../src/lib/app.svelte";
import { coreWire } from "../../src/lib/core";
import { applyLook, startDesign } from "../../src/lib/design";
import { switchLocale, translate } from "../../src/lib/i18n/messages";
import { useTexts } from "../../src/lib/ui/texts";
import SiteView from "../../src/screens/login/SiteView.svelte";
// The sign-in flow lends the site sign-in its submit, and the root and the boot lend the sign-in
// theirs, as in the shipped page, where the view shows inside the login screen.
import "../../src/lib/root/page";
import "../../src/lib/login/login.svelte";

const VIEWS = { site: SiteView } as const;
const q = new URLSearchParams(location.search);

async function main() {
  await switchLocale(q.get("lang") ?? "ru");
  useTexts(translate);
  startDesign();
  applyLook({ motion: "reduce", grid: "640" });
  app.version.shell = "0.5.4.24";
  await coreWire({
    connected: () => void (app.connected = true),
    disconnected: () => void (app.connected = false),
    exited: () => {},
    status: () => {},
    progress: () => {},
    warning: () => {},
    error: () => {},
  });
  const view = VIEWS[(q.get("view") ?? "site") as keyof typeof VIEWS];
  mount(view, { target: document.getElementById("app")! });
  mount(ToastStack, { target: document.body, props: { get toasts() { return app.toasts; }, drop: dropToast } });
  document.documentElement.dataset.ready = "1";
}
void main();
