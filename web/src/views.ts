// The page's views by name, for the root to show: the main screens, the windows and the slots.
// Each is a loader, so that a view's code comes when it is first shown and the first screen
// carries none of them. The flows under lib name a view only through the registry and never
// import one: a view uses its flow, and the flow would otherwise lead back to the view.
import { registerScreen, registerSlot, registerWindow } from "./lib/root/registry";

registerScreen("home", () => import("./screens/Home.svelte"));
registerScreen("account", () => import("./account-views").then((m) => m.accountScreen()));
registerScreen("settings", () => import("./screens/Settings.svelte"));
registerScreen("console", () => import("./screens/Console.svelte"));

registerWindow("client", () => import("./windows/ClientWindow.svelte"));
registerWindow("mail", () => import("./windows/MailWindow.svelte"));
registerWindow("upload", () => import("./account-views").then((m) => m.uploadWindow()));
registerWindow("news", () => import("./windows/NewsWindow.svelte"));
registerWindow("desc", () => import("./windows/DescWindow.svelte"));
registerWindow("corelog", () => import("./screens/CoreLogWindow.svelte"));
registerWindow("support", () => import("./screens/SupportWindow.svelte"));

// The root reads its slots when it mounts; the flows behind them load later.
registerSlot("login", () => import("./screens/login/Login.svelte"));
registerSlot("storage", () => import("./components/StorageDialog.svelte"));
registerSlot("pet", () => import("./lib/pet/Pet.svelte"));
