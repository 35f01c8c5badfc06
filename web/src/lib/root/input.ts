// The root's input policies on the window: which keys, buttons, wheel turns, drags and context
// menus reach the webview. The decisions themselves are in policies.ts.
import {
  COPY_MENU_AREAS,
  buttonBlocked,
  contextMenuVerdict,
  isEditingTarget,
  isTextField,
  keyBlocked,
} from "./policies";

export interface InputDeps {
  /** Escape (not held) asks to sign out when this answers true. */
  escapeSignsOut(): boolean;
  askSignOut(): void;
  /** Opens the page's copy menu at the pointer over an element of a copy area. */
  openCopyMenu(x: number, y: number, target: Element): void;
}

const asElement = (t: EventTarget | null): Element | null => (t instanceof Element ? t : null);

/** Installs the policies; answers the function that removes them. */
export function inputPoliciesStart(deps: InputDeps): () => void {
  const key = (e: KeyboardEvent) => {
    const target = asElement(e.target) ?? document.activeElement;
    if (e.key === "Escape") {
      if (!e.repeat && !e.defaultPrevented && deps.escapeSignsOut()) {
        // The key is used up here. WebKitGTK can mount the question before this key has reached
        // the window's other listeners, and the question's own Escape would then close it at once.
        e.preventDefault();
        e.stopPropagation();
        deps.askSignOut();
      }
      return;
    }
    const facts = {
      key: e.key,
      code: e.code,
      ctrlKey: e.ctrlKey,
      metaKey: e.metaKey,
      altKey: e.altKey,
      altGraph: e.getModifierState?.("AltGraph") ?? false,
    };
    if (keyBlocked(facts, isEditingTarget(target as HTMLInputElement | null))) e.preventDefault();
  };

  const button = (e: MouseEvent) => {
    if (buttonBlocked(e.button)) e.preventDefault();
  };
  const auxClick = (e: MouseEvent) => e.preventDefault();
  const wheel = (e: WheelEvent) => {
    if (e.ctrlKey) e.preventDefault();
  };
  const dragStart = (e: DragEvent) => {
    if (!isTextField(asElement(e.target) as HTMLInputElement | null)) e.preventDefault();
  };
  const contextMenu = (e: MouseEvent) => {
    const target = asElement(e.target);
    const area = target?.closest(COPY_MENU_AREAS) ?? null;
    const verdict = contextMenuVerdict(target as HTMLInputElement | null, area !== null);
    if (verdict === "native") return;
    e.preventDefault();
    if (verdict === "copy" && target) deps.openCopyMenu(e.clientX, e.clientY, target);
  };

  // Keys on the capture side, so a component's own handler cannot let a browser key through.
  window.addEventListener("keydown", key, true);
  window.addEventListener("mousedown", button, true);
  window.addEventListener("mouseup", button, true);
  window.addEventListener("auxclick", auxClick, true);
  window.addEventListener("wheel", wheel, { capture: true, passive: false });
  window.addEventListener("dragstart", dragStart, true);
  window.addEventListener("contextmenu", contextMenu);
  return () => {
    window.removeEventListener("keydown", key, true);
    window.removeEventListener("mousedown", button, true);
    window.removeEventListener("mouseup", button, true);
    window.removeEventListener("auxclick", auxClick, true);
    window.removeEventListener("wheel", wheel, true);
    window.removeEventListener("dragstart", dragStart, true);
    window.removeEventListener("contextmenu", contextMenu);
  };
}
