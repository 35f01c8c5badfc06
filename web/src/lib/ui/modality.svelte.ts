// Whether the player is using the keyboard: from a key press (without Ctrl, Alt or Meta) until the
// next pointer press. Focus that arrives or stays meanwhile is keyboard focus and wears the ring,
// also when a script moved it (a dialog keeping Tab inside, the ribbon's arrows): WebKit's own
// guess for :focus-visible drops script focus once the mouse was used. The document carries the
// mode as "data-keys" for the style sheets; components read `input.keys`.

export const input = $state({ keys: false });

function set(on: boolean) {
  if (input.keys === on) return;
  input.keys = on;
  document.documentElement.toggleAttribute("data-keys", on);
}

/** Whether the element holds the focus and the keyboard is in use. */
export function keyFocused(el: Element | null): boolean {
  return input.keys && el !== null && el === document.activeElement;
}

/** Starts following the input mode; returns the function that stops it. */
export function modalityStart(): () => void {
  const key = (e: KeyboardEvent) => {
    if (!e.ctrlKey && !e.altKey && !e.metaKey) set(true);
  };
  const press = () => set(false);
  window.addEventListener("keydown", key, true);
  window.addEventListener("pointerdown", press, true);
  return () => {
    window.removeEventListener("keydown", key, true);
    window.removeEventListener("pointerdown", press, true);
    set(false);
  };
}
