// The account screen and the upload window join the root with loaders: neither they nor the 3D
// library they draw with are part of the first screen. The loaders pass through one small module
// so that the first screen does not carry their preload lists either.
import { registerScreen, registerWindow } from "../root/registry";

registerScreen("account", () => import("./loaders").then((m) => m.accountScreen()));
registerWindow("upload", () => import("./loaders").then((m) => m.uploadWindow()));
