import { mount } from "svelte";
import App from "./App.svelte";
import "./styles/fonts.css";
import "./styles/base.css";
import "./styles/design.css";
import { toast, useBadge } from "./lib/app.svelte";
import { errorHandlerStart } from "./lib/root/errors";
import { setBadge, uiLog } from "./lib/shell";
import { backdropLater, startDesign } from "./lib/design/start";
import { translate } from "./lib/i18n/messages";
import { useTexts } from "./lib/ui/texts";
import { uiErrorHook } from "./lib/telemetry/queue";
import "./views";

// Anything the content security policy blocks is a fault of the page: say so in the shell log.
document.addEventListener("securitypolicyviolation", (e) => {
  void uiLog(`csp blocked ${e.blockedURI || "inline"} (${e.effectiveDirective})`);
});
// Installed before anything else runs, so that a fault while mounting is reported too.
errorHandlerStart({
  console: (text) => console.error(text),
  log: (line) => void uiLog(line),
  toast: (title, text) => void toast("err", title, text),
});
uiErrorHook();

startDesign(backdropLater);
useTexts(translate);
useBadge((count) => void setBadge(count).catch(() => {}));
mount(App, { target: document.getElementById("app")! });
