// The home screen's windows: the full news item and the server description, loaded on demand.
import { registerWindow } from "../root/registry";

registerWindow("news", () => import("../../windows/NewsWindow.svelte"));
registerWindow("desc", () => import("../../windows/DescWindow.svelte"));
