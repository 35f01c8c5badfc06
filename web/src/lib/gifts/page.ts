// The gifts bound to the page's store, core, toasts and telemetry. The signed-in steps start them
// and the sign-out (and the core's "logout" push) stops them; an announcement of kind "gifts"
// reloads them at once. The gift button claims through `giftActions`.
import { app, dropToast, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { signedInWork } from "../login/login.svelte";
import { announceHooks } from "../notify/notify";
import type { CoreMethod } from "../protocol";
import { page } from "../root/registry";
import { recordEvent } from "../telemetry/queue";
import { tr } from "../ui/texts";
import { createGiftFlow } from "./flow";
import { giftActions, gifts } from "./gifts.svelte";

const request = coreRequest as unknown as (m: CoreMethod, p: Record<string, unknown>) => Promise<unknown>;

export const giftFlow = createGiftFlow({
  state: gifts,
  request: (method, params) => request(method, params),
  signedIn: () => app.user !== null,
  now: () => Date.now(),
  every(ms, cb) {
    const t = setInterval(cb, ms);
    return () => clearInterval(t);
  },
  onFocus(cb) {
    window.addEventListener("focus", cb);
    return () => window.removeEventListener("focus", cb);
  },
  toast: (kind, title, text, action, ms) => toast(kind, title, text, action, ms),
  dropToast,
  tr,
  record: (kind, data) => void recordEvent(kind, data),
  openMail: () => page.openWin("mail"),
});

export const { claim } = giftFlow;
giftActions.claim = (id) => void claim(id);

signedInWork.push({ start: () => giftFlow.start(), stop: () => giftFlow.stop() });
announceHooks.gifts = () => void giftFlow.load(true);
