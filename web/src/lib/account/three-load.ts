// Loads the 3D library once for every figure and thumbnail list that needs it; false when it could
// not be loaded (the figures then stay flat).
let loading: Promise<boolean> | null = null;

export function threeReady(): Promise<boolean> {
  loading ??= import("./three").then(
    () => true,
    () => {
      loading = null;
      return false;
    },
  );
  return loading;
}
