// The pet plugs into the root's "pet" slot; its own code loads only when the root mounts it.
import { registerSlot } from "../root/registry";

registerSlot("pet", () => import("./Pet.svelte"));
