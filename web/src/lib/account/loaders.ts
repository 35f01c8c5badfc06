// The account's components, loaded on demand.
export const accountScreen = () => import("../../screens/Account.svelte");
export const uploadWindow = () => import("../../windows/UploadWindow.svelte");
