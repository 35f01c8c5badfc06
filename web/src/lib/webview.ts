// The webview's file-drop facility; loaded the first time the page listens for dropped files.
import { hv, type Unlisten } from "./hv";

export function listenFileDrop(cb: (paths: string[], hovering: boolean) => void): Promise<Unlisten> {
  return hv().window.onDragDropEvent(({ payload }) => {
    switch (payload?.type) {
      case "drop":
        cb(Array.isArray(payload.paths) ? payload.paths : [], false);
        break;
      case "enter":
      case "over":
        cb([], true);
        break;
      default:
        cb([], false);
    }
  });
}
