// The page as the pet reads it: the store's members and the boxes of a few elements.
import { app } from "../../app.svelte";
import { serverState } from "../../servers/status";
import type { PageView, Rect, ServerView } from "./page-view";

const NEWS = ".nwrap .news, .news-cell .news";
const ROT = ".rot";
const VIEWER = ".stagebox.viewer, .stagebox .viewer";
const TEXT_INPUTS = new Set(["", "text", "email", "search", "url", "tel", "number"]);

function box(el: Element | null): Rect | null {
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}

/** Whether an element is drawn: the carousel keeps the pages it has shown built, but hidden. */
const drawn = (el: Element) => getComputedStyle(el).visibility !== "hidden";

/**
 * The news panel as the pet stands on it: the panel's box, ending where its last shown item ends
 * (the items keep their own width, so the panel may reach past them into empty space). Items of
 * hidden pages, which lie in the same place, do not count.
 */
export function newsBoxOf(panel: Element | null, shown: (el: Element) => boolean = drawn): Rect | null {
  const r = box(panel);
  if (!panel || !r) return null;
  let right = -Infinity;
  for (const item of panel.querySelectorAll(".item")) {
    const b = item.getBoundingClientRect();
    if (b.width > 0 && b.left >= r.left - 1 && b.right <= r.right + 1 && shown(item)) right = Math.max(right, b.right);
  }
  return Number.isFinite(right) ? { ...r, right, width: right - r.left } : r;
}

const newsBox = () => newsBoxOf(document.querySelector(NEWS));

const cssEscape = (v: string) => (typeof CSS !== "undefined" && CSS.escape ? CSS.escape(v) : v.replace(/["\\]/g, "\\$&"));

export const pageView: PageView = {
  screen: () => app.screen,
  userName: () => (typeof app.user?.username === "string" ? app.user.username : ""),
  intro: () => app.intro !== "" || document.documentElement.hasAttribute("data-intro"),
  cardShown: () => document.querySelector("[data-card]:not([data-clone])") !== null,
  profiles: () => app.profiles,
  pings: () => app.pings,
  serverState: (p: ServerView) => serverState(app, app.profiles.find((x) => x.uuid === p.uuid) ?? { uuid: p.uuid, name: p.name }),
  game: () => (app.game ? `${String(app.game.kind)}:${String(app.game.state)}` : ""),
  gameServer: () => (app.game && typeof app.game.uuid === "string" ? app.game.uuid : ""),
  news: newsBox,
  rot: () => box(document.querySelector(ROT)),
  card: (uuid) => box(document.querySelector(`[data-card="${cssEscape(uuid)}"]:not([data-clone])`)),
  viewer: () => box(document.querySelector(VIEWER)),
  focus() {
    const el = document.activeElement;
    if (el instanceof HTMLInputElement) {
      if (el.type === "password") return { kind: "password", box: box(el), el };
      if (TEXT_INPUTS.has(el.type)) return { kind: "input", box: box(el), el };
    }
    if (el instanceof HTMLTextAreaElement) return { kind: "input", box: box(el), el };
    return { kind: null, box: null, el };
  },
};
