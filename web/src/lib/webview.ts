// The webview's file-drop facility; loaded the first time the page listens for dropped files.
import { hv, type Unlisten } from "./hv";

/**
 * Files dragged over the page: "drop" gives the paths and false, "enter" and "over" an empty list
 * and true, anything else (leaving) an empty list and false.
 */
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
