// What the page lets through to the webview and what it keeps for itself: keys, mouse buttons,
// the wheel and the context menu. The decisions are plain functions over the event's fields, so
// they are tested as tables; input.ts installs them on the window.

/** The input types whose text the player edits (an input without a type is text too). */
const TEXT_INPUTS = new Set(["text", "password", "search", "number", "email", "url", ""]);

/** The parts of an element the policies look at. */
export interface FieldLike {
  tagName: string;
  type?: string;
  readOnly?: boolean;
  disabled?: boolean;
  isContentEditable?: boolean;
  getAttribute?(name: string): string | null;
}

/**
 * A text field the player can type in: a text area, or an input of a text type, neither read-only
 * nor disabled. These keep the webview's own context menu and its editing keys.
 */
export function isTextField(el: FieldLike | null | undefined): boolean {
  if (!el) return false;
  const tag = el.tagName.toUpperCase();
  if (tag !== "TEXTAREA" && tag !== "INPUT") return false;
  if (el.readOnly || el.disabled) return false;
  if (tag === "TEXTAREA") return true;
  // `type` reflects unknown values as "text"; the attribute tells what the page wrote.
  const type = (el.getAttribute?.("type") ?? el.type ?? "").toLowerCase();
  return TEXT_INPUTS.has(type);
}

/** Where editing keys (cut, paste, select all, undo, redo) work: text fields and editable content. */
export function isEditingTarget(el: FieldLike | null | undefined): boolean {
  return isTextField(el) || Boolean(el?.isContentEditable);
}

/** The parts where the page's own copy menu opens. */
export const COPY_MENU_AREAS = ".logp, [data-select], .path, .code-dev";
/** The one of them whose menu also selects all. */
export const SELECT_ALL_AREA = ".logp";

const BROWSER_KEYS = new Set([
  "BrowserBack",
  "BrowserForward",
  "BrowserRefresh",
  "BrowserSearch",
  "BrowserHome",
  "BrowserFavorites",
  "BrowserStop",
]);

const PUNCTUATION = new Set([
  "Equal",
  "Minus",
  "Slash",
  "Backslash",
  "Semicolon",
  "Quote",
  "Comma",
  "Period",
  "BracketLeft",
  "BracketRight",
  "Backquote",
  "IntlBackslash",
]);

/** Keys that Ctrl or Meta turn into commands of the webview. */
function isCommandKey(code: string): boolean {
  return /^Key[A-Z]$/.test(code) || /^Digit\d$/.test(code) || code.startsWith("Numpad") || PUNCTUATION.has(code);
}

/** Editing commands that pass inside a field: cut, paste, select all, undo, redo. */
const FIELD_COMMANDS = new Set(["KeyX", "KeyV", "KeyA", "KeyZ", "KeyY"]);

export interface KeyFacts {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  /** AltGraph is held (a third-level character, not a command). */
  altGraph?: boolean;
}

/**
 * Whether the page swallows the key: function keys, the browser's own keys, Alt with the history
 * arrows and Home, and Ctrl (or Meta) commands except copy everywhere and the editing commands in a
 * field. Keys are told by their physical code, so the answer does not depend on the layout.
 */
export function keyBlocked(k: KeyFacts, inField: boolean): boolean {
  if (/^F\d{1,2}$/.test(k.key) || /^F\d{1,2}$/.test(k.code)) return true;
  if (BROWSER_KEYS.has(k.code) || BROWSER_KEYS.has(k.key)) return true;
  if (k.altKey && !k.ctrlKey && (k.key === "ArrowLeft" || k.key === "ArrowRight" || k.key === "Home")) return true;
  if ((k.ctrlKey || k.metaKey) && !k.altGraph && isCommandKey(k.code)) {
    if (k.code === "KeyC") return false;
    if (inField && FIELD_COMMANDS.has(k.code)) return false;
    return true;
  }
  return false;
}

/** Mouse buttons the page swallows on press and release: middle, back and forward. */
export function buttonBlocked(button: number): boolean {
  return button === 1 || button === 3 || button === 4;
}

/** What a right-click does: the webview's menu, the page's copy menu, or nothing. */
export type MenuVerdict = "native" | "copy" | "none";

export function contextMenuVerdict(target: FieldLike | null, inCopyArea: boolean): MenuVerdict {
  if (isTextField(target)) return "native";
  return inCopyArea ? "copy" : "none";
}
