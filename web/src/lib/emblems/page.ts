// The emblems of the signed-in player's servers are asked for as soon as the list is in; the boot
// waits for their answers along with the skin (never longer than for the skin), so that the home
// screen's cards are first painted with them.
import { app } from "../app.svelte";
import { signedInWork } from "../login/login.svelte";
import { emblemsAsk } from "./looks";

signedInWork.push({ start: () => emblemsAsk(app.profiles), stop() {} });
