// Stands in for the login screen's submit until the sign-in screen lands: sends the steps to the
// core's "auth" and keeps the user it answers.
import { app } from "../app.svelte";
import { coreRequest } from "../core";
import { errorText } from "../hv";

/** Null when signed in, else the failure text. */
export async function submitLogin(login: string | null, steps: { type: string; value: string }[]): Promise<string | null> {
  try {
    app.user = await coreRequest("auth", { login, steps });
    return null;
  } catch (e) {
    return errorText(e);
  }
}
