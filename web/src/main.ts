import { mount } from "svelte";
import App from "./App.svelte";
import "./styles/fonts.css";
import "./styles/base.css";
import { errorText } from "./lib/hv";
import { uiLog } from "./lib/shell";

// Anything the content security policy blocks is a fault of the page: say so in the shell log.
document.addEventListener("securitypolicyviolation", (e) => {
  void uiLog(`csp blocked ${e.blockedURI || "inline"} (${e.effectiveDirective})`);
});
window.addEventListener("error", (e) => {
  void uiLog(`error: ${e.error instanceof Error ? `${e.error.name}: ${e.error.message}` : e.message}`);
});
window.addEventListener("unhandledrejection", (e) => {
  const r = e.reason;
  void uiLog(`error: ${r instanceof Error ? `${r.name}: ${r.message}` : errorText(r)}`);
});

mount(App, { target: document.getElementById("app")! });
