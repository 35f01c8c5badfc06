// The page's own tooltips: every element's "title" is shown by the page instead of the system.
import { currentP } from "../design/pixel";
import { keyFocused } from "./modality.svelte";
import { placeTip } from "./place";

export const TIP_DELAY_MS = 500;
/** The page's dialogs are elements with the role "dialog" (a native open dialog counts too). */
const DIALOG = '[role="dialog"], dialog[open]';
/** A tooltip hidden less than this long ago lets the next one show at once. */
export const TIP_FOLLOW_MS = 400;
const FOLLOW_STILL_FRAMES = 20;

/** Starts the tooltips; returns the function that stops them and gives every title back. */
export function tooltipsStart(): () => void {
  const tip = document.createElement("div");
  tip.className = "hv-tip fr";
  tip.setAttribute("role", "tooltip");
  tip.hidden = true;

  let current: HTMLElement | null = null;
  let kept = "";
  let shown = false;
  let hiddenAt = -Infinity;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let frame = 0;
  let lastTarget: Element | null = null;
  let pressed = false;
  /** Where the anchor stood when the tip was last placed, and the frame that follows it. */
  let placedAt = { left: NaN, top: NaN };
  let follow = 0;

  const watcher = new MutationObserver(() => {
    if (!current) return;
    const t = current.getAttribute("title");
    if (t === null) return;
    kept = t;
    current.removeAttribute("title");
    if (shown) {
      tip.textContent = kept;
      place();
    }
  });

  /** Where the tip stands by: the element, or, when it is a focused control whose repeated copies
   *  wear its ring ("data-ring", the looping ribbon), the one of them most in the window's view. */
  function anchor(el: HTMLElement): DOMRect {
    const own = el.getBoundingClientRect();
    if (!el.hasAttribute("data-ring")) return own;
    const seen = (r: DOMRect) =>
      Math.max(0, Math.min(r.right, window.innerWidth) - Math.max(r.left, 0)) * Math.max(0, Math.min(r.bottom, window.innerHeight) - Math.max(r.top, 0));
    let best = own;
    for (const twin of document.querySelectorAll<HTMLElement>("[data-ring]")) {
      const r = twin.getBoundingClientRect();
      if (seen(r) > seen(best)) best = r;
    }
    return best;
  }

  function place() {
    if (!current) return;
    // Inside a dialog the tip joins the dialog (its layer, its modal focus) and stays within it.
    const dialog = current.closest<HTMLElement>(DIALOG);
    const host = dialog ?? document.body;
    if (tip.parentElement !== host) host.append(tip);
    const r = anchor(current);
    placedAt = { left: r.left, top: r.top };
    const area = dialog ? dialog.getBoundingClientRect() : { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
    const at = placeTip(r, tip.offsetWidth, tip.offsetHeight, area, 4 * currentP());
    tip.style.left = `${Math.round(at.x)}px`;
    tip.style.top = `${Math.round(at.y)}px`;
  }

  /** An element outside the topmost open dialog is covered by it: its tip does not show. */
  function behindDialog(el: HTMLElement): boolean {
    const open = document.querySelectorAll(DIALOG);
    const top = open[open.length - 1];
    return !!top && !top.contains(el);
  }

  /** Keeps a shown tip beside its anchor while the anchor moves (a ribbon gliding a card in); it
   *  stops once the anchor has stood still for a third of a second. */
  function followAnchor(still = 0) {
    follow = requestAnimationFrame(() => {
      follow = 0;
      if (!shown || !current) return;
      const r = anchor(current);
      const moved = r.left !== placedAt.left || r.top !== placedAt.top;
      if (moved) place();
      if (moved || still < FOLLOW_STILL_FRAMES) followAnchor(moved ? 0 : still + 1);
    });
  }

  function show() {
    timer = null;
    if (!current || !kept || behindDialog(current)) return;
    tip.textContent = kept;
    tip.hidden = false;
    tip.classList.remove("on");
    place();
    shown = true;
    void tip.offsetWidth;
    tip.classList.add("on");
    if (!follow) followAnchor();
  }

  function hide() {
    if (timer) clearTimeout(timer);
    timer = null;
    if (follow) cancelAnimationFrame(follow);
    follow = 0;
    if (shown) hiddenAt = performance.now();
    shown = false;
    tip.classList.remove("on");
    tip.hidden = true;
  }

  /** Gives the title back and forgets the element. */
  function release() {
    hide();
    watcher.disconnect();
    if (current && kept && current.getAttribute("title") === null) current.setAttribute("title", kept);
    current = null;
    kept = "";
    pressed = false;
  }

  function take(el: HTMLElement, now: boolean) {
    release();
    current = el;
    kept = el.getAttribute("title") ?? "";
    el.removeAttribute("title");
    watcher.observe(el, { attributes: true, attributeFilter: ["title"] });
    if (now || performance.now() - hiddenAt < TIP_FOLLOW_MS) show();
    else timer = setTimeout(show, TIP_DELAY_MS);
  }

  function pick(target: Element | null) {
    const titled = target?.closest<HTMLElement>("[title]") ?? null;
    if (titled && titled !== current && titled.getAttribute("title")) {
      take(titled, false);
      return;
    }
    if (titled === null && current && target && current.contains(target)) return;
    if (titled === null && current) release();
  }

  const move = (e: PointerEvent) => {
    if (e.pointerType === "touch") return;
    lastTarget = e.target as Element;
    // WebKit shows its own tooltip for the title under the pointer, read as soon as this move's
    // handlers have run: a title newly under the pointer comes off now, not at the next frame.
    const titled = lastTarget instanceof Element ? lastTarget.closest<HTMLElement>("[title]") : null;
    if (titled && titled !== current && !(pressed && current?.contains(lastTarget))) pick(lastTarget);
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (pressed && current && lastTarget && current.contains(lastTarget)) return;
      pick(lastTarget);
    });
  };
  const press = () => {
    hide();
    if (current) pressed = true;
  };
  const focusIn = (e: FocusEvent) => {
    const el = e.target as HTMLElement;
    if (!(el instanceof HTMLElement) || !keyFocused(el)) return;
    const titled = el.closest<HTMLElement>("[title]");
    if (titled && titled.getAttribute("title")) take(titled, true);
  };
  const focusOut = (e: FocusEvent) => {
    if (current && e.target instanceof Node && current.contains(e.target)) release();
  };
  const leave = (e: MouseEvent) => {
    if (!e.relatedTarget) release();
  };
  const scroll = () => release();
  // A window that opens covers the tip of what opened it (a hovered or focused button).
  const dialogs = new MutationObserver(() => {
    if (current && behindDialog(current)) release();
  });
  dialogs.observe(document.body, { childList: true, subtree: true });

  document.addEventListener("pointermove", move, { passive: true });
  document.addEventListener("pointerdown", press, true);
  document.addEventListener("keydown", press, true);
  document.addEventListener("wheel", release, { passive: true, capture: true });
  document.addEventListener("scroll", scroll, true);
  document.addEventListener("focusin", focusIn);
  document.addEventListener("focusout", focusOut);
  document.documentElement.addEventListener("mouseleave", leave);
  window.addEventListener("blur", release);

  return () => {
    release();
    dialogs.disconnect();
    if (frame) cancelAnimationFrame(frame);
    tip.remove();
    document.removeEventListener("pointermove", move);
    document.removeEventListener("pointerdown", press, true);
    document.removeEventListener("keydown", press, true);
    document.removeEventListener("wheel", release, true);
    document.removeEventListener("scroll", scroll, true);
    document.removeEventListener("focusin", focusIn);
    document.removeEventListener("focusout", focusOut);
    document.documentElement.removeEventListener("mouseleave", leave);
    window.removeEventListener("blur", release);
  };
}
