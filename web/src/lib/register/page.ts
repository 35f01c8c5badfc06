// The e-mail confirmation bound to the page: the e-mail state that the signed-in steps load, the
// code and resend requests that the registration's e-mail step and the window "mail" share, and
// the window itself (opened by the e-mail reminder and by a gift that needs a confirmed address).
import { app } from "../app.svelte";
import { coreRequest } from "../core";
import { signedInWork } from "../login/login.svelte";
import { tr } from "../ui/texts";
import { codeOutcome, mailState, resendOutcome, type CodeOutcome, type ResendOutcome } from "./rules";

/** Sets `app.mail` from "lk.email" (null without an address, or when the request fails). */
export async function loadMail(): Promise<void> {
  try {
    app.mail = mailState(await coreRequest("lk.email", {}));
  } catch {
    app.mail = null;
  }
}

/** Sends the e-mail code; a confirmed answer (also "already") marks the address verified. */
export async function mailCode(code: string): Promise<CodeOutcome> {
  let out: CodeOutcome;
  try {
    out = codeOutcome(await coreRequest("lk.emailCode", { code }), tr);
  } catch {
    return { done: false, message: tr("mail.failed"), clear: false };
  }
  if (out.done) app.mail = app.mail ? { ...app.mail, verified: true } : { email: "", verified: true, resendInSec: 0 };
  return out;
}

/** Asks for a new e-mail code. */
export async function mailResend(): Promise<ResendOutcome> {
  try {
    const out = resendOutcome(await coreRequest("lk.emailResend", {}), tr);
    if ("sent" in out && out.sent && out.to && app.mail) app.mail = { ...app.mail, email: out.to };
    return out;
  } catch {
    return { sent: false, wait: null, message: tr("mail.failed") };
  }
}

signedInWork.push({ start: () => void loadMail(), stop() {} });
