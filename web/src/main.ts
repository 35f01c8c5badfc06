import { mount } from "svelte";
import App from "./App.svelte";
import "./styles/fonts.css";
import "./styles/base.css";
import "./styles/design.css";
import { toast, useBadge } from "./lib/app.svelte";
import { errorText } from "./lib/hv";
import { setBadge, uiLog } from "./lib/shell";
import { startDesign } from "./lib/design";
import { translate } from "./lib/i18n/messages";
import { useTexts } from "./lib/ui/texts";

// Anything the content security policy blocks is a fault of the page: say so in the shell log.
document.addEventListener("securitypolicyviolation", (e) => {
  void uiLog(`csp blocked ${e.blockedURI || "inline"} (${e.effectiveDirective})`);
});
// An uncaught error or rejection: the developer console, the shell log and a toast.
function interfaceError(text: string) {
  console.error(text);
  void uiLog(`error: ${text}`);
  toast("err", "Ошибка интерфейса", text.slice(0, 300));
}
window.addEventListener("error", (e) => {
  interfaceError(e.error instanceof Error ? `${e.error.name}: ${e.error.message}` : e.message);
});
window.addEventListener("unhandledrejection", (e) => {
  const r = e.reason;
  interfaceError(r instanceof Error ? `${r.name}: ${r.message}` : errorText(r));
});

startDesign();
useTexts(translate);
useBadge((count) => void setBadge(count).catch(() => {}));
mount(App, { target: document.getElementById("app")! });
