// What the pet's controller reads of the page: the store's members it reacts to and the boxes of
// the few elements it stands on, looks at or points at. The pet component reads them from the
// store and the document; tests hand in plain values.
import type { Point } from "../types";
import type { Box } from "./home";

/** An element's box (a DOMRect fits). */
export interface Rect extends Box {
  bottom: number;
  height: number;
}

export interface ServerView {
  uuid: string;
  name: string;
}

export interface PageView {
  screen(): string;
  /** The signed-in user's name, or "" when none. */
  userName(): string;
  /** The intro of the home screen is showing. */
  intro(): boolean;
  /** A server card (not a clone) exists on the page. */
  cardShown(): boolean;
  /** The servers in the store's order. */
  profiles(): readonly ServerView[];
  pings(): Record<string, unknown>;
  /** A server's state ("restart", "on", ...). */
  serverState(p: ServerView): string;
  /** The game's kind and state joined by ":", "" without a game. */
  game(): string;
  /** The server of the running install or launch. */
  gameServer(): string;
  /** Boxes of the news panel, the rotation panel, a server's card and the account viewer. */
  news(): Rect | null;
  rot(): Rect | null;
  card(uuid: string): Rect | null;
  viewer(): Rect | null;
  /** What has the focus: a password field, another input field, or something else. */
  focus(): { kind: "password" | "input" | null; box: Rect | null; el: unknown };
}

/** The point of a box at half its width and 20% of its height above its bottom. */
export const cardPoint = (r: Rect): Point => ({ x: r.left + r.width / 2, y: r.bottom - 0.2 * r.height });
