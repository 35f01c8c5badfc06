// Keyboard tab navigation: Q and E step to the previous and next tab, W and S through a vertical
// tab list. Tabs are the buttons with role "tab" of a list with role "tablist" or of the top
// bar's navigation (role "navigation" marked `data-tabs`).
import { cycle } from "./choice";

/** The axis and step of a tab key, or null for any other key. */
export function tabKey(code: string, key: string): { vertical: boolean; step: 1 | -1 } | null {
  const k = code ? code.replace(/^Key/, "").toLowerCase() : key.toLowerCase();
  if (k === "q") return { vertical: false, step: -1 };
  if (k === "e") return { vertical: false, step: 1 };
  if (k === "w") return { vertical: true, step: -1 };
  if (k === "s") return { vertical: true, step: 1 };
  return null;
}

const TYPING_INPUTS = new Set(["range", "checkbox", "radio", "button", "submit"]);

/** Whether keys typed at this element are text for it. */
export function isEditable(el: Element | null): boolean {
  if (!el) return false;
  if ((el as HTMLElement).isContentEditable) return true;
  const tag = el.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag === "INPUT") return !TYPING_INPUTS.has((el as HTMLInputElement).type);
  return false;
}

const visible = (el: Element) => (el as HTMLElement).offsetParent !== null || el.getClientRects().length > 0;
const isVertical = (list: Element) => list.getAttribute("aria-orientation") === "vertical";

function tabsOf(list: Element): HTMLElement[] {
  return [...list.querySelectorAll<HTMLElement>('[role="tab"], [data-tab]')].filter((t) => t.closest("[role=tablist], [data-tabs]") === list);
}

/** The open dialogs, topmost last. */
function openDialogs(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>("dialog[open], [role=dialog][aria-modal=true]")];
}

function targetList(vertical: boolean): Element | null {
  const dialogs = openDialogs();
  const scope: ParentNode = dialogs.length ? dialogs[dialogs.length - 1] : document;
  const lists = [...scope.querySelectorAll("[role=tablist], [data-tabs]")].filter((l) => visible(l) && isVertical(l) === vertical);
  if (dialogs.length) return lists[0] ?? null;
  const outside = lists.filter((l) => !l.closest("dialog, [role=dialog]"));
  if (!vertical) return outside.find((l) => l.hasAttribute("data-topnav")) ?? null;
  return outside[0] ?? null;
}

/** Starts the Q/E/W/S keys; returns the function that stops them. */
export function keyNavStart(blocked: () => boolean = () => false): () => void {
  let held: string | null = null;
  const down = (e: KeyboardEvent) => {
    if (e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey) return;
    const k = tabKey(e.code, e.key);
    if (!k || isEditable(document.activeElement) || isEditable(e.target as Element) || blocked()) return;
    const list = targetList(k.vertical);
    if (!list) return;
    const tabs = tabsOf(list).filter((t) => visible(t) && !t.hasAttribute("disabled") && t.getAttribute("aria-disabled") !== "true");
    if (tabs.length < 2) return;
    e.preventDefault();
    if (e.repeat || held === e.code) return;
    held = e.code;
    const current = tabs.findIndex((t) => t.getAttribute("aria-selected") === "true" || t.getAttribute("aria-current") === "page");
    const next = cycle(tabs.map(() => true), current, k.step);
    if (next === null) return;
    const hadFocus = current >= 0 && document.activeElement === tabs[current];
    tabs[next].click();
    if (hadFocus) tabs[next].focus();
  };
  const up = (e: KeyboardEvent) => {
    if (e.code === held) held = null;
  };
  window.addEventListener("keydown", down);
  window.addEventListener("keyup", up);
  return () => {
    window.removeEventListener("keydown", down);
    window.removeEventListener("keyup", up);
  };
}
