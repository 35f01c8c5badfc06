// The account screen and the upload window, loaded on demand: they and the 3D library they draw
// with are not part of the first screen, and their loaders pass through this small module so that
// the first screen does not carry their preload lists either.
export const accountScreen = () => import("./screens/Account.svelte");
export const uploadWindow = () => import("./windows/UploadWindow.svelte");
