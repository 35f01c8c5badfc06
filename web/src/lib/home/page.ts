// The home screen joins the root: registered with a loader, so the first screen does not carry it.
import { registerScreen } from "../root/registry";

registerScreen("home", () => import("../../screens/Home.svelte"));
