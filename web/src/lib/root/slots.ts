// The sign-in screen and the storage dialog join the root's slots with the first screen: the root
// reads its slots when it mounts, while the flows behind them load later (later.ts).
import { registerSlot } from "./registry";

registerSlot("login", () => import("../../screens/login/Login.svelte"));
registerSlot("storage", () => import("../../components/StorageDialog.svelte"));
