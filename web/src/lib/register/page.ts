// The e-mail confirmation bound to the page: the e-mail state that the signed-in steps load, the
// code and resend requests that the registration's e-mail step and the window "mail" share, and
// the window itself (opened by the e-mail reminder and by a gift that needs a confirmed address).
// A confirmation updates at once everything that waits for it: the e-mail state (and with it the
// home screen's reminder) and the gifts, which the cabinet unlocks for a confirmed address.
import { app } from "../app.svelte";
import { coreRequest } from "../core";
import { giftFlow } from "../gifts/page";
import { signedInWork } from "../login/login.svelte";
import { tr } from "../ui/texts";
import { waitFor } from "./mail-wait.svelte";
import { codeOutcome, mailState, resendOutcome, type CodeOutcome, type ResendOutcome } from "./rules";

/** Sets `app.mail` from "lk.email" (null without an address, or when the request fails). */
export async function loadMail(): Promise<void> {
  try {
    app.mail = mailState(await coreRequest("lk.email", {}));
  } catch {
    app.mail = null;
  }
  // The wait the answer names counts from now, when it arrived.
  waitFor(app.mail?.resendInSec ?? 0);
}

/** The address is confirmed: the e-mail state says so and the gifts are asked for again. */
function confirmed() {
  app.mail = app.mail ? { ...app.mail, verified: true } : { email: "", verified: true, resendInSec: 0 };
  void giftFlow.load(true);
}

/** Sends the e-mail code; a confirmed answer (also "already") marks the address verified. */
export async function mailCode(code: string): Promise<CodeOutcome> {
  let out: CodeOutcome;
  try {
    out = codeOutcome(await coreRequest("lk.emailCode", { code }), tr);
  } catch {
    return { done: false, message: tr("mail.failed"), clear: false };
  }
  if (out.done) confirmed();
  return out;
}

/** Asks for a new e-mail code. */
export async function mailResend(): Promise<ResendOutcome> {
  try {
    const out = resendOutcome(await coreRequest("lk.emailResend", {}), tr);
    if ("done" in out) confirmed();
    else if (out.sent) {
      waitFor(out.wait);
      if (out.to && app.mail) app.mail = { ...app.mail, email: out.to };
    } else if (out.wait !== null) waitFor(out.wait);
    return out;
  } catch {
    return { sent: false, wait: null, message: tr("mail.failed") };
  }
}

signedInWork.push({ start: () => void loadMail(), stop: () => waitFor(0) });
